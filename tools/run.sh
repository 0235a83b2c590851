#!/bin/bash
# Builds the release preset and runs the game from its own folder.
set -eu
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target kzgame
cd build/release/game
exec ./kzgame "$@"
