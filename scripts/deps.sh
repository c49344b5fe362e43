#!/usr/bin/env bash
# Installs, with apt-get, what a fresh Debian machine lacks:
#   scripts/deps.sh build   what building the programs needs (the default)
#   scripts/deps.sh test    that, and what the tests and the package need
# Does nothing when everything is there.
set -euo pipefail

pacchetti=(g++ cmake make pkg-config libncurses-dev)
case "${1:-build}" in
  build) ;;
  # mount: the full-disk tests mount a tmpfs of their own (unshare and setpriv
  # come with util-linux, which every Debian system has). file: what the
  # package's build uses to tell the programs from other files.
  test) pacchetti+=(libgtest-dev libvterm-dev valgrind clang libclang-rt-14-dev dpkg-dev mount file) ;;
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
