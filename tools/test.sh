#!/bin/bash
# Checks the include boundaries, builds the sanitizer preset from nothing and
# runs every test; the fuzz targets are built with clang and given a short
# smoke run first.
set -eu
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/check-boundaries.sh
jobs=$(nproc)
cmake --preset check >/dev/null
cmake --build --preset check -j "$jobs"
bash tools/fuzz-smoke.sh
ctest --preset check -j "$jobs"
