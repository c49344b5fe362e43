#!/usr/bin/env bash
# Packaging checks of the test command, one "ok - ..." or "not ok - ..." line
# each:
#   scripts/check_package.sh BUILD_DIR SCRATCH_DIR
# BUILD_DIR is a finished build; SCRATCH_DIR is emptied and used for builds
# without the test libraries, the package and what it installs. Every
# program is one with a manual page in man/. Status 1 when a check fails.
set -uo pipefail
radice="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build=$(cd "$1" && pwd)
scratch=$2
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

programs=()
for page in "$radice"/man/*.1; do programs+=("$(basename "$page" .1)"); done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
echo "# programs: ${programs[*]}; version $version"
check "the project has a version" test -n "$version"
check "CHANGELOG.md starts at this version" \
  test "$(grep -m1 '^## ' "$radice/CHANGELOG.md" | awk '{print $2}')" = "$version"

# --- Configure without the test libraries: the programs still build. -------
configure_without() {  # NAME, cmake arguments...; the output in $scratch/NAME.out
  local name=$1
  shift
  cmake -S "$radice" -B "$scratch/$name" -DCMAKE_BUILD_TYPE=Release "$@" >"$scratch/$name.out" 2>&1
}
tests_off_lines() { grep -c 'Tests off' "$scratch/$1.out"; }

if configure_without no-gtest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON; then
  ok "configure succeeds without GoogleTest"
  same "$(grep 'Tests off' "$scratch/no-gtest.out")" \
    "-- Tests off: GoogleTest (libgtest-dev) not found; scripts/test.sh installs what they need" \
    "... and says in one line that the tests are off and why"
  if cmake --build "$scratch/no-gtest" -j"$lavori" >"$scratch/no-gtest-build.out" 2>&1; then
    ok "the programs build without GoogleTest"
    for p in "${programs[@]}"; do
      same "$("$scratch/no-gtest/$p" --version 2>&1)" "$p $version" "... and $p runs"
    done
  else
    not_ok "the programs build without GoogleTest"
    sed 's/^/#   /' "$scratch/no-gtest-build.out" | tail -n 40
  fi
else
  not_ok "configure succeeds without GoogleTest"
  sed 's/^/#   /' "$scratch/no-gtest.out"
fi

if configure_without no-vterm -DCMAKE_DISABLE_FIND_PACKAGE_Libvterm=ON; then
  ok "configure succeeds without libvterm"
  same "$(grep 'Tests off' "$scratch/no-vterm.out")" \
    "-- Tests off: libvterm (libvterm-dev) not found; scripts/test.sh installs what they need" \
    "... and says in one line that the tests are off and why"
else
  not_ok "configure succeeds without libvterm"
  sed 's/^/#   /' "$scratch/no-vterm.out"
fi

configure_without tests-off -DPELVARO_TESTS=OFF
same "$(tests_off_lines tests-off)" 1 "PELVARO_TESTS=OFF says so in one line"

if configure_without required -DPELVARO_TESTS=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON; then
  not_ok "PELVARO_TESTS=ON fails without GoogleTest"
else
  check "PELVARO_TESTS=ON fails without GoogleTest, naming it" grep -q 'needs GoogleTest (libgtest-dev)' "$scratch/required.out"
fi
if configure_without bad-maintainer -DPELVARO_TESTS=OFF -DPELVARO_MAINTAINER=nobody; then
  not_ok "a maintainer without an address is refused at configure"
else
  check "a maintainer without an address is refused at configure" grep -q 'PELVARO_MAINTAINER must read' \
    "$scratch/bad-maintainer.out"
fi
configure_without with-tests
same "$(tests_off_lines with-tests)" 0 "with the test libraries there, the tests are on"

# --- cmake --install --strip -------------------------------------------------
if cmake --install "$build" --prefix "$scratch/prefix" --strip >"$scratch/install.out" 2>&1; then
  ok "cmake --install --strip"
  for p in "${programs[@]}"; do
    check "... installs $p, stripped" bash -c "test -x '$scratch/prefix/bin/$p' && ! readelf -S '$scratch/prefix/bin/$p' | grep -q -e '\.symtab' -e '\.debug_'"
  done
else
  not_ok "cmake --install --strip"
  sed 's/^/#   /' "$scratch/install.out"
fi

# --- The Debian package ------------------------------------------------------
rm -f "$build"/pelvaro_*.deb
if ! (cd "$build" && cpack -G DEB) >"$scratch/cpack.out" 2>&1; then
  not_ok "cpack -G DEB"
  sed 's/^/#   /' "$scratch/cpack.out"
  exit 1
fi
arch=$(dpkg --print-architecture)
deb="$build/pelvaro_${version}_${arch}.deb"
check "cpack -G DEB makes $(basename "$deb")" test -f "$deb"
[[ -f $deb ]] || exit 1

field() { dpkg-deb -f "$deb" "$1"; }
same "$(field Package) $(field Version) $(field Architecture) $(field Section) $(field Priority)" \
  "pelvaro $version $arch utils optional" "its control fields"
check "it has a maintainer" test -n "$(field Maintainer)"
check "it has a description" test -n "$(field Description)"
depends=$(field Depends | sed 's/ *([^)]*)//g' | tr ',' '\n' | tr -d ' ')
for lib in libc6 libstdc++6 libtinfo6; do
  check "it depends on $lib" grep -qxF "$lib" <<<"$depends"
done

# Its contents, owner, mode and path, directories apart.
expected=(
  "root/root -rw-r--r-- ./usr/share/doc/pelvaro/changelog.gz"
  "root/root -rw-r--r-- ./usr/share/doc/pelvaro/copyright"
)
for p in "${programs[@]}"; do
  expected+=("root/root -rwxr-xr-x ./usr/bin/$p"
    "root/root -rw-r--r-- ./usr/share/man/man1/$p.1.gz"
    "root/root -rw-r--r-- ./usr/share/bash-completion/completions/$p")
done
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $2, $1, $6}' | LC_ALL=C sort)
same "$contents" "$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)" "dpkg-deb -c: programs, manual pages, completion, copyright, changelog"
check "every directory is root's, mode 755" \
  test -z "$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root")')"

root="$scratch/root"
if dpkg -x "$deb" "$root"; then
  ok "dpkg -x into a scratch root"
else
  not_ok "dpkg -x into a scratch root"
fi
for p in "${programs[@]}"; do
  same "$("$root/usr/bin/$p" --version 2>&1)" "$p $version" "$p --version from the scratch root"
  check "$p is stripped" bash -c "! readelf -S '$root/usr/bin/$p' | grep -q -e '\.symtab' -e '\.debug_'"
  page="$root/usr/share/man/man1/$p.1.gz"
  same "$(gzip -dc "$page" | grep -m1 '^\.TH' | grep -o '"pelvaro [^"]*"')" "\"pelvaro $version\"" \
    "the manual page of $p carries the version"
  check "... and no placeholder left" bash -c "! gzip -dc '$page' | grep -q '@[A-Z_]*@'"
  check "the completion of $p is the one in dist/" cmp -s "$root/usr/share/bash-completion/completions/$p" \
    "$radice/dist/bash-completion/pelvaro"
done
completes() {  # the completion test on FILE, its lines as comments
  bash "$radice/tests/dist/bash_completion_test.sh" "$1" 2>&1 | sed 's/^/#   /'
  return "${PIPESTATUS[0]}"
}
check "the completion from the package completes" completes "$root/usr/share/bash-completion/completions/pelvaro"
check "copyright is the licence" cmp -s "$root/usr/share/doc/pelvaro/copyright" "$radice/LICENSE"
gzip -dc "$root/usr/share/doc/pelvaro/changelog.gz" >"$scratch/changelog"
same "$(dpkg-parsechangelog -l "$scratch/changelog" -S Version 2>&1)" "$version" \
  "changelog.gz is a Debian changelog that starts at this version"
same "$(grep -c '^pelvaro (' "$scratch/changelog")" "$(grep -c '^## ' "$radice/CHANGELOG.md")" \
  "... with an entry for each version of CHANGELOG.md"
# lintian is large for a machine that only builds: used where it is there.
if command -v lintian >/dev/null; then
  if lintian --fail-on error,warning "$deb" >"$scratch/lintian.out" 2>&1; then
    ok "lintian finds no error and no warning"
  else
    not_ok "lintian finds no error and no warning"
    sed 's/^/#   /' "$scratch/lintian.out"
  fi
else
  ok "lintian # SKIP not installed"
fi

((falliti == 0))
