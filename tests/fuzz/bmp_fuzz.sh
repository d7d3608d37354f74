#!/usr/bin/env bash
# Builds the bitmap reader as a libFuzzer target with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it. Needs clang and libclang-rt-dev.
#   tests/fuzz/bmp_fuzz.sh [SECONDS]   (default 180)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-180}"
work="${TMPDIR:-/tmp}/quorvane-bmp-fuzz"
mkdir -p "$work/corpus"
imaging="$root/src/commands/imaging"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DQUORVANE_LIBFUZZER -I"$root/src" \
  "$root/tests/fuzz/bmp_reader_fuzz.cpp" "$imaging/Bitmap.cpp" "$imaging/Palette.cpp" \
  "$imaging/PngEncoder.cpp" "$imaging/JpegCodec.cpp" -ljpeg -lpng -lz -o "$work/bmp_reader_fuzz"
# Seeds: bitmaps of several formats written by djpeg, when it is there.
if command -v cjpeg >/dev/null && command -v djpeg >/dev/null && [ -z "$(ls -A "$work/corpus")" ]; then
  printf 'P6\n8 6\n255\n' > "$work/seed.ppm"
  head -c 144 /dev/urandom >> "$work/seed.ppm"
  cjpeg "$work/seed.ppm" > "$work/seed.jpg"
  djpeg -bmp "$work/seed.jpg" > "$work/corpus/24.bmp"
  djpeg -bmp -colors 16 "$work/seed.jpg" > "$work/corpus/8.bmp"
  djpeg -os2 "$work/seed.jpg" > "$work/corpus/os2.bmp"
fi
"$work/bmp_reader_fuzz" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=2048 "$work/corpus"
