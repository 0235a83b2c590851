#!/bin/bash
# Fails when an include crosses a boundary of the design:
#  - outside platform/ (benchmarks and tests aside) no SDL, FreeType,
#    fontconfig, mpg123 or FFmpeg (libav*, libsw*) header is included: those
#    services are reached through the stand-in layer only;
#  - a layer includes nothing of a layer above it (platform < core < file <
#    graphics < font, input, sound, movie, network < api < game);
#  - inside graphics/ a floor includes nothing of a floor above it (image <
#    model < blend < triangle2d < triangle3d < screen < d3d < manager < draw).
# Prints each offending line and exits 1; exits 0 when there is none.
# Usage: tools/check-boundaries.sh [source root] (default: the repository).
set -u
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cd "$root" || exit 2

failures=0
report() {
    echo "boundary: $1: $2" >&2
    failures=$((failures + 1))
}

# Every #include line of the C and C++ sources below the given folders, as
# file:line:text.
includes() {
    local dirs=()
    for d in "$@"; do [ -d "$d" ] && dirs+=("$d"); done
    [ ${#dirs[@]} -eq 0 ] && return 0
    grep -rnE --include='*.c' --include='*.cc' --include='*.cpp' --include='*.h' --include='*.hpp' \
        '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "${dirs[@]}"
}

# 1. Third-party libraries that only the stand-in layer may use.
third_party='[<"](SDL[^/>"]*\.h|SDL2/|ft2build\.h|freetype2?/|fontconfig/|mpg123\.h|libav[a-z]*/|libsw[a-z]*/)'
library_dirs=()
for d in */; do
    d=${d%/}
    case "$d" in platform | tests | bench | build | .*) continue ;; esac
    library_dirs+=("$d")
done
while IFS= read -r line; do
    report "${line%%:*}" "platform-only header: ${line#*:*:}"
done < <(includes "${library_dirs[@]}" | grep -E "$third_party")

# 2. Layers, lowest first; each may include its own layer and those before it.
layers=(platform core file graphics "font input sound movie network" api game)
for ((i = 0; i < ${#layers[@]}; ++i)); do
    higher=$(echo "${layers[@]:i+1}" | tr ' ' '|')
    [ -z "$higher" ] && continue
    for dir in ${layers[i]}; do
        while IFS= read -r line; do
            report "${line%%:*}" "$dir/ includes a higher layer: ${line#*:*:}"
        done < <(includes "$dir" | grep -E "#[[:space:]]*include[[:space:]]*\"($higher)/")
    done
done

# 3. Graphics floors, lowest first; a floor may include its own folder and the
# floors before it (folders sharing a floor not each other).
floors=(image model blend triangle2d triangle3d screen d3d manager draw)
known=" ${floors[*]} "
for dir in graphics/*/; do
    folder=$(basename "$dir")
    if [[ "$known" != *" $folder "* ]]; then
        report "$dir" "graphics folder without a floor (add it to tools/check-boundaries.sh)"
    fi
done
for ((i = 0; i < ${#floors[@]}; ++i)); do
    for folder in ${floors[i]}; do
        others=$(echo "${floors[@]:i}" | tr ' ' '\n' | grep -vx "$folder" | tr '\n' '|')
        others=${others%|}
        [ -z "$others" ] && continue
        while IFS= read -r line; do
            report "${line%%:*}" "graphics/$folder includes a floor not below it: ${line#*:*:}"
        done < <(includes "graphics/$folder" | grep -E "#[[:space:]]*include[[:space:]]*\"graphics/($others)/")
    done
done

if [ "$failures" -ne 0 ]; then
    echo "boundary check: $failures include(s) cross a boundary" >&2
    exit 1
fi
echo "boundary check: no include crosses a boundary"
exit 0
