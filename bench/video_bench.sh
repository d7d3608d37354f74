#!/usr/bin/env bash
# A 640x480 FLV (Sorenson H.263 as ffmpeg writes it, 25 frames a second) played
# by a movie through NetStream in a headless run, beside `ffmpeg -f null`
# decoding the same file: processor time of each, their ratio (ours / ffmpeg),
# and the share of one core our play costs at the clip's own rate. Not part of
# the test pass/fail.
#   bench/video_bench.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
quorvane="$build/src/quorvane"
[ -x "$quorvane" ] || { echo "no $quorvane: build first" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "missing ffmpeg" >&2; exit 1; }
. "$root/bench/bench_common.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

seconds=10
fps=25
ffmpeg -v error -y -f lavfi -i "testsrc=size=640x480:rate=$fps:duration=$seconds" -c:v flv1 -q:v 4 "$work/clip.flv"

# The movie: a 640x480 Video "v" on the stage showing a NetStream that plays clip.flv.
python3 - "$work/movie.swf" "$fps" <<'PY'
import struct, sys
out, fps = sys.argv[1], int(sys.argv[2])
def push(*values):
    body = b''
    for v in values:
        if v is None: body += b'\x02'
        elif isinstance(v, int): body += b'\x07' + struct.pack('<i', v)
        else: body += b'\x00' + v.encode() + b'\x00'
    return b'\x96' + struct.pack('<H', len(body)) + body
call = lambda method: push(method) + b'\x52\x17'
actions = (push('nc', 0, 'NetConnection') + b'\x40\x1d' +
           push(None, 1, 'nc') + b'\x1c' + call('connect') +
           push('ns', 'nc') + b'\x1c' + push(1, 'NetStream') + b'\x40\x1d' +
           push('ns') + b'\x1c' + push(1, 'v') + b'\x1c' + call('attachVideo') +
           push('clip.flv', 1, 'ns') + b'\x1c' + call('play') + b'\x07\x00')
def tag(code, body):
    return struct.pack('<H', code << 6 | 0x3f) + struct.pack('<I', len(body)) + body
def rect(w, h):
    bits = '{:05b}'.format(16) + ''.join('{:016b}'.format(v) for v in (0, w * 20, 0, h * 20))
    bits += '0' * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
tags = (tag(9, b'\xff\xff\xff') +
        tag(60, struct.pack('<HHHHBB', 1, 0, 640, 480, 0, 2)) +
        tag(26, b'\x22' + struct.pack('<HH', 1, 1) + b'v\x00') +
        tag(12, actions) + tag(1, b'') + tag(0, b''))
body = rect(640, 480) + struct.pack('<HH', fps << 8, 1) + tags
open(out, 'wb').write(b'FWS\x08' + struct.pack('<I', 8 + len(body)) + body)
PY

frames=$((seconds * fps + fps / 2))
ours=$(cd "$work" && best_cpu_ms "$quorvane" run movie.swf --headless --frames "$frames")
theirs=$(best_cpu_ms ffmpeg -v error -i "$work/clip.flv" -f null -)
echo "640x480 Sorenson H.263, $seconds s at $fps fps ($frames movie frames)"
printf '%-34s %8s ms CPU\n' "quorvane run --headless (NetStream)" "$ours" "ffmpeg -f null" "$theirs"
echo "ratio ours / ffmpeg: $(ratio "$ours" "$theirs")"
echo "share of one core at the clip's rate: $(python3 -c "print(f'{$ours / ($seconds * 1000):.3f}')")"
