#!/usr/bin/env bash
# Installs, with apt-get, whatever a fresh Debian machine lacks to build and
# test pelvaro. Does nothing when everything is there.
set -euo pipefail

pacchetti=(g++ cmake make pkg-config libncurses-dev libgtest-dev libvterm-dev valgrind clang libclang-rt-14-dev)
mancanti=()
for p in "${pacchetti[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || mancanti+=("$p")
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
