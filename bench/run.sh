#!/usr/bin/env bash
# Speed and memory benchmark of pelvaro against the usual tools.
#
#   bench/run.sh [BINARY] [SCRATCH_DIR]
#
# BINARY defaults to build/pelvaro under the repository root. The data goes
# into a fresh directory made inside SCRATCH_DIR (default $BENCH_DIR, else
# /tmp) and is removed at the end. Environment:
#   BENCH_RUNS=5        runs per command; the best wall time counts
#   BENCH_SIZE_MB=1024  size of the large files of cases 1-3 (and it scales
#                       cases 4 and 5b: 4x for the sparse pair, 50/1024 a file)
#   BENCH_SPARSE_MB     size of the sparse pair of case 4 (default 4 x size)
#   BENCH_STRICT=1      exit with status 1 when a target is missed
#   BENCH_CASES="1 2"   only these cases (default: all of 1-12)
#   BENCH_LARGE=1       also the large ones: 8 GiB equal pair, 50% differing,
#                       a one-sided sparse pair of 64 GiB, 100,000 files
#   BENCH_COLD_MB=2048  size of the pair of case 12
#   BENCH_BEFORE=BIN    another build, timed in the same rounds as BINARY in
#                       cases 1, 2, 5, 6, 7 and 10 (its figures beside, no
#                       target; in 2 and 7 its code file must be the same)
# Every command of a case runs once per round, side by side with the others,
# on data already in the page cache (case 12 on data dropped from it); see
# bench/README.md.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")

