#!/bin/bash
# tools/check-boundaries.sh on small trees: each case plants one include and
# expects the check to pass or fail; the repository itself must pass.
set -u
here=$(cd "$(dirname "$0")" && pwd)
script="$here/../../tools/check-boundaries.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# case <expect pass|fail> <file> <include line>
case_() {
    local expect=$1 file=$2 line=$3
    rm -rf "$work/tree"
    mkdir -p "$work/tree/graphics/image" "$work/tree/graphics/draw" "$work/tree/core" "$work/tree/platform/user"
    mkdir -p "$work/tree/$(dirname "$file")"
    printf '%s\n' "$line" >"$work/tree/$file"
    if bash "$script" "$work/tree" >/dev/null 2>&1; then got=pass; else got=fail; fi
    if [ "$got" != "$expect" ]; then
        echo "FAILED: $file with '$line': expected $expect, got $got"
        failures=$((failures + 1))
    fi
}

case_ pass graphics/draw/a.cpp '#include "graphics/manager/graph_handles.h"'
case_ pass graphics/screen/a.cpp '#include "graphics/model/draw_state.h"'
case_ pass graphics/triangle3d/a.cpp '#include "graphics/triangle2d/triangle2d.h"'
case_ pass graphics/manager/a.cpp '#include <png.h>'
case_ pass platform/user/a.cpp '#include <SDL.h>'
case_ pass bench/x/a.cpp '#include <SDL.h>'
case_ pass tests/graphics/a.cpp '#include "graphics/draw/draw_front.h"'
case_ pass api/a.cpp '#include "graphics/draw/draw_front.h"'
case_ fail graphics/screen/a.cpp '#include "graphics/manager/graph_system.h"'
case_ fail graphics/screen/a.cpp '#include "graphics/draw/mask_screen.h"'
case_ fail graphics/model/a.h '#include "graphics/screen/screen_mode.h"'
case_ fail graphics/blend/a.cpp '#include "graphics/triangle2d/triangle2d.h"'
case_ fail graphics/image/a.cpp '#  include "graphics/model/graph_data.h"'
case_ fail graphics/screen/a.cpp '#include "graphics/d3d/d3d_device.h"'
case_ pass graphics/d3d/a.cpp '#include "graphics/screen/surface_data.h"'
case_ fail graphics/d3d/a.cpp '#include "graphics/manager/graph_handles.h"'
case_ fail graphics/manager/a.cpp '#include "graphics/draw/draw_front.h"'
case_ fail graphics/newfolder/a.cpp '#include "core/log.h"'
case_ fail core/a.cpp '#include "graphics/model/draw_state.h"'
case_ fail file/a.cpp '#include "api/library_registration.h"'
case_ fail graphics/image/a.cpp '#include <SDL.h>'
case_ fail core/a.cpp '#include <SDL2/SDL_video.h>'
case_ fail sound/a.cpp '#include <mpg123.h>'
case_ fail font/a.cpp '#include <ft2build.h>'
case_ fail font/a.h '#include <fontconfig/fontconfig.h>'
case_ fail movie/a.cpp '#include <libavformat/avformat.h>'
case_ fail movie/a.cpp '#include <libswscale/swscale.h>'
case_ fail tools/x/a.cpp '#include "SDL.h"'
case_ fail game/a.cpp '#include <libavutil/frame.h>'

if ! bash "$script" "$here/../.." >/dev/null; then
    echo "FAILED: the repository crosses a boundary"
    failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
    echo "check-boundaries: $failures case(s) not as expected"
    exit 1
fi
echo "check-boundaries: every case as expected"
