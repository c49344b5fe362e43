#!/usr/bin/env bash
# Tree mode against `diff -rq`: two trees of many small files, a few of them
# differing, in the page cache.
#
#   bench/albero.sh [BINARY] [SCRATCH_DIR]
#
#   BENCH_RUNS=5          runs per command; the best wall time counts
#   BENCH_TREE_FILES=10000 files of each tree (in directories of 100)
#   BENCH_TREE_KB=4       size of each file
#   BENCH_TREE_DIFF=10    files that differ (one byte each)
# Every command runs without a terminal (setsid), its output to a file, as a
# script runs it. See bench/README.md.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
bin=${1:-$root/build/pelvaro}
[[ $bin == /* ]] || bin=$PWD/$bin
[[ -x $bin ]] || { echo "albero.sh: no executable at $bin" >&2; exit 2; }
runs=${BENCH_RUNS:-5}
files=${BENCH_TREE_FILES:-10000}
kb=${BENCH_TREE_KB:-4}
ndiff=${BENCH_TREE_DIFF:-10}
parent=${2:-${BENCH_DIR:-/tmp}}
for tool in diff setsid /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "albero.sh: $tool is missing" >&2; exit 2; }
done

work=$(mktemp -d "$parent/pelvaro-albero.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP

# Both trees: file i in directory d(i / 100); the second tree's first
# $ndiff files, spread over the tree, have one byte changed.
python3 - "$work" "$files" "$kb" "$ndiff" <<'PY'
import os, sys
work, files, kb, ndiff = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
step = max(1, files // max(1, ndiff))
for t in ("uno", "due"):
    for i in range(files):
        d = os.path.join(work, t, "d%04d" % (i // 100))
        os.makedirs(d, exist_ok=True)
        data = bytearray((i * 131 + j) % 251 for j in range(kb * 1024))
        if t == "due" and i % step == 0 and i // step < ndiff:
            data[len(data) // 2] ^= 0xFF
        with open(os.path.join(d, "f%06d.bin" % i), "wb") as f:
            f.write(data)
PY
find "$work" -type f -exec cat {} + > /dev/null

best() {  # best wall seconds of $runs runs of "$@", and the peak memory of the last one
  local t b= m
  for ((r = 0; r < runs; r++)); do
    rm -rf "$work/C"
    # diff and pelvaro --esito end with 1 when the trees differ: not a failure here.
    /usr/bin/time -o "$work/time" -f '%e %M' setsid -w "$@" > "$work/out" 2>/dev/null || true
    t=$(tail -1 "$work/time")
    m=${t#* }
    t=${t% *}
    if [[ -z $b ]] || python3 -c "import sys; sys.exit(0 if $t < $b else 1)"; then b=$t; fi
  done
  echo "$b $m"
}

read -r d_t d_m < <(best diff -rq "$work/uno" "$work/due")
read -r p_t p_m < <(best "$bin" --albero --senza-fermate "$work/uno" "$work/due")
read -r c_t c_m < <(best "$bin" --albero --senza-fermate "$work/uno" "$work/due" "$work/C")
lines=$(wc -l < "$work/out")
ratio() { python3 -c "print('%.2f' % ($1 / $2 if $2 > 0 else 0))"; }
printf '%s files of %s KiB, %s differing (%s lines listed)\n' "$files" "$kb" "$ndiff" "$lines"
printf '  %-40s %6ss  %7s KiB\n' "diff -rq" "$d_t" "$d_m"
printf '  %-40s %6ss  %7s KiB  %sx diff\n' "pelvaro --albero (list only)" "$p_t" "$p_m" "$(ratio "$p_t" "$d_t")"
printf '  %-40s %6ss  %7s KiB  %sx diff\n' "pelvaro --albero with CODICI" "$c_t" "$c_m" "$(ratio "$c_t" "$d_t")"
