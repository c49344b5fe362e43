#!/usr/bin/env bash
# Installs, with apt-get, what a fresh Debian machine lacks:
#   scripts/deps.sh build   what building the programs needs (the default)
#   scripts/deps.sh test    that, and what the tests and the package need
# Does nothing when everything is there.
set -euo pipefail

radice="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The Build-Depends of debian/control, names alone: the one list of what
# building needs. debhelper-compat stands for debhelper, which only the
# package's build uses.
build_depends() {
  awk '/^Build-Depends:/ {sub(/^Build-Depends:/, ""); on = 1; print; next} on && /^[ \t]/ {print; next} {on = 0}' \
    "$radice/debian/control" | tr ',' '\n' | sed 's/|.*//; s/([^)]*)//g; s/\[[^]]*\]//g; s/<[^>]*>//g' |
    tr -d ' \t' | grep -v -e '^$' -e '^debhelper-compat$'
}

# g++ and make: what Debian's builds take for granted (build-essential).
mapfile -t pacchetti < <(printf '%s\n' g++ make; build_depends)
case "${1:-build}" in
  build) ;;
  # mount: the full-disk tests mount a tmpfs of their own (unshare and setpriv
  # come with util-linux, which every Debian system has). The package stage:
  # dpkg-buildpackage with debhelper (which needs build-essential, and file to
  # tell the programs from other files), lintian and autopkgtest. man-db: the
  # manual pages' test renders them with man and reads them with lexgrog.
  test)
    pacchetti+=(libgtest-dev libvterm-dev valgrind clang libclang-rt-14-dev mount
      build-essential dpkg-dev debhelper file lintian autopkgtest man-db)
    ;;
  *)
    echo "Uso: scripts/deps.sh [build|test]" >&2
    exit 2
    ;;
esac

mancanti=()
for p in "${pacchetti[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || mancanti+=("$p")
done
[ ${#mancanti[@]} -eq 0 ] && exit 0

echo "Installing: ${mancanti[*]}" >&2
if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
else
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${mancanti[@]}"
