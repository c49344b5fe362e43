#!/usr/bin/env bash
# Sets up what is missing and runs every test, stage by stage:
#   plain       a normal build and every test (ctest)
#   sanitizers  the same built with AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan        the unit tests built with ThreadSanitizer
#   valgrind    the unit tests, then the end-to-end tests with each run of the
#               programs, under valgrind
#   fuzzing     the code file reader fuzzed from real code files
#               (PELVARO_FUZZ_SECONDS, default 60)
#   package     configure and build without the test libraries, cmake
#               --install, the Debian package (dpkg-buildpackage from debian/),
#               lintian on it and its autopkgtest, run on this machine
# Everything a stage prints goes to build-logs/STAGE.log; when the stage
# fails, the log's last 60 lines are printed with its path. The output ends
# with a summary whose last line says whether everything passed, and so does
# the exit status. PELVARO_JOBS sets the number of parallel jobs (default:
# every processor). PELVARO_STAGES runs only the stages it names, e.g.
# PELVARO_STAGES=package or "plain valgrind" (default: every stage); valgrind
# needs plain in the same run.
set -euo pipefail
radice="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
all_stages=(plain sanitizers tsan valgrind fuzzing package)
stages_wanted=" ${PELVARO_STAGES:-${all_stages[*]}} "
stages_wanted=${stages_wanted//,/ }
for s in $stages_wanted; do
  if [[ " ${all_stages[*]} " != *" $s "* ]]; then
    echo "PELVARO_STAGES: no stage '$s'; the stages are: ${all_stages[*]}" >&2
    exit 2
  fi
done
wanted() { [[ $stages_wanted == *" $1 "* ]]; }
"$radice/scripts/deps.sh" test
lavori="${PELVARO_JOBS:-$(nproc)}"
stage_logs="$radice/build-logs"
rm -rf "$stage_logs"
# shellcheck source=scripts/stages.sh
source "$radice/scripts/stages.sh"
set +e  # a stage that fails must not end the run: the others still count

compila() {  # directory, extra cmake arguments...
  local dir="$1"
  shift
  cmake -S "$radice" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" || { note "configure failed"; return 1; }
  cmake --build "$dir" -j"$lavori" || { note "the build failed"; return 1; }
}

# ctest in a build directory, counted from its JUnit report.
prova() {  # directory, name of the report, extra ctest arguments...
  local dir="$1" report="$stage_logs/$2.xml"
  shift 2
  local status=0
  ctest --test-dir "$dir" --output-on-failure -j"$lavori" --output-junit "$report" "$@" || status=$?
  record_ctest_junit "$report" || { note "no test report"; return 1; }
  return "$status"
}

plain_built=0
stage_plain() {
  compila "$radice/build-test" -DPELVARO_TESTS=ON || return 1
  plain_built=1
  prova "$radice/build-test" plain
}

stage_sanitizers() {
  compila "$radice/build-sanitize" -DPELVARO_TESTS=ON -DPELVARO_SANITIZE=ON || return 1
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    prova "$radice/build-sanitize" sanitizers
}

stage_tsan() {
  compila "$radice/build-tsan" -DPELVARO_TESTS=ON -DPELVARO_TSAN=ON || return 1
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 prova "$radice/build-tsan" tsan -L unit
}

# A report from valgrind fails the run (status 99) even when every test passed.
stage_valgrind() {
  local valgrind status=0
  valgrind="$(command -v valgrind) -q --error-exitcode=99 --leak-check=full"
  $valgrind "$radice/build-test/tests/unit_tests" --gtest_brief=1 \
    --gtest_output="xml:$stage_logs/valgrind-unit.xml" || status=$?
  record_gtest_xml "$stage_logs/valgrind-unit.xml" || status=1
  local suite name
  for suite in vedi_tests applica/applica_tests; do  # where each is built, under tests/
    name="${suite##*/}"
    $valgrind "$radice/build-test/tests/$suite" --gtest_brief=1 \
      --gtest_output="xml:$stage_logs/valgrind-${name%_tests}.xml" || status=$?
    record_gtest_xml "$stage_logs/valgrind-${name%_tests}.xml" || status=1
  done
  PELVARO_E2E_WRAPPER="$valgrind" "$radice/build-test/tests/e2e_tests" --gtest_brief=1 \
    --gtest_output="xml:$stage_logs/valgrind-e2e.xml" || status=$?
  record_gtest_xml "$stage_logs/valgrind-e2e.xml" || status=1
  ((status == 99)) && note "valgrind reported errors"
  return "$status"
}

stage_fuzzing() {
  local dir="$radice/build-fuzz"
  cmake -S "$radice" -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DPELVARO_FUZZ=ON -DPELVARO_TESTS=OFF || { note "configure failed"; return 1; }
  cmake --build "$dir" --target lettore_codice_fuzz -j"$lavori" || { note "the build failed"; return 1; }
  mkdir -p "$dir/corpus"
  local status=0
  "$dir/lettore_codice_fuzz" -max_total_time="${PELVARO_FUZZ_SECONDS:-60}" -print_final_stats=1 \
    "$dir/corpus" "$radice/tests/fuzz/corpus" || status=$?
  if ((status == 0)); then record 1 0 0; else record 0 1 0; fi
  note "$(grep -o 'Done [0-9]* runs in [0-9]* second' "$stage_logs/fuzzing.log" | tail -n1 | sed 's/^Done //; s/second/s/')"
  return "$status"
}

stage_package() {
  local status=0
  "$radice/scripts/check_package.sh" "$radice/build-package" >"$stage_logs/package.tap" 2>&1 || status=$?
  cat "$stage_logs/package.tap"
  record_tap "$stage_logs/package.tap"
  # Repeated last, where the end of the log that a failure prints shows them.
  if grep -q '^not ok ' "$stage_logs/package.tap"; then
    echo "Checks that failed:"
    grep '^not ok ' "$stage_logs/package.tap"
  fi
  return "$status"
}

echo "Stages (logs in $stage_logs):"
wanted plain && stage plain stage_plain
wanted sanitizers && stage sanitizers stage_sanitizers
wanted tsan && stage tsan stage_tsan
# The fuzzer and valgrind each keep about one processor busy: side by side.
wanted fuzzing && stage_start fuzzing stage_fuzzing
if wanted valgrind; then
  if ((plain_built)); then
    stage valgrind stage_valgrind
  else
    stage_not_run valgrind "needs the plain build"
  fi
fi
wanted fuzzing && stage_wait fuzzing
wanted package && stage package stage_package
summary
