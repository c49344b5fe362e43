#!/usr/bin/env bash
# Sets up what is missing, builds pelvaro and runs it on the given names:
#   scripts/run.sh FIRST SECOND [CODE]
set -euo pipefail
radice="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$radice/scripts/deps.sh"
cmake -S "$radice" -B "$radice/build" -DCMAKE_BUILD_TYPE=Release -DPELVARO_TESTS=OFF >/dev/null
cmake --build "$radice/build" -j"$(nproc)" >/dev/null
exec "$radice/build/pelvaro" "$@"
