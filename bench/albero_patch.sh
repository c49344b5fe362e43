#!/usr/bin/env bash
# A tree patch against rsync and diff, side by side in one run: a tree of
# many small files with 1 % of them changed (in place, grown, new, removed).
#
#   bench/albero_patch.sh [BUILD_DIR] [SCRATCH_DIR]
#
#   BENCH_RUNS=5           runs per command: the best and the median count
#   BENCH_TREE_FILES=10000 files of the second tree (in directories of 100)
#   BENCH_TREE_KB=4        size of each file
# Measured: the size of CODICI against the bytes that changed plus the new
# content; `pelvaro --albero -s D1 D2 CODICI` (and without CODICI, the list
# only) against `diff -rq D1 D2`; and
# `pelvaro-applica --albero CODICI T` against
# `rsync -a --delete --inplace --no-whole-file D1/ T/`, T a fresh copy of D2
# each run (the copy is not timed). Every command runs without a terminal
# (setsid), its output to a file. See bench/README.md.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build}
[[ $build == /* ]] || build=$PWD/$build
for b in pelvaro pelvaro-applica; do
  [[ -x $build/$b ]] || { echo "albero_patch.sh: no executable at $build/$b" >&2; exit 2; }
done
for tool in diff rsync setsid python3; do
  command -v "$tool" >/dev/null || { echo "albero_patch.sh: $tool is missing" >&2; exit 2; }
done
parent=${2:-${BENCH_DIR:-/tmp}}
work=$(mktemp -d "$parent/pelvaro-patch.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM HUP

python3 - "$build" "$work" "${BENCH_RUNS:-5}" "${BENCH_TREE_FILES:-10000}" "${BENCH_TREE_KB:-4}" <<'PY'
import os, shutil, statistics, subprocess, sys, time

build, work, runs, files, kb = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
d1, d2 = os.path.join(work, "d1"), os.path.join(work, "d2")

def data(i, n):
    return bytes((i * 131 + j) % 251 for j in range(n))

def path(t, i):
    return os.path.join(t, "d%04d" % (i // 100), "f%06d.bin" % i)

# The second tree, then the first: of each 100 files, 40 % of the changed
# ones get 4 bytes changed in place, 20 % grow by 512 bytes (one byte of the
# common part changed too), 20 % are new and 20 % are gone.
size = kb * 1024
for i in range(files):
    os.makedirs(os.path.dirname(path(d2, i)), exist_ok=True)
    with open(path(d2, i), "wb") as f:
        f.write(data(i, size))
shutil.copytree(d2, d1, symlinks=True)
changed = max(5, files // 100)
step = files // changed
plain = 0      # bytes that differ in place
new = 0        # bytes of content the second tree does not have
counts = {"in place": 0, "grown": 0, "new": 0, "removed": 0}
for k in range(changed):
    i = k * step
    kind = ("in place", "in place", "grown", "new", "removed")[k % 5]
    counts[kind] += 1
    if kind == "in place":
        b = bytearray(data(i, size))
        for p in (10, 1000, 2000, size - 1):
            b[p] ^= 0xFF
        plain += 4
        open(path(d1, i), "wb").write(b)
    elif kind == "grown":
        b = bytearray(data(i, size))
        b[5] ^= 0xFF
        plain += 1
        b += data(i + 7, 512)
        new += 512
        open(path(d1, i), "wb").write(b)
    elif kind == "new":
        p = os.path.join(d1, "d%04d" % (i // 100), "nuovo%06d.bin" % i)
        open(p, "wb").write(data(i + 3, size))
        new += size
    else:
        os.unlink(path(d1, i))
subprocess.run("find %s -type f -exec cat {} + > /dev/null" % work, shell=True, check=True)

def timed(argv, before=None):
    """Best and median wall seconds of `runs` runs; `before` runs untimed first."""
    times = []
    for _ in range(runs):
        if before:
            before()
        with open(os.path.join(work, "out"), "wb") as out:
            t = time.perf_counter()
            r = subprocess.run(["setsid", "-w"] + argv, stdout=out, stderr=subprocess.DEVNULL)
            times.append(time.perf_counter() - t)
        if r.returncode not in (0, 1):
            sys.exit("%s: status %d" % (" ".join(argv), r.returncode))
    return min(times), statistics.median(times)

codici = os.path.join(work, "C")
target = os.path.join(work, "T")
def fresh_codes():
    shutil.rmtree(codici, ignore_errors=True)
def fresh_target():
    shutil.rmtree(target, ignore_errors=True)
    subprocess.run(["cp", "-a", d2, target], check=True)

lst = timed([os.path.join(build, "pelvaro"), "--albero", "-s", d1, d2])
pel = timed([os.path.join(build, "pelvaro"), "--albero", "-s", d1, d2, codici], fresh_codes)
dif = timed(["diff", "-rq", d1, d2])
app = timed([os.path.join(build, "pelvaro-applica"), "--albero", codici, target], fresh_target)
# The patched tree is the first one.
if subprocess.run(["diff", "-r", "--no-dereference", d1, target], stdout=subprocess.DEVNULL).returncode != 0:
    sys.exit("the patched tree is not the first one")
rsy = timed(["rsync", "-a", "--delete", "--inplace", "--no-whole-file", d1 + "/", target + "/"], fresh_target)

codes = 0
for dirpath, _, names in os.walk(codici):
    for n in names:
        codes += os.path.getsize(os.path.join(dirpath, n))
lines = sum(1 for _ in open(os.path.join(codici, "ELENCO")))
goal = 1.05 * (plain + new) + 12 * plain
print("tree: %d files of %d KiB, %d changed (%s)" %
      (files, kb, changed, ", ".join("%d %s" % (v, k) for k, v in counts.items())))
print("CODICI: %d bytes (%d lines of ELENCO); changed bytes %d + new content %d = %d; goal 1.05 x that + 12 a differing byte = %.0f" %
      (codes, lines, plain, new, plain + new, goal))
print("%-58s %9s %9s" % ("command", "best s", "median s"))
for name, (b, m) in (("pelvaro --albero -s D1 D2 (the list only)", lst),
                     ("pelvaro --albero -s D1 D2 CODICI", pel), ("diff -rq D1 D2", dif),
                     ("pelvaro-applica --albero CODICI T", app),
                     ("rsync -a --delete --inplace --no-whole-file D1/ T/", rsy)):
    print("%-58s %9.3f %9.3f" % (name, b, m))
print("ratios (best): pelvaro/diff %.2f, pelvaro-applica/rsync %.2f" % (pel[0] / dif[0], app[0] / rsy[0]))
PY
