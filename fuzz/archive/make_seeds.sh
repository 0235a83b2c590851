#!/bin/sh
# Makes seed inputs for kz_fuzz_archive with the packer: the first byte picks
# how the fuzzer scrambles the rest (1: main key over an unscrambled layout).
# usage: make_seeds.sh KZAPACK OUTPUT_DIR
set -e
pack=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/in/Sub/Deep"
printf 'hello hello hello hello hello' > "$work/in/A.PNG"
printf '0123456789' > "$work/in/ten.bin"
head -c 3000 /dev/zero | tr '\0' 'q' > "$work/in/Sub/a.png"
printf 'deep' > "$work/in/Sub/Deep/c.bin"
for v in 0 1 2 3; do
  "$pack" -v $v -p "$work/in" "$work/v$v.kza"
  { printf '\001'; cat "$work/v$v.kza"; } > "$out/seed_v$v"
  "$pack" -v $v "$work/in" "$work/s$v.kza"
  { printf '\000'; cat "$work/s$v.kza"; } > "$out/seed_scrambled_v$v"
done
