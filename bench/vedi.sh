#!/usr/bin/env bash
# pelvaro-vedi's searches across a long equal region, side by side with
# pelvaro's whole run over the same files, and its memory on a huge pair.
#
#   bench/vedi.sh [BUILD_DIR] [SCRATCH_DIR]
#
# BUILD_DIR holds pelvaro and pelvaro-vedi (default build/ under the
# repository root). The data goes into a fresh directory made inside
# SCRATCH_DIR (default $BENCH_DIR, else /tmp) and is removed at the end.
# Environment:
#   BENCH_RUNS=5           rounds; best and median are reported
#   BENCH_VEDI_MB=2048     size of the pair with the long equal region
#   BENCH_VEDI_SPARSE_GB=100  size of the sparse pair of the memory and hole case
#   BENCH_STRICT=1         exit with status 1 when a target is missed
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build}
[[ $build == /* ]] || build=$PWD/$build
vedi=$build/pelvaro-vedi
pelvaro=$build/pelvaro
for b in "$vedi" "$pelvaro"; do
  [[ -x $b ]] || { echo "vedi.sh: no executable at $b (build it first, or pass the build directory)" >&2; exit 2; }
done
runs=${BENCH_RUNS:-5}
size_mb=${BENCH_VEDI_MB:-2048}
sparse_gb=${BENCH_VEDI_SPARSE_GB:-100}
strict=${BENCH_STRICT:-0}
parent=${2:-${BENCH_DIR:-/tmp}}
py=$(python3 -c 'import sys; print(sys.executable)')
for tool in setsid truncate; do
  command -v "$tool" >/dev/null || { echo "vedi.sh: $tool is missing" >&2; exit 2; }
done

mkdir -p "$parent"
work=$(mktemp -d "$parent/pelvaro-vedi-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP
missed=0

# Best and median of the numbers given.
stats() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f %.3f", v[1], m }'; }

echo "pelvaro-vedi benchmark  $(date -u '+%Y-%m-%d %H:%M UTC')  $(nproc) CPUs  $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo '?')"
echo "pair of $size_mb MiB, $runs rounds; data in $work"

# A: random bytes. B: a copy with its first and last byte changed, so that
# everything between them is one long equal region.
A=$work/A B=$work/B
head -c "${size_mb}M" /dev/urandom >"$A"
cp "$A" "$B"
"$py" - "$B" <<'PY'
import sys
with open(sys.argv[1], "r+b") as f:
    for where in (0, -1):
        f.seek(where, 0 if where == 0 else 2)
        b = f.read(1)
        f.seek(-1, 1)
        f.write(bytes([b[0] ^ 0xFF]))
PY
last=$("$py" -c "print(f'{$size_mb * 1024 * 1024:,}'.replace(',', '.'))")

fwd=() back=() whole=() rss=()
for ((r = 1; r <= runs; r++)); do
  cat "$A" "$B" >/dev/null  # both in the page cache, for every command alike
  line=$("$py" "$here/vedi_pty.py" "$vedi" "$A" "$B" "n=$last" "p=0x1  -1") || {
    echo "FAIL: pelvaro-vedi did not land on the differences" >&2; exit 1; }
  read -r f b m <<<"$line"
  fwd+=("$f") back+=("$b") rss+=("$m")
  t0=$EPOCHREALTIME
  printf q | setsid "$pelvaro" "$A" "$B" X Y >"$work/out" 2>&1 || true
  t1=$EPOCHREALTIME
  grep -q 'Differenze:2' "$work/out" || { echo "FAIL: pelvaro did not find the two differences" >&2; exit 1; }
  whole+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')")
done

read -r fb fm <<<"$(stats "${fwd[@]}")"
read -r bb bm <<<"$(stats "${back[@]}")"
read -r wb wm <<<"$(stats "${whole[@]}")"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { exit !(r <= t) }' && echo ok || { missed=1; echo MISSED; }; }
rf=$(ratio "$fb" "$wb") rb=$(ratio "$bb" "$wb")
printf '\n%-44s %9s %9s\n' "command" "best s" "median s"
printf '%-44s %9s %9s\n' "pelvaro-vedi: n across the equal region" "$fb" "$fm"
printf '%-44s %9s %9s\n' "pelvaro-vedi: p back across it" "$bb" "$bm"
printf '%-44s %9s %9s\n' "printf q | pelvaro A B X Y (whole run)" "$wb" "$wm"
printf '\n%-44s %6s  target <= 1.2  %s\n' "forward search / pelvaro" "$rf" "$(verdict "$rf" 1.2)"
printf '%-44s %6s  target <= 1.2  %s\n' "backward search / pelvaro" "$rb" "$(verdict "$rb" 1.2)"
printf '%-44s %6s KiB (largest of the rounds)\n' "peak resident set, $size_mb MiB pair" "$(printf '%s\n' "${rss[@]}" | sort -g | tail -1)"
rm -f "$A" "$B"

# Memory on a sparse pair far larger than the machine's memory: first and
# last byte differ, and n reads every hole in between.
S1=$work/S1 S2=$work/S2
truncate -s "${sparse_gb}G" "$S1" "$S2"
printf 'x' | dd of="$S2" bs=1 seek=0 conv=notrunc status=none
printf 'y' | dd of="$S2" bs=1 seek=$((sparse_gb * 1024 * 1024 * 1024 - 1)) conv=notrunc status=none
line=$("$py" "$here/vedi_pty.py" "$vedi" "$S1" "$S2" ">=0x$(printf '%X' $((sparse_gb * 1024 * 1024 * 1024)))" "<=0x1  -1") || {
  echo "FAIL: pelvaro-vedi did not land on the sparse pair's differences" >&2; missed=1; }
read -r tl tf m <<<"$line"
printf '%-44s %6s KiB  target <= 65536  %s\n' "peak resident set, $sparse_gb GiB sparse pair" "$m" \
  "$(verdict "$m" 65536)"
printf '%-44s %6s s / %s s\n' "  last and first difference there" "$tl" "$tf"
line=$("$py" "$here/vedi_pty.py" "$vedi" "$S1" "$S2" "n=0x$(printf '%X' $((sparse_gb * 1024 * 1024 * 1024)))") || {
  echo "FAIL: pelvaro-vedi did not cross the sparse pair" >&2; missed=1; }
read -r tn m <<<"$line"
printf '%-44s %6s KiB  target <= 65536  %s\n' "  after n across all $sparse_gb GiB ($tn s)" "$m" "$(verdict "$m" 65536)"

if [[ $strict == 1 && $missed == 1 ]]; then exit 1; fi
