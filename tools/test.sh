#!/bin/bash
# Checks the include boundaries, builds the sanitizer preset from nothing and
# runs every test; the fuzz targets are built with clang and given a short
# smoke run first; last, the installed library builds and runs the examples.
set -eu
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/check-boundaries.sh
jobs=$(nproc)
cmake --preset check >/dev/null
cmake --build --preset check -j "$jobs"
bash tools/fuzz-smoke.sh
ctest --preset check -j "$jobs"
# The library installed from that build, and the example programs built
# against the installed files alone and run headless.
bash tools/example-check.sh build/check
