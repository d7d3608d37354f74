#!/usr/bin/env bash
# Builds the movie runtime as a libFuzzer target (movie_fuzzer.cpp) with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs it, one job, seeded with
# the conformance movies when they are there. Object files are kept in the work
# folder, so a second build compiles only what changed. Needs clang and libclang-rt-dev.
#   tests/fuzz/movie_fuzz.sh [SECONDS]   (default 180)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
seconds="${1:-180}"
work="${TMPDIR:-/tmp}/quorvane-movie-fuzz"
mkdir -p "$work/obj" "$work/corpus" "$work/seeds"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -I"$root/src")
# The libraries the runtime links (drawing, sound and video decoding).
libs=(cairo pangocairo libavcodec libavformat libavutil libswresample libswscale)
read -ra gfx <<< "$(pkg-config --cflags "${libs[@]}")"
objects=()
cd "$root"
for source in $(find src/movie -name '*.cpp') src/bridge/MovieHost.cpp tests/fuzz/movie_fuzzer.cpp; do
  object="$work/obj/${source//\//_}.o"
  objects+=("$object")
  # Rebuilt when its source or any header is newer than the object.
  if [ ! -f "$object" ] || [ "$source" -nt "$object" ] || [ -n "$(find src -name '*.h' -newer "$object" -print -quit)" ]; then
    clang++ "${flags[@]}" "${gfx[@]}" -c "$source" -o "$object"
  fi
done
clang++ -fsanitize=fuzzer,address,undefined "${objects[@]}" $(pkg-config --libs "${libs[@]}") \
  -ljpeg -lpng -lz -llzma -o "$work/movie_fuzzer"
if [ -d "$root/../shared/conformance/avm1" ] && [ -z "$(ls -A "$work/seeds")" ]; then
  find "$root/../shared/conformance/avm1" -name '*.swf' -size -64k | while read -r movie; do
    cp "$movie" "$work/seeds/$(echo "$movie" | md5sum | cut -c1-12).swf"
  done
fi
cd "$work"  # where the job writes its log (fuzz-0.log)
# Leak reports from the system font library's process-wide caches are not ours.
export LSAN_OPTIONS="suppressions=$root/tests/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
"$work/movie_fuzzer" -max_total_time="$seconds" -rss_limit_mb=2048 -jobs=1 -workers=1 \
  -artifact_prefix="$work/" "$work/corpus" "$work/seeds"