bin=${1:-$root/build/pelvaro}
[[ $bin == /* ]] || bin=$PWD/$bin
if [[ ! -x $bin ]]; then
  echo "run.sh: no executable at $bin (build it first, or pass its path)" >&2
  exit 2
fi

before=${BENCH_BEFORE:-}
if [[ -n $before ]]; then
  [[ $before == /* ]] || before=$PWD/$before
  [[ -x $before ]] || { echo "run.sh: no executable at $before (BENCH_BEFORE)" >&2; exit 2; }
fi

runs=${BENCH_RUNS:-5}
size_mb=${BENCH_SIZE_MB:-1024}
sparse_mb=${BENCH_SPARSE_MB:-$((size_mb * 4))}
big_mb=$((size_mb * 50 / 1024 > 0 ? size_mb * 50 / 1024 : 1))
strict=${BENCH_STRICT:-0}
cases=" ${BENCH_CASES:-1 2 3 4 5 6 7 8 9 10 11 12} "
large=${BENCH_LARGE:-0}
want() { [[ $cases == *" $1 "* ]]; }
parent=${2:-${BENCH_DIR:-/tmp}}

for tool in cmp diff setsid truncate dd taskset /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 2; }
done
# The interpreter itself, not a version manager's shim: its start-up would
# otherwise be counted in the pseudo-terminal case.
py=$(python3 -c 'import sys; print(sys.executable)')

mkdir -p "$parent"
work=$(mktemp -d "$parent/pelvaro-bench.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

missed=0

# ---------------------------------------------------------------- helpers

# Children's user and system seconds so far, into the variable named $1.
# `times` must run in this shell: a subshell has counters of its own.
child_cpu() {
  times >"$work/.times"
  printf -v "$1" '%s' "$(awk 'NR == 2 {
      split($1, u, "m"); split($2, s, "m")
      printf "%.3f %.3f", u[1] * 60 + u[2], s[1] * 60 + s[2]
    }' "$work/.times")"
}

declare -A best usr sys rcs walls
# run_once KEY FUNCTION [PREPARE]: one timed run; PREPARE runs untimed first.
# A function that writes $work/.wall has that figure taken as its wall time.
run_once() {
  local key=$1 fn=$2 prep=${3:-} t0 t1 rc=0 c0 c1 wall
  if [[ -n $prep ]]; then "$prep"; fi
  rm -f "$work/.wall"
  child_cpu c0
  t0=$EPOCHREALTIME
  "$fn" || rc=$?
  t1=$EPOCHREALTIME
  child_cpu c1
  if [[ -s $work/.wall ]]; then wall=$(<"$work/.wall"); else wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }'); fi
  rcs[$key]="${rcs[$key]:-} $rc"
  walls[$key]="${walls[$key]:-} $wall"
  if [[ -z ${best[$key]:-} ]] || awk -v w="$wall" -v b="${best[$key]}" 'BEGIN { exit !(w < b) }'; then
    best[$key]=$wall
    read -r usr[$key] sys[$key] < <(awk -v x="$c0" -v y="$c1" 'BEGIN {
        split(x, a, " "); split(y, b, " "); printf "%.2f %.2f\n", b[1] - a[1], b[2] - a[2] }')
  fi
}

# measure KEY=FUNCTION[:PREPARE]...: BENCH_RUNS rounds, each command once a round.
measure() {
  local voce key rest r
  for voce in "$@"; do best[${voce%%=*}]=""; rcs[${voce%%=*}]=""; walls[${voce%%=*}]=""; done
  for ((r = 1; r <= runs; r++)); do
    for voce in "$@"; do
      key=${voce%%=*}; rest=${voce#*=}
      run_once "$key" "${rest%%:*}" "$([[ $rest == *:* ]] && echo "${rest#*:}")"
    done
  done
}

median() {  # KEY: the median wall time of its runs
  tr ' ' '\n' <<<"${walls[$1]}" | grep . | sort -g | awk '{ v[NR] = $1 } END {
      printf "%.3f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

row() {  # KEY LABEL
  printf '  %-46s %9.3f s  median %8.3f s  user %6.2f  sys %6.2f  exit%s\n' "$2" "${best[$1]}" \
    "$(median "$1")" "${usr[$1]}" "${sys[$1]}" "${rcs[$1]}"
}

# verdict NAME NUM_KEY DEN_KEY LIMIT [OK]: ratio of two best times against
# LIMIT; OK=0 (the run itself went wrong) makes it a failure whatever the ratio.
verdict() {
  local name=$1 num=${best[$2]} den=${best[$3]} limit=$4 ok=${5:-1} ratio word
  ratio=$(awk -v a="$num" -v b="$den" 'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')
  if [[ $ok == 1 ]] && awk -v r="$ratio" -v l="$limit" 'BEGIN { exit !(r <= l) }'; then
    word=PASS
  else
    word=FAIL
    missed=1
  fi
  printf '  %-46s %9s    target <= %-5s %s\n' "$name" "$ratio" "$limit" "$word"
}

# against_before KEY KEY_BEFORE LABEL: the other build's row and the ratio
# of the two, best and median; nothing without BENCH_BEFORE.
against_before() {
  [[ -n $before ]] || return 0
  row "$2" "$3 (BENCH_BEFORE)"
  all_zero "$2" || note "the build before exited with${rcs[$2]}"
  printf '  %-46s %9s    median %s\n' 'this build / the build before' \
    "$(awk -v a="${best[$1]}" -v b="${best[$2]}" 'BEGIN { printf "%.3f", a / b }')" \
    "$(awk -v a="$(median "$1")" -v b="$(median "$2")" 'BEGIN { printf "%.3f", a / b }')"
}

all_zero() {  # KEY: every run of it exited 0
  [[ -z $(tr -d ' 0' <<<"${rcs[$1]}") ]]
}

# Through xargs: a directory case has more names than one command line takes.
warm() { printf '%s\0' "$@" | xargs -0 cat >/dev/null; }

note() { printf '  note: %s\n' "$*"; }

explain_exit() {  # KEY OUTPUT: when pelvaro failed, its exit codes and last words
  all_zero "$1" && return 0
  note "pelvaro exit codes:${rcs[$1]}; its last lines: $(grep -a '[^ ]' "$2" 2>/dev/null | tail -n 2 | tr -s ' ' | tr '\n' '|')"
}

# ---------------------------------------------------------------- data

echo "pelvaro benchmark  $(date -u '+%Y-%m-%d %H:%M UTC')  $(nproc) CPUs  $(free -g | awk '/^Mem:/ { print $2 " GiB RAM" }')"
echo "binary: $bin   runs: $runs   large files: $size_mb MiB   scratch: $work"
echo

# Random content from a 64 MiB seed written over and over: /dev/urandom
# alone would take several seconds a GiB.
random_file() {  # PATH MIB
  "$py" - "$1" "$2" <<'EOF'
import os, sys
path, mb = sys.argv[1], int(sys.argv[2])
seed = os.urandom(min(mb, 64) << 20)
left = mb << 20
with open(path, "wb") as f:
    while left:
        n = min(left, len(seed))
        f.write(seed[:n])
        left -= n
EOF
}

# DST: SRC with PER random positions in every PERIOD bytes changed, each to
# a different value. Prints how many changed.
perturb() {  # SRC DST PERIOD PER
  "$py" - "$@" <<'EOF'
import random, sys
src, dst, period, per = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
chunk = period * 160
flip = bytes(b ^ 0x5A for b in range(256))
rng = random.Random(1)
count = 0
with open(src, "rb") as f, open(dst, "wb") as g:
    while c := f.read(chunk):
        b = bytearray(c)
        for o in rng.sample(range(period), per):
            b[o::period] = b[o::period].translate(flip)
            count += len(range(o, len(b), period))
        g.write(b)
print(count)
EOF
}

expected_code_size() {  # differences -> bytes of the code file in save mode
  echo $(( ($1 + 29) / 30 * 360 + 1 ))
}

A=$work/A B=$work/B C=$work/C
if want 1 || want 2 || want 3; then
random_file "$A" "$size_mb"
cp "$A" "$B"
# C: 1% of A's bytes changed, 64 random positions in every 6,400.
ndiff=$(perturb "$A" "$C" 6400 64)
fi
# ---------------------------------------------------------------- case 1
if want 1; then
echo "== 1. Two equal $size_mb MiB files, print mode without question"
c1_pelvaro() { setsid "$bin" "$A" "$B" X Y </dev/null >"$work/out1"; }
c1_before() { setsid "$before" "$A" "$B" X Y </dev/null >"$work/out1b"; }
c1_cmp() { cmp "$A" "$B"; }
c1_cat() { cat "$A" "$B" >/dev/null; }
warm "$A" "$B"
measure p1=c1_pelvaro cmp1=c1_cmp cat1=c1_cat ${before:+pb1=c1_before}
row p1 'pelvaro A B X Y'
against_before p1 pb1 'pelvaro A B X Y'
row cmp1 'cmp A B'
row cat1 'cat A B > /dev/null'
ok1=1
all_zero p1 || ok1=0
explain_exit p1 "$work/out1"
grep -q 'File uguali' "$work/out1" || { ok1=0; note 'pelvaro did not report the files equal'; }
verdict 'pelvaro / cmp' p1 cmp1 0.5 "$ok1"
verdict 'pelvaro / cat' p1 cat1 1.5 "$ok1"
echo

fi
# ---------------------------------------------------------------- case 2
if want 2; then
echo "== 2. $size_mb MiB files, $ndiff differing bytes (1%), save mode"
c2_pelvaro() { setsid "$bin" --senza-fermate "$A" "$C" "$work/CODE" </dev/null >/dev/null; }
c2_cmp() { cmp -l "$A" "$C" >"$work/LIST"; }
c2_before() { setsid "$before" --senza-fermate "$A" "$C" "$work/CODEB" </dev/null >/dev/null; }
rm_code() { rm -f "$work/CODE" "$work/SCODE"; }
rm_codeb() { rm -f "$work/CODEB"; }
rm_list() { rm -f "$work/LIST"; }
warm "$A" "$C"
measure p2=c2_pelvaro:rm_code cmp2=c2_cmp:rm_list ${before:+pb2=c2_before:rm_codeb}
row p2 'pelvaro --senza-fermate A C CODE'
row cmp2 'cmp -l A C > LIST'
against_before p2 pb2 'pelvaro --senza-fermate A C CODE'
ok2=1
all_zero p2 || ok2=0
want=$(expected_code_size "$ndiff")
got=$(stat -c %s "$work/CODE" 2>/dev/null || echo 0)
[[ $got == "$want" ]] || { ok2=0; note "code file holds $got bytes, $want expected"; }
# Both builds must write the same code, byte for byte.
if [[ -n $before ]] && ! cmp -s "$work/CODE" "$work/CODEB"; then ok2=0; note 'the code file differs from the one of the build before'; fi
rm -f "$work/CODEB"
note "code file $got bytes; cmp -l list $(stat -c %s "$work/LIST") bytes"
verdict 'pelvaro / cmp -l' p2 cmp2 0.5 "$ok2"
rm -f "$work/CODE" "$work/LIST" "$C"
echo

fi
# ---------------------------------------------------------------- case 3
if want 3; then
echo "== 3. Case 1 inside a pseudo-terminal (output read and discarded)"
c3_pty() {
  TERM=xterm "$py" -S "$here/pty_run.py" --time-file "$work/.wall" --count-file "$work/pty_bytes" \
    "$bin" "$A" "$B" X Y
}
warm "$A" "$B"
measure p3=c3_pty p3plain=c1_pelvaro
row p3 'pelvaro A B X Y  (in a pty)'
row p3plain 'pelvaro A B X Y  (no terminal)'
ok3=1
all_zero p3 || ok3=0
note "it wrote $(<"$work/pty_bytes") bytes to the terminal; pty time counted from the fork"
verdict 'pty / no terminal' p3 p3plain 1.15 "$ok3"
echo

fi
rm -f "$A" "$B" "$C"

# ---------------------------------------------------------------- case 4
if want 4; then
echo "== 4. Two sparse $sparse_mb MiB files, 4 differing bytes, save mode: peak memory"
S1=$work/S1 S2=$work/S2
truncate -s "${sparse_mb}M" "$S1" "$S2"
last=$(( (sparse_mb << 20) - 1 ))
for off in 0 $((last / 4 + 7)) $((last / 4 * 3)) "$last"; do
  printf '\001' | dd of="$S2" bs=1 seek="$off" conv=notrunc status=none
done
peak_kb=0
c4_pelvaro() {
  /usr/bin/time -f %M -o "$work/.rss" setsid "$bin" --senza-fermate "$S1" "$S2" "$work/SCODE" </dev/null >/dev/null
  local rc=$? kb
  kb=$(tail -n 1 "$work/.rss")
  ((kb > peak_kb)) && peak_kb=$kb
  return $rc
}
# Into a file: with its output on /dev/null cmp stops at the first difference.
c4_cmp() { cmp -l "$S1" "$S2" >"$work/LIST"; }
warm "$S1" "$S2"
measure p4=c4_pelvaro:rm_code cmp4=c4_cmp:rm_list
row p4 'pelvaro --senza-fermate S1 S2 CODE'
row cmp4 'cmp -l S1 S2 > LIST  (reference, no target)'
ok4=1
all_zero p4 || ok4=0
[[ $(stat -c %s "$work/SCODE" 2>/dev/null || echo 0) == 361 ]] || { ok4=0; note 'code file is not one block'; }
word=PASS
if [[ $ok4 != 1 ]] || ((peak_kb > 32 * 1024)); then word=FAIL; missed=1; fi
printf '  %-46s %6d KiB    target <= 32768 KiB %s\n' 'peak resident memory (max of runs)' "$peak_kb" "$word"
rm -f "$S1" "$S2" "$work/SCODE" "$work/LIST"
echo

fi
# ---------------------------------------------------------------- case 5
# Directory mode asks the print-mode question first (two names): Enter.
cw=$work/cw
fresh_cwd() { rm -rf "$cw"; mkdir "$cw"; }
dirmode() { (cd "$cw" && printf '\r' | setsid "${3:-$bin}" "$1" "$2" >"$work/outdir"); }
count_codes() { find "$cw" -maxdepth 1 -name '*.ccc' | wc -l; }

make_dirs() {  # DIR1 DIR2 COUNT KIB: COUNT equal random files in both
  mkdir -p "$1" "$2"
  "$py" - "$@" <<'EOF'
import os, sys
d1, d2, count, kib = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
for i in range(count):
    data = os.urandom(kib << 10)
    for d in (d1, d2):
        with open(os.path.join(d, f"f{i:05d}.bin"), "wb") as f:
            f.write(data)
EOF
}

if want 5; then
echo "== 5a. Directory mode: 10,000 equal files of 4 KiB"
D1=$work/D1 D2=$work/D2
make_dirs "$D1" "$D2" 10000 4
c5a_pelvaro() { dirmode "$D1" "$D2"; }
c5a_before() { dirmode "$D1" "$D2" "$before"; }
c5a_diff() { diff -rq "$D1" "$D2"; }
# What writing 10,000 one-block code files costs by itself.
c5a_floor() {
  (cd "$cw" && "$py" -S -c '
import os
block = b"\xff" * 360 + b"\xfe"
for i in range(10000):
    fd = os.open(f"f{i:05d}.ccc", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    os.write(fd, block)
    os.close(fd)')
}
warm "$D1"/* "$D2"/*
measure p5a=c5a_pelvaro:fresh_cwd diff5a=c5a_diff floor5a=c5a_floor:fresh_cwd ${before:+pb5a=c5a_before:fresh_cwd}
fresh_cwd
c5a_pelvaro || true
codes=$(count_codes)
row p5a "printf '\\r' | pelvaro D1 D2"
against_before p5a pb5a "printf '\\r' | pelvaro D1 D2"
row diff5a 'diff -rq D1 D2'
row floor5a 'create 10,000 code files (python, reference)'
ok5a=1
all_zero p5a || ok5a=0
[[ $codes == 10000 ]] || { ok5a=0; note "$codes code files written, 10000 expected"; }
explain_exit p5a "$work/outdir"
verdict 'pelvaro / diff -rq' p5a diff5a 1.0 "$ok5a"
rm -rf "$D1" "$D2" "$cw"
echo

echo "== 5b. Directory mode: 20 equal files of $big_mb MiB"
D3=$work/D3 D4=$work/D4
make_dirs "$D3" "$D4" 20 $((big_mb * 1024))
c5b_pelvaro() { dirmode "$D3" "$D4"; }
c5b_before() { dirmode "$D3" "$D4" "$before"; }
c5b_loop() {
  local f rc=0
  for f in "$D3"/*; do cmp "$f" "$D4/${f##*/}" || rc=1; done
  return $rc
}
warm "$D3"/* "$D4"/*
measure p5b=c5b_pelvaro:fresh_cwd loop5b=c5b_loop ${before:+pb5b=c5b_before:fresh_cwd}
fresh_cwd
c5b_pelvaro || true
codes=$(count_codes)
row p5b "printf '\\r' | pelvaro D3 D4"
against_before p5b pb5b "printf '\\r' | pelvaro D3 D4"
row loop5b 'for f in D3/*; do cmp "$f" D4/...; done'
ok5b=1
all_zero p5b || ok5b=0
[[ $codes == 20 ]] || { ok5b=0; note "$codes code files written, 20 expected"; }
explain_exit p5b "$work/outdir"
verdict 'pelvaro / cmp loop' p5b loop5b 0.6 "$ok5b"
rm -rf "$D3" "$D4" "$cw"
echo
fi

source "$here/cases_parallel.sh"

if ((missed)); then
  echo "Some targets were missed."
  [[ $strict == 1 ]] && exit 1
else
  echo "All targets met."
fi
exit 0
