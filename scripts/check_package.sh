#!/usr/bin/env bash
# The package stage of the test command, one "ok - ..." or "not ok - ..." line
# per check:
#   scripts/check_package.sh SCRATCH_DIR
# SCRATCH_DIR is emptied and used for: configure runs without the test
# libraries and a build with the tests off; what cmake --install puts in
# place; the Debian package, built from debian/ by dpkg-buildpackage in a copy
# of the tree, then checked by lintian and by its own autopkgtest (on this
# machine: it installs the package, and removes it again when it was not
# installed before). Every program is one with a manual page in man/ (English,
# the default) and one in man/it/ (Italian, installed under the it locale).
# Status 1 when a check fails.
set -uo pipefail
radice="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
scratch=$1
lavori="${PELVARO_JOBS:-$(nproc)}"
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)

falliti=0
ok() { echo "ok - $1"; }
not_ok() {
  echo "not ok - $1"
  falliti=$((falliti + 1))
}
# check DESCRIPTION COMMAND...: ok when the command succeeds.
check() {
  local what=$1
  shift
  if "$@"; then ok "$what"; else not_ok "$what"; fi
}
# same TEXT1 TEXT2 DESCRIPTION
same() {
  if [[ $1 == "$2" ]]; then
    ok "$3"
  else
    not_ok "$3"
    diff <(printf '%s\n' "$2") <(printf '%s\n' "$1") | sed 's/^/#   /'
  fi
}
# The end of a command's output, as comments.
show() { tail -n "${2:-40}" "$1" | sed 's/^/#   /'; }

programs=()
for page in "$radice"/man/*.1; do programs+=("$(basename "$page" .1)"); done
# Where the pages go under share/man: the default ones, then the Italian ones.
page_dirs=(man1 it/man1)

# --- Configure without the test libraries: the programs still build. -------
configure_without() {  # NAME, cmake arguments...; the output in $scratch/NAME.out
  local name=$1
  shift
  cmake -S "$radice" -B "$scratch/$name" -DCMAKE_BUILD_TYPE=Release "$@" >"$scratch/$name.out" 2>&1
}
tests_off_lines() { grep -c 'Tests off' "$scratch/$1.out"; }

version=""
if configure_without tests-off -DPELVARO_TESTS=OFF; then
  ok "configure with PELVARO_TESTS=OFF"
  same "$(tests_off_lines tests-off)" 1 "... says so in one line"
  check "... and looks for no test library" bash -c "! grep -qE '^(GTest_DIR|[A-Za-z_]*VTERM_)' '$scratch/tests-off/CMakeCache.txt'"
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$scratch/tests-off/CMakeCache.txt")
  if cmake --build "$scratch/tests-off" -j"$lavori" >"$scratch/tests-off-build.out" 2>&1; then
    ok "the programs build with the tests off"
    for p in "${programs[@]}"; do
      same "$("$scratch/tests-off/$p" --version 2>&1)" "$p $version" "... and $p runs"
    done
  else
    not_ok "the programs build with the tests off"
    show "$scratch/tests-off-build.out"
  fi
else
  not_ok "configure with PELVARO_TESTS=OFF"
  show "$scratch/tests-off.out"
fi
echo "# programs: ${programs[*]}; version $version"

if configure_without no-gtest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON; then
  ok "configure succeeds without GoogleTest"
  same "$(grep 'Tests off' "$scratch/no-gtest.out")" \
    "-- Tests off: GoogleTest (libgtest-dev) not found; scripts/test.sh installs what they need" \
    "... and says in one line that the tests are off and why"
else
  not_ok "configure succeeds without GoogleTest"
  show "$scratch/no-gtest.out"
fi
if configure_without no-vterm -DCMAKE_DISABLE_FIND_PACKAGE_Libvterm=ON; then
  ok "configure succeeds without libvterm"
  same "$(grep 'Tests off' "$scratch/no-vterm.out")" \
    "-- Tests off: libvterm (libvterm-dev) not found; scripts/test.sh installs what they need" \
    "... and says in one line that the tests are off and why"
else
  not_ok "configure succeeds without libvterm"
  show "$scratch/no-vterm.out"
fi
if configure_without required -DPELVARO_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON; then
  not_ok "PELVARO_TESTS=ON fails without GoogleTest"
else
  check "PELVARO_TESTS=ON fails without GoogleTest, naming it" grep -q 'needs GoogleTest (libgtest-dev)' "$scratch/required.out"
fi
configure_without with-tests
same "$(tests_off_lines with-tests)" 0 "with the test libraries there, the tests are on"

# --- One version: project(), CHANGELOG.md and debian/changelog -------------
check "the project has a version" test -n "$version"
# The released versions of CHANGELOG.md, newest first; "## Unreleased" is not one.
markdown_versions=$(sed -n 's/^## \([0-9][^ ]*\) .*/\1/p' "$radice/CHANGELOG.md")
debian_versions=$(dpkg-parsechangelog -l "$radice/debian/changelog" --all -S Version 2>&1)
same "$(head -n1 <<<"$markdown_versions")" "$version" "CHANGELOG.md's latest release is project()'s version"
same "$debian_versions" "$markdown_versions" "debian/changelog has an entry for each release of CHANGELOG.md, and no other"

