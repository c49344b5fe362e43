# Cases 6-11 of bench/run.sh, sourced by it (its helpers and variables are
# in scope): the parallel reading, holes and directory mode at their floor,
# each against a probe built here that does the same work with as many
# threads as pelvaro may use.

threads=$(nproc)
probe_pair=$work/probe_pair probe_dir=$work/probe_dir
if want 6 || want 8 || want 10 || want 12; then
  for p in pair dir; do
    g++ -O2 -std=c++20 -pthread "$here/probe_$p.cpp" -o "$work/probe_$p" ||
      { echo "run.sh: cannot build bench/probe_$p.cpp" >&2; exit 2; }
  done
fi

peak_rss=0
# rss_once CMD...: runs it once, untimed, and keeps the largest resident set seen.
rss_once() {
  /usr/bin/time -f %M -o "$work/.rss" "$@" >/dev/null 2>&1 </dev/null || true
  local kb
  kb=$(tail -n 1 "$work/.rss")
  ((kb > peak_rss)) && peak_rss=$kb
  note "peak resident set $kb KiB"
}

# sparse_file PATH SIZE_MIB DATA_MIB: DATA_MIB of random data in 64 equal
# pieces spread evenly, holes elsewhere; the same seed gives the same file.
sparse_file() {
  "$py" - "$@" <<'PYEOF'
import random, sys
path, size, data = sys.argv[1], int(sys.argv[2]) << 20, int(sys.argv[3]) << 20
piece = data // 64
rng = random.Random(7)
with open(path, "wb") as f:
    f.truncate(size)
    for i in range(64):
        f.seek(i * (size // 64))
        f.write(rng.randbytes(piece))
PYEOF
}

# ---------------------------------------------------------------- case 6
equal_case() {  # MIB [TARGET against the probe]
  local mb=$1 target=${2:-1.3}
  echo "== 6. Two equal $mb MiB files, print mode without question, $threads threads"
  E1=$work/E1 E2=$work/E2
  random_file "$E1" "$mb"
  cp "$E1" "$E2"
  c6_pelvaro() { setsid "$bin" "$E1" "$E2" X Y </dev/null >"$work/out6"; }
  c6_before() { setsid "$before" "$E1" "$E2" X Y </dev/null >"$work/out6b"; }
  c6_cat() { cat "$E1" "$E2" >/dev/null; }
  c6_probe() { "$probe_pair" "$threads" "$E1" "$E2" >/dev/null; }
  c6_probe1() { "$probe_pair" 1 "$E1" "$E2" >/dev/null; }
  warm "$E1" "$E2"
  measure p6=c6_pelvaro cat6=c6_cat probe6=c6_probe probe6one=c6_probe1 ${before:+pb6=c6_before}
  row p6 'pelvaro E1 E2 X Y'
  against_before p6 pb6 'pelvaro E1 E2 X Y'
  row cat6 'cat E1 E2 > /dev/null'
  row probe6 "probe_pair $threads E1 E2"
  row probe6one 'probe_pair 1 E1 E2  (reference)'
  local ok=1
  all_zero p6 || ok=0
  explain_exit p6 "$work/out6"
  grep -q 'File uguali' "$work/out6" || { ok=0; note 'pelvaro did not report the files equal'; }
  rss_once setsid "$bin" "$E1" "$E2" X Y
  verdict "pelvaro / cat ($mb MiB)" p6 cat6 0.3 "$ok"
  verdict "pelvaro / probe ($mb MiB)" p6 probe6 "$target" "$ok"
  rm -f "$E1" "$E2"
  echo
}
if want 6; then
  equal_case 2048
  # A small pair, where starting the readers must not cost more than they gain.
  equal_case 64 1.1
  ((large)) && equal_case 8192
fi

# ---------------------------------------------------------------- case 7
dense_case() {  # PERIOD PER LABEL
  echo "== 7. 512 MiB files, $3 of the bytes differing, save mode"
  F1=$work/F1 F2=$work/F2
  random_file "$F1" 512
  local n
  n=$(perturb "$F1" "$F2" "$1" "$2")
  c7_pelvaro() { setsid "$bin" --senza-fermate "$F1" "$F2" "$work/CODE7" </dev/null >"$work/out7"; }
  c7_cmp() { cmp -l "$F1" "$F2" >"$work/LIST7"; }
  c7_before() { setsid "$before" --senza-fermate "$F1" "$F2" "$work/CODE7B" </dev/null >/dev/null; }
  rm_code7() { rm -f "$work/CODE7"; }
  rm_code7b() { rm -f "$work/CODE7B"; }
  rm_list7() { rm -f "$work/LIST7"; }
  warm "$F1" "$F2"
  measure p7=c7_pelvaro:rm_code7 cmp7=c7_cmp:rm_list7 ${before:+pb7=c7_before:rm_code7b}
  row p7 "pelvaro --senza-fermate F1 F2 CODE  ($n differences)"
  row cmp7 'cmp -l F1 F2 > LIST'
  against_before p7 pb7 'pelvaro --senza-fermate F1 F2 CODE'
  local ok=1 got want
  all_zero p7 || ok=0
  explain_exit p7 "$work/out7"
  want=$(expected_code_size "$n")
  got=$(stat -c %s "$work/CODE7" 2>/dev/null || echo 0)
  [[ $got == "$want" ]] || { ok=0; note "code file holds $got bytes, $want expected; $(grep -a 'Differenze:' "$work/out7" | tr -s ' ')"; }
  # Both builds must write the same code, byte for byte.
  if [[ -n $before ]] && ! cmp -s "$work/CODE7" "$work/CODE7B"; then ok=0; note 'the code file differs from the one of the build before'; fi
  rm -f "$work/CODE7B"
  rm -f "$work/CODE7"
  rss_once sh -c "setsid '$bin' --senza-fermate '$F1' '$F2' '$work/CODE7' </dev/null"
  verdict "pelvaro / cmp -l ($3)" p7 cmp7 0.15 "$ok"
  rm -f "$F1" "$F2" "$work/CODE7" "$work/LIST7"
  echo
}
if want 7; then
  dense_case 6400 64 1%
  ((large)) && dense_case 6400 3200 50%
fi

# ---------------------------------------------------------------- case 8
if want 8; then
  echo "== 8. A 64 GiB sparse pair with 1 GiB of data at the same places, against a dense 1 GiB pair"
  S1=$work/S1 S2=$work/S2 G1=$work/G1 G2=$work/G2
  sparse_file "$S1" 65536 1024
  cp --sparse=always "$S1" "$S2"
  random_file "$G1" 1024
  cp "$G1" "$G2"
  c8_sparse() { setsid "$bin" "$S1" "$S2" X Y </dev/null >"$work/out8"; }
  c8_dense() { setsid "$bin" "$G1" "$G2" X Y </dev/null >"$work/out8d"; }
  warm "$G1" "$G2"
  "$probe_pair" "$threads" "$S1" "$S2" >/dev/null  # the data of the sparse pair into the cache
  # The same on one core: the holes are passed over there too.
  c8_sparse1() { taskset -c 0 setsid "$bin" "$S1" "$S2" X Y </dev/null >"$work/out8_1"; }
  c8_dense1() { taskset -c 0 setsid "$bin" "$G1" "$G2" X Y </dev/null >"$work/out8d_1"; }
  measure p8=c8_sparse p8d=c8_dense p8_1=c8_sparse1 p8d_1=c8_dense1
  row p8 'pelvaro S1 S2 X Y  (64 GiB, 1 GiB data)'
  row p8d 'pelvaro G1 G2 X Y  (1 GiB dense)'
  row p8_1 'taskset -c 0 pelvaro S1 S2 X Y'
  row p8d_1 'taskset -c 0 pelvaro G1 G2 X Y'
  ok8=1
  all_zero p8 || ok8=0
  grep -q 'File uguali' "$work/out8" || { ok8=0; note 'pelvaro did not report the sparse pair equal'; }
  note "on disk: $(du -k "$S1" | cut -f1) KiB each of the sparse pair"
  rss_once setsid "$bin" "$S1" "$S2" X Y
  verdict 'sparse 64 GiB / dense 1 GiB' p8 p8d 1.5 "$ok8"
  grep -q 'File uguali' "$work/out8_1" || { ok8=0; note 'pelvaro on one core did not report the sparse pair equal'; }
  verdict 'one core: sparse 64 GiB / dense 1 GiB' p8_1 p8d_1 2.0 "$ok8"
  rm -f "$S1" "$S2" "$G1" "$G2"
  echo
fi

# ---------------------------------------------------------------- case 9
if want 9; then
  one_mb=${BENCH_ONESIDED_MB:-$(((large)) && echo 65536 || echo 4096)}
  echo "== 9. A $one_mb MiB pair where only one file is sparse (1/64 data), against reading the dense one"
  H1=$work/H1 H2=$work/H2
  sparse_file "$H1" "$one_mb" $((one_mb / 64))
  cp --sparse=never "$H1" "$H2"
  c9_pelvaro() { setsid "$bin" "$H1" "$H2" X Y </dev/null >"$work/out9"; }
  c9_cat() { cat "$H2" >/dev/null; }
  warm "$H1" "$H2"
  measure p9=c9_pelvaro cat9=c9_cat
  row p9 'pelvaro H1 H2 X Y  (H1 sparse, H2 dense)'
  row cat9 'cat H2 > /dev/null'
  ok9=1
  all_zero p9 || ok9=0
  grep -q 'File uguali' "$work/out9" || { ok9=0; note 'pelvaro did not report the pair equal'; }
  rss_once setsid "$bin" "$H1" "$H2" X Y
  verdict 'one-sided sparse / cat of the dense file' p9 cat9 1.1 "$ok9"
  rm -f "$H1" "$H2"
  echo
fi

# ---------------------------------------------------------------- case 10
dir_case() {  # COUNT KIB
  echo "== 10. Directory mode: $1 equal files of $2 KiB, against a probe with $threads threads"
  local d1=$work/DA d2=$work/DB codes ok=1
  make_dirs "$d1" "$d2" "$1" "$2"
  c10_pelvaro() { dirmode "$d1" "$d2"; }
  c10_before() { dirmode "$d1" "$d2" "$before"; }
  c10_probe() { (cd "$cw" && "$probe_dir" "$threads" "$d1" "$d2"); }
  c10_probe1() { (cd "$cw" && "$probe_dir" 1 "$d1" "$d2"); }
  warm "$d1"/* "$d2"/*
  measure p10=c10_pelvaro:fresh_cwd probe10=c10_probe:fresh_cwd probe10one=c10_probe1:fresh_cwd \
    ${before:+pb10=c10_before:fresh_cwd}
  fresh_cwd
  c10_pelvaro || true
  codes=$(count_codes)
  row p10 "printf '\\r' | pelvaro DA DB"
  against_before p10 pb10 "printf '\\r' | pelvaro DA DB"
  row probe10 "probe_dir $threads DA DB"
  row probe10one 'probe_dir 1 DA DB  (reference)'
  all_zero p10 || ok=0
  all_zero probe10 || { ok=0; note 'the probe failed'; }
  [[ $codes == "$1" ]] || { ok=0; note "$codes code files written, $1 expected"; }
  explain_exit p10 "$work/outdir"
  verdict "pelvaro / probe ($1 x $2 KiB)" p10 probe10 1.2 "$ok"
  rm -rf "$d1" "$d2" "$cw"
  echo
}
if want 10; then
  dir_case 10000 4
  ((large)) && dir_case 100000 1
fi

# ---------------------------------------------------------------- case 11
if want 11; then
  echo "== 11. Case 6 (2 GiB) inside a pseudo-terminal"
  E1=$work/E1 E2=$work/E2
  random_file "$E1" 2048
  cp "$E1" "$E2"
  c11_pty() {
    TERM=xterm "$py" -S "$here/pty_run.py" --time-file "$work/.wall" --count-file "$work/pty_bytes" \
      "$bin" "$E1" "$E2" X Y
  }
  c11_plain() { setsid "$bin" "$E1" "$E2" X Y </dev/null >/dev/null; }
  warm "$E1" "$E2"
  measure p11=c11_pty p11plain=c11_plain
  row p11 'pelvaro E1 E2 X Y  (in a pty)'
  row p11plain 'pelvaro E1 E2 X Y  (no terminal)'
  ok11=1
  all_zero p11 || ok11=0
  note "it wrote $(<"$work/pty_bytes") bytes to the terminal"
  verdict 'pty / no terminal (2 GiB)' p11 p11plain 1.05 "$ok11"
  rm -f "$E1" "$E2"
  echo
fi

# ---------------------------------------------------------------- case 12
# The pair on the disk, not in the page cache: each run starts with both
# files written out and dropped from the cache (POSIX_FADV_DONTNEED, which
# needs no privilege). On a virtual disk the host may still cache them.
if want 12; then
  cold_mb=${BENCH_COLD_MB:-2048}
  echo "== 12. Two equal $cold_mb MiB files, cold cache"
  E1=$work/E1 E2=$work/E2
  random_file "$E1" "$cold_mb"
  cp "$E1" "$E2"
  evict() {
    "$py" -S - "$E1" "$E2" <<'PYEOF'
import os, sys
for name in sys.argv[1:]:
    fd = os.open(name, os.O_RDONLY)
    os.fsync(fd)
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    os.close(fd)
PYEOF
  }
  c12_pelvaro() { setsid "$bin" "$E1" "$E2" X Y </dev/null >"$work/out12"; }
  c12_cat() { cat "$E1" "$E2" >/dev/null; }
  c12_cmp() { cmp "$E1" "$E2"; }
  c12_probe() { "$probe_pair" 8 "$E1" "$E2" >/dev/null; }
  measure p12=c12_pelvaro:evict cat12=c12_cat:evict cmp12=c12_cmp:evict probe12=c12_probe:evict
  row p12 'pelvaro E1 E2 X Y  (cold)'
  row cat12 'cat E1 E2 > /dev/null  (cold)'
  row cmp12 'cmp E1 E2  (cold)'
  row probe12 'probe_pair 8 E1 E2  (cold)'
  ok12=1
  all_zero p12 || ok12=0
  grep -q 'File uguali' "$work/out12" || { ok12=0; note 'pelvaro did not report the files equal'; }
  verdict "pelvaro / cat, cold ($cold_mb MiB)" p12 cat12 1.1 "$ok12"
  rm -f "$E1" "$E2"
  echo
fi

if want 6 || want 7 || want 8 || want 9; then
  word=PASS
  ((peak_rss > 64 * 1024)) && { word=FAIL; missed=1; }
  printf '  %-46s %6d KiB    target <= 65536 KiB %s\n' 'peak resident memory, cases 6-9' "$peak_rss" "$word"
  echo
fi
