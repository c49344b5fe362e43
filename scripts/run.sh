#!/usr/bin/env bash
# Sets up what building needs, builds pelvaro and runs it on the given names:
#   scripts/run.sh FIRST SECOND [CODE]
# The tests and what they need are left to scripts/test.sh.
set -euo pipefail
radice="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$radice/scripts/deps.sh" build
cmake -S "$radice" -B "$radice/build" -DCMAKE_BUILD_TYPE=Release -DPELVARO_TESTS=OFF >/dev/null
cmake --build "$radice/build" -j"${PELVARO_JOBS:-$(nproc)}" >/dev/null
exec "$radice/build/pelvaro" "$@"
