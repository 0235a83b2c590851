#!/bin/sh
# Makes seed inputs for kz_fuzz_archive with the packer: small archives of
# every version, stored and compressed, over nested and empty directories.
# The first byte of a seed picks how the fuzzer scrambles the rest: 0 takes
# the bytes as they are (an archive the packer scrambled), 1 and 2 scramble an
# unscrambled layout with the main or the second key.
# usage: make_seeds.sh KZAPACK OUTPUT_DIR
set -e
pack=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out" "$work/in/Sub/Deep" "$work/in/Empty"
printf 'hello hello hello hello hello' > "$work/in/A.PNG"
printf '0123456789' > "$work/in/ten.bin"
# A long run (matches with the extra length byte) and a block repeated at a
# distance above 256 (two-byte distances).
head -c 3000 /dev/zero | tr '\0' 'q' > "$work/in/Sub/a.png"
seq 1 100 | tr '\n' ',' > "$work/block"
cat "$work/block" "$work/block" "$work/block" > "$work/in/Sub/rep.txt"
printf 'deep' > "$work/in/Sub/Deep/c.bin"
seed() {  # seed NAME MODE-BYTE ARCHIVE
  { printf "\\$2"; cat "$3"; } > "$out/$1"
}
for v in 0 1 2 3; do
  "$pack" -v $v -p "$work/in" "$work/v$v.kza"
  seed "seed_v$v" 001 "$work/v$v.kza"
  "$pack" -v $v "$work/in" "$work/s$v.kza"
  seed "seed_scrambled_v$v" 000 "$work/s$v.kza"
done
for v in 2 3; do
  "$pack" -v $v -s -p "$work/in" "$work/stored$v.kza"
  seed "seed_stored_v$v" 001 "$work/stored$v.kza"
done
seed seed_second_key_v3 002 "$work/v3.kza"
