#!/bin/bash
# Builds the sanitizer preset from nothing and runs every test.
set -eu
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc)
cmake --preset check >/dev/null
cmake --build --preset check -j "$jobs"
ctest --preset check -j "$jobs"
