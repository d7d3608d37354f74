#!/usr/bin/env bash
# Image commands beside the standard tools, in one run, with the ratio of each
# (ours / theirs; below 1 is faster). Needs cjpeg/djpeg (libjpeg-turbo-progs) and
# netpbm. Not part of the test pass/fail.
#   bench/imaging_bench.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
quorvane="$build/src/quorvane"
[ -x "$quorvane" ] || { echo "no $quorvane: build first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "missing /usr/bin/time (package time)" >&2; exit 1; }
for tool in cjpeg djpeg ppmpat pamscale pgmnoise pamfunc pamarith ppmtobmp bmptopnm pnmtopng; do
  command -v "$tool" >/dev/null || { echo "missing $tool (libjpeg-turbo-progs, netpbm)" >&2; exit 1; }
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Pictures: smooth shapes with a little noise, like a photograph.
picture() {  # WIDTH HEIGHT OUT.ppm
  ppmpat -camo -randomseed 1 $(($1 / 4)) $(($2 / 4)) 2>/dev/null | pamscale -width "$1" -height "$2" > "$work/smooth.ppm"
  pgmnoise -randomseed 2 "$1" "$2" 2>/dev/null | pamfunc -multiplier=0.06 > "$work/noise.pgm"
  pamarith -add "$work/smooth.ppm" "$work/noise.pgm" > "$3"
}
picture 6000 4000 "$work/big.ppm"
ppmtobmp "$work/big.ppm" > "$work/big.bmp" 2>/dev/null
picture 4000 3000 "$work/photo.ppm"
cjpeg -quality 90 "$work/photo.ppm" > "$work/photo.jpg"

# Best of three runs: "WALL CPU" in seconds (CPU = user + system of the command
# and its children, steadier than wall-clock time on a busy machine).
best() {
  local best_wall="" best_cpu=""
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" > /dev/null
    read -r wall user sys < "$work/time"
    local cpu
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
    if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then best_wall=$wall; fi
    if [ -z "$best_cpu" ] || awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then best_cpu=$cpu; fi
  done
  echo "$best_wall $best_cpu"
}
# One console command, timed with the console's start (a few milliseconds).
ours() { best sh -c 'printf "%s\n" "$1" | "$2" console' ours "$1" "$quorvane"; }
row() {  # NAME "WALL CPU" "WALL CPU" PEER
  awk -v n="$1" -v a="$2" -v b="$3" -v p="$4" 'BEGIN {
    split(a, x, " "); split(b, y, " ");
    printf "%-33s %7.3f %7.3f  %7.3f %7.3f  %5.2fx %5.2fx  (%s)\n", n, x[1], x[2], y[1], y[2],
           x[1] / y[1], (y[2] > 0 ? x[2] / y[2] : 0), p }'
}

echo "picture: 6000 x 4000 (24 megapixels); resize source 4000 x 3000"
printf '%-33s %15s  %15s  %13s\n' "" "ours wall cpu" "peer wall cpu" "ratio wall cpu"

a=$(ours "quorvane.bmptojpg \"$work/big.bmp\"")
b=$(best sh -c "cjpeg -quality 90 '$work/big.bmp' > '$work/ref.jpg'")
row "bmptojpg (quality 90)" "$a" "$b" "cjpeg -quality 90"

a=$(ours "quorvane.bmptopng \"$work/big.bmp\",\"$work/ours.png\",\"false\",\"\"")
b=$(best sh -c "bmptopnm '$work/big.bmp' 2>/dev/null | pnmtopng -compression 9 > '$work/ref.png' 2>/dev/null")
row "bmptopng (24 bits, level 9)" "$a" "$b" "bmptopnm | pnmtopng -compression 9"

a=$(ours "quorvane.setjpgsize \"$work/photo.jpg\",\"800\",\"600\",\"$work/small.bmp\",\"2\"")
b=$(best sh -c "djpeg -pnm '$work/photo.jpg' | pamscale -width 800 -height 600 -filter triangle -window box | ppmtobmp > '$work/ref.bmp' 2>/dev/null")
row "setjpgsize (bilinear to 800x600)" "$a" "$b" "djpeg | pamscale -filter triangle | ppmtobmp"