# --- cmake --install --strip -------------------------------------------------
prefix=$scratch/prefix
if [[ -n $version ]] && cmake --install "$scratch/tests-off" --prefix "$prefix" --strip >"$scratch/install.out" 2>&1; then
  ok "cmake --install --strip"
  for p in "${programs[@]}"; do
    check "... installs $p, stripped" bash -c "test -x '$prefix/bin/$p' && ! readelf -S '$prefix/bin/$p' | grep -q -e '\.symtab' -e '\.debug_'"
    for dir in "${page_dirs[@]}"; do
      same "$(grep -m1 '^\.TH' "$prefix/share/man/$dir/$p.1" 2>&1 | grep -o '"pelvaro [^"]*"')" "\"pelvaro $version\"" \
        "... the manual page of $p in $dir, uncompressed, with the version"
      check "... and no placeholder left in it" bash -c "! grep -q '@[A-Z_]*@' '$prefix/share/man/$dir/$p.1'"
    done
    # man as a user runs it, in no Italian locale: the English page, and the
    # Italian one when asked for.
    same "$(env -u LANGUAGE -u LC_ALL LANG=C.UTF-8 MANPATH="$prefix/share/man" man -w "$p" 2>&1)" \
      "$prefix/share/man/man1/$p.1" "... man $p finds the English page"
    same "$(env -u LANGUAGE -u LC_ALL LANG=C.UTF-8 MANPATH="$prefix/share/man" man -L it -w "$p" 2>&1)" \
      "$prefix/share/man/it/man1/$p.1" "... man -L it $p finds the Italian page"
    check "... the completion of $p, the one in dist/" cmp -s "$prefix/share/bash-completion/completions/$p" \
      "$radice/dist/bash-completion/pelvaro"
  done
  check "... installs the English catalogue" test -s "$prefix/share/locale/en/LC_MESSAGES/pelvaro.mo"
else
  not_ok "cmake --install --strip"
  show "$scratch/install.out"
fi

# --- The Debian package: dpkg-buildpackage on a copy of the tree -----------
# The copy holds what git would (tracked files and new ones not ignored), or,
# outside a git work tree, everything but the builds.
source_dir=$scratch/deb/pelvaro-$version
mkdir -p "$source_dir"
if git -C "$radice" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$radice" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh | tar --null -T - -cf -) |
    tar -C "$source_dir" -xf -
else
  tar -C "$radice" --exclude='./build*' --exclude='./obj-*' -cf - . | tar -C "$source_dir" -xf -
fi
arch=$(dpkg --print-architecture)
deb=$scratch/deb/pelvaro_${version}_${arch}.deb
changes=$scratch/deb/pelvaro_${version}_${arch}.changes
if (cd "$source_dir" && DEB_BUILD_OPTIONS="parallel=$lavori" dpkg-buildpackage -us -uc -b) \
  >"$scratch/dpkg-buildpackage.out" 2>&1; then
  ok "dpkg-buildpackage -us -uc -b"
else
  not_ok "dpkg-buildpackage -us -uc -b"
  show "$scratch/dpkg-buildpackage.out" 60
  exit 1
fi
check "... makes $(basename "$deb")" test -f "$deb"
check "... and $(basename "$changes")" test -f "$changes"
[[ -f $deb && -f $changes ]] || exit 1

field() { dpkg-deb -f "$deb" "$1"; }
same "$(field Package) $(field Version) $(field Architecture) $(field Section) $(field Priority)" \
  "pelvaro $version $arch utils optional" "its control fields"
check "it has a maintainer" test -n "$(field Maintainer)"
# The description as debian/control holds it, every character kept.
control_description=$(awk '/^Package: pelvaro$/ {p = 1} p && /^Description:/ {d = 1; sub(/^Description: */, ""); print; next}
  d && /^ / {print; next} d {exit}' "$radice/debian/control")
same "$(field Description)" "$control_description" "its description is debian/control's, word for word"
check "... with each of its ';'" test "$(tr -cd ';' <<<"$(field Description)")" = "$(tr -cd ';' <<<"$control_description")"
# Depends from dpkg-shlibdeps: each library with the version the programs need.
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//')
for lib in libc6 libstdc++6 libtinfo6; do
  check "it depends on $lib, with a version from its shlibs" grep -qE "^${lib//+/\\+} \(>= [^)]+\)$" <<<"$depends"
done

# Its contents, owner, mode and path, directories apart.
expected=(
  "root/root -rw-r--r-- ./usr/share/doc/pelvaro/changelog.gz"
  "root/root -rw-r--r-- ./usr/share/doc/pelvaro/copyright"
  "root/root -rw-r--r-- ./usr/share/locale/en/LC_MESSAGES/pelvaro.mo"
)
for p in "${programs[@]}"; do
  expected+=("root/root -rwxr-xr-x ./usr/bin/$p"
    "root/root -rw-r--r-- ./usr/share/man/man1/$p.1.gz"
    "root/root -rw-r--r-- ./usr/share/man/it/man1/$p.1.gz"
    "root/root -rw-r--r-- ./usr/share/bash-completion/completions/$p")
done
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $2, $1, $6}' | LC_ALL=C sort)
same "$contents" "$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)" "dpkg-deb -c: programs, manual pages, completion, catalogue, copyright, changelog"
check "every directory is root's, mode 755" \
  test -z "$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")')"

