#!/usr/bin/env bash
# Sets up what is missing and runs every test: once on a normal build, once
# on a build with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
radice="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$radice/scripts/deps.sh"
lavori="$(nproc)"

compila() {  # directory, extra cmake arguments...
  local dir="$1"
  shift
  cmake -S "$radice" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$lavori"
}

compila "$radice/build-test"
ctest --test-dir "$radice/build-test" --output-on-failure -j"$lavori"

compila "$radice/build-sanitize" -DPELVARO_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$radice/build-sanitize" --output-on-failure -j"$lavori"

# Once more under valgrind: the in-process suites, then the end-to-end suite
# with every run of the program under valgrind (a report fails the run).
valgrind -q --error-exitcode=99 --leak-check=full "$radice/build-test/tests/unit_tests" --gtest_brief=1
valgrind -q --error-exitcode=99 --leak-check=full "$radice/build-test/tests/vedi_tests" --gtest_brief=1
PELVARO_E2E_WRAPPER="$(command -v valgrind) -q --error-exitcode=99 --leak-check=full" \
  "$radice/build-test/tests/e2e_tests" --gtest_brief=1

# The code file reader, fuzzed for a bounded time from real code files.
cmake -S "$radice" -B "$radice/build-fuzz" -DCMAKE_CXX_COMPILER=clang++ -DPELVARO_FUZZ=ON -DPELVARO_TESTS=OFF >/dev/null
cmake --build "$radice/build-fuzz" --target lettore_codice_fuzz -j"$lavori"
mkdir -p "$radice/build-fuzz/corpus"
"$radice/build-fuzz/lettore_codice_fuzz" -max_total_time="${PELVARO_FUZZ_SECONDS:-60}" -print_final_stats=1 \
  "$radice/build-fuzz/corpus" "$radice/tests/fuzz/corpus"
