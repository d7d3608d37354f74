#!/usr/bin/env bash
# Speed of the tree commands against the standard tools, on one tree of 100,000 files:
#   "quorvane.findfile"      against  find DIR -name PATTERN
#   "quorvane.getfoldersize" against  du -sb DIR
# Each is run several times on a warm cache; the best time counts. Prints the times
# and the ratio quorvane / tool (below 1.5 is the aim).
#
# usage: bench/files_bench.sh [path/to/quorvane] [files]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$here/build/src/quorvane}
files=${2:-100000}
[ -x "$bin" ] || { echo "no quorvane binary at $bin (give its path as the first argument)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/qvn-files-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/tree

# 10 top folders x 10 subfolders x 10 leaves, files spread evenly; half of them .txt.
echo "building a tree of $files files in $tree ..."
python3 - "$tree" "$files" <<'PY'
import os, sys
root, total = sys.argv[1], int(sys.argv[2])
leaves = [os.path.join(root, f"d{a}", f"e{b}", f"f{c}") for a in range(10) for b in range(10) for c in range(10)]
for leaf in leaves:
    os.makedirs(leaf, exist_ok=True)
per = total // len(leaves)
n = 0
for leaf in leaves:
    for i in range(per):
        ext = "txt" if n % 2 == 0 else "dat"
        with open(os.path.join(leaf, f"file{i}.{ext}"), "wb") as f:
            f.write(b"x" * (n % 97))
        n += 1
PY

. "$here/bench/bench_common.sh"

console() { printf '%s\n' "$1" | "$bin" console; }
qvn_find() { console "quorvane.findfile \"$tree/*.txt\",r"; }
qvn_size() { console "quorvane.getfoldersize \"$tree\",r"; }
qvn_none() { console ""; }

# Sanity: the same number of matches as find.
ours=$(console "quorvane.findfile \"$tree/*.txt\",r" | sed -n 's/^r=//p' | tr ';' '\n' | grep -c . || true)
theirs=$(find "$tree" -name '*.txt' | wc -l)
echo "matches: quorvane $ours, find $theirs"
echo "folder size: quorvane $(qvn_size | sed -n 's/^r=//p') bytes in files (du -sb counts folders too: $(du -sb "$tree" | cut -f1))"

find "$tree" >/dev/null  # warm the cache
start=$(best_ms qvn_none)
t_find=$(best_ms find "$tree" -name '*.txt')
t_qfind=$(best_ms qvn_find)
t_du=$(best_ms du -sb "$tree")
t_qsize=$(best_ms qvn_size)

echo
echo "console start-up alone: ${start} ms (included in the quorvane times)"
printf '%-28s %8s ms   %-14s %8s ms   ratio %s\n' "quorvane.findfile" "$t_qfind" "find -name" "$t_find" "$(ratio "$t_qfind" "$t_find")"
printf '%-28s %8s ms   %-14s %8s ms   ratio %s\n' "quorvane.getfoldersize" "$t_qsize" "du -sb" "$t_du" "$(ratio "$t_qsize" "$t_du")"
