#!/bin/bash
# Installs the library from a build tree (default build/check) into that tree
# and builds the example programs against the installed files alone, as a
# game maker would: once with find_package(KzLib), once with pkg-config. The
# public header must compile on its own as strict C. Then the walkthrough
# runs headless from both builds, in directories that hold only Data/, and,
# where Xvfb and xdotool exist, the minimal example runs on the default back
# end in a real window until ESC is pressed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$(cd "${1:-build/check}" && pwd)
prefix=$build/kzlib-install
examples=$build/kzlib-examples
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
rm -rf "$prefix" "$examples"
# Quiet unless the step fails.
quiet() {
  local out
  out=$("$@" 2>&1) || { echo "$out"; return 1; }
}

# The README's example is examples/minimal.cpp, which is built below.
awk '/^```cpp$/ {on = 1; next} /^```$/ {on = 0} on' README.md | diff -u examples/minimal.cpp - >&2 ||
  { echo "the README's example differs from examples/minimal.cpp" >&2; exit 1; }

quiet cmake --build "$build" --target kzlib
quiet cmake --install "$build" --prefix "$prefix"
echo '#include <kzlib.h>' | cc -std=c99 -pedantic-errors -Wall -Werror -fsyntax-only -I"$prefix/include" -x c -

quiet cmake -S examples -B "$examples/find-package" -G Ninja -DCMAKE_PREFIX_PATH="$prefix"
quiet cmake --build "$examples/find-package"

mkdir -p "$examples/pkg-config"
cp -r examples/Data "$examples/pkg-config/"
# shellcheck disable=SC2046
c++ -std=c++17 -o "$examples/pkg-config/walkthrough" examples/walkthrough.cpp \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs kzlib)

# The walkthrough's log: Direct3D started (the stand-in offers its HAL device
# by default) and none of the reasons for which its start-up gives up.
direct3d_started() {
  local log reason
  log=$(iconv -f CP932 -t UTF-8 "$1/Log.txt") || return 1
  grep -qF "Direct3D 関連の初期化は正常に終了しました" <<<"$log" ||
    { echo "Direct3D did not start (see $1/Log.txt)"; return 1; }
  for reason in "Direct3Dオブジェクトの作成に失敗しました" \
    "現在の画面モードで使用できる描画デバイスが見つかりませんでした" \
    "使用可能なＺバッファが見つかりませんでした" "使用可能なテクスチャフォーマットが見つかりませんでした"; do
    if grep -qF "$reason" <<<"$log"; then
      echo "Direct3D gave up: $reason"
      return 1
    fi
  done
}

for dir in "$examples/find-package" "$examples/pkg-config"; do
  echo "walkthrough built with ${dir##*/}:"
  # Its own runtime directory: no other program's window counts as a double start.
  (cd "$dir" && env KZ_BACKEND=null XDG_RUNTIME_DIR="$runtime" \
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ./walkthrough 2>stderr.txt) || {
    cat "$dir/stderr.txt"
    exit 1
  }
  direct3d_started "$dir"
done

if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
  echo "minimal on the default back end (an SDL2 window on Xvfb), ended by ESC:"
  (cd "$examples/find-package" && env -u KZ_BACKEND XDG_RUNTIME_DIR="$runtime" SDL_AUDIODRIVER=dummy \
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0" \
    timeout 120 xvfb-run -a bash -c '
      ./minimal 2>stderr.txt & program=$!
      # The window may be made again while the library starts: look for it
      # and press ESC until the program sees it.
      for _ in $(seq 100); do
        kill -0 $program 2>/dev/null || break
        window=$(xdotool search --onlyvisible --name "^KzLib$" 2>/dev/null | tail -n 1)
        [ -n "$window" ] && xdotool windowfocus --sync "$window" keydown Escape sleep 0.2 keyup Escape 2>/dev/null
        sleep 0.2
      done
      if kill -0 $program 2>/dev/null; then kill $program; echo "ESC did not end the program"; exit 1; fi
      wait $program && echo "minimal ended by ESC"') || {
    cat "$examples/find-package/stderr.txt"
    exit 1
  }
fi
