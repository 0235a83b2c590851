#!/bin/bash
# Builds the libFuzzer targets with clang (when it is there) and runs each one
# briefly over its seeds, so that every parser's fuzz entry keeps building and
# survives a first round of mutated input. Long runs are done by hand:
#   build/fuzz/fuzz/<group>/<target> -max_total_time=600 <corpus dir>
set -eu
cd "$(dirname "$0")/.."
command -v clang++ >/dev/null || { echo "fuzz: clang not installed, skipped"; exit 0; }
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null
# Small archives made by the packer of this build, so that the archive
# target starts past the header: tables, directories, stored and compressed
# entries.
archive_seeds=$(mktemp -d)
trap 'rm -rf "$archive_seeds"' EXIT
sh fuzz/archive/make_seeds.sh build/fuzz/tools/kzapack/kzapack "$archive_seeds"
seeds_for() {
  case "$1" in
    kz_fuzz_image_*) echo tests/fixtures/images ;;
    kz_fuzz_archive) echo "$archive_seeds" ;;
    kz_fuzz_sound_*) echo tests/fixtures/sounds ;;
    kz_fuzz_movie_*) echo tests/fixtures/movies ;;
    *) echo "" ;;
  esac
}
status=0
for target in build/fuzz/fuzz/*/kz_fuzz_*; do
  [[ -x $target ]] || continue
  name=$(basename "$target")
  corpus=$(mktemp -d)
  seeds=$(seeds_for "$name")
  # A group's own leak suppressions (leaks inside a system library).
  supp=fuzz/$(basename "$(dirname "$target")")/lsan.supp
  lsan=""
  [[ -f $supp ]] && lsan="suppressions=$supp:print_suppressions=0"
  # An undefined-behaviour report ends the run as a failure, as in the
  # sanitizer build of the tests.
  if LSAN_OPTIONS="$lsan" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" "$target" -runs=3000 -max_total_time=15 -rss_limit_mb=2048 "$corpus" ${seeds:+"$seeds"} >"$corpus.log" 2>&1; then
    echo "fuzz: $name ok ($(grep -o 'Done [0-9]* runs' "$corpus.log" | head -1)," \
      "$(grep -o 'INITED cov: [0-9]*' "$corpus.log" | head -1 | sed 's/INITED cov:/cov/') at start)"
  else
    echo "fuzz: $name FAILED"; tail -30 "$corpus.log"; status=1
  fi
  rm -rf "$corpus" "$corpus.log"
done
exit $status