root="$scratch/root"
check "dpkg -x into a scratch root" dpkg -x "$deb" "$root"
hardened() {  # a position-independent program, relocations read-only at start, checked stack and libc calls
  local elf symbols
  elf=$(readelf -hldW "$1") && symbols=$(readelf --dyn-syms -W "$1") || return 1
  grep -q 'Type: *DYN' <<<"$elf" && grep -q GNU_RELRO <<<"$elf" && grep -q BIND_NOW <<<"$elf" &&
    grep -q '__stack_chk_fail' <<<"$symbols" && grep -qE '__[a-z]+_chk' <<<"$symbols"
}
for p in "${programs[@]}"; do
  same "$("$root/usr/bin/$p" --version 2>&1)" "$p $version" "$p --version from the scratch root"
  check "$p is stripped" bash -c "! readelf -S '$root/usr/bin/$p' | grep -q -e '\.symtab' -e '\.debug_'"
  check "$p is hardened: PIE, RELRO, BIND_NOW, stack protector, fortified calls" hardened "$root/usr/bin/$p"
  for dir in "${page_dirs[@]}"; do
    page="$root/usr/share/man/$dir/$p.1.gz"
    same "$(gzip -dc "$page" | grep -m1 '^\.TH' | grep -o '"pelvaro [^"]*"')" "\"pelvaro $version\"" \
      "the manual page of $p in $dir carries the version"
    check "... and no placeholder left" bash -c "! gzip -dc '$page' | grep -q '@[A-Z_]*@'"
  done
  check "the completion of $p is the one in dist/" cmp -s "$root/usr/share/bash-completion/completions/$p" \
    "$radice/dist/bash-completion/pelvaro"
done
completes() {  # the completion test on FILE, its lines as comments
  bash "$radice/tests/dist/bash_completion_test.sh" "$1" 2>&1 | sed 's/^/#   /'
  return "${PIPESTATUS[0]}"
}
same "$(LANGUAGE=en LC_ALL=C PELVARO_LOCALEDIR="$root/usr/share/locale" "$root/usr/bin/pelvaro" --zz 2>&1)" \
  "pelvaro: unknown option '--zz'
Try 'pelvaro --help'." "the package's catalogue gives pelvaro's English"
check "the completion from the package completes" completes "$root/usr/share/bash-completion/completions/pelvaro"
check "copyright is debian/copyright" cmp -s "$root/usr/share/doc/pelvaro/copyright" "$radice/debian/copyright"
check "... which holds the licence's terms" \
  grep -qF "$(sed -n '/^Permission is hereby granted/p' "$radice/LICENSE")" "$root/usr/share/doc/pelvaro/copyright"
check "changelog.gz is debian/changelog" cmp -s <(gzip -dc "$root/usr/share/doc/pelvaro/changelog.gz") \
  "$radice/debian/changelog"

# --- lintian, then the package's own test ------------------------------------
if lintian --fail-on error,warning "$changes" >"$scratch/lintian.out" 2>&1; then
  ok "lintian finds no error and no warning in $(basename "$changes")"
else
  not_ok "lintian finds no error and no warning in $(basename "$changes")"
fi
grep -v '^running with root privileges' "$scratch/lintian.out" | sed 's/^/#   /'

# autopkgtest installs the package on this machine (no other testbed):
# taken away after, unless a pelvaro was installed already.
if [[ $(id -u) -eq 0 ]]; then as_root=(); else as_root=(sudo); fi
installed_before=$(dpkg-query -W -f '${Status}' pelvaro 2>/dev/null | grep -c 'install ok installed')
autopkgtest_status=0
"${as_root[@]}" autopkgtest --summary-file "$scratch/autopkgtest.summary" --output-dir "$scratch/autopkgtest" \
  "$deb" "$source_dir/" -- null >"$scratch/autopkgtest.out" 2>&1 </dev/null || autopkgtest_status=$?
if ((installed_before == 0)); then
  "${as_root[@]}" dpkg --purge pelvaro >>"$scratch/autopkgtest.out" 2>&1
fi
if ((autopkgtest_status == 0)); then
  ok "autopkgtest ... -- null"
else
  not_ok "autopkgtest ... -- null (status $autopkgtest_status)"
  show "$scratch/autopkgtest.out"
fi
# One line per test of debian/tests/control: NAME PASS, FAIL, SKIP...
if [[ -f $scratch/autopkgtest.summary ]]; then
  while read -r name result rest; do
    case $result in
      PASS) ok "autopkgtest $name" ;;
      SKIP) ok "autopkgtest $name # SKIP ${rest:-skipped}" ;;
      *) not_ok "autopkgtest $name: $result $rest" ;;
    esac
  done <"$scratch/autopkgtest.summary"
fi

((falliti == 0))
