#!/usr/bin/env bash
# The test command's stages and summary (scripts/stages.sh) with stages made
# up for the purpose: counts read from the reports of ctest, GoogleTest and
# the package checks, logs kept and only their ends printed on failure, and a
# last line that says whether everything passed.
set -u
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
stages=$here/../../scripts/stages.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

check() {  # DESCRIPTION CONDITION...
  local what=$1
  shift
  if ! "$@"; then
    echo "FAIL: $what"
    failures=$((failures + 1))
  fi
}
has_line() { grep -qxF -- "$1" <<<"$2"; }
has_text() { grep -qF -- "$1" <<<"$2"; }
lacks_text() { ! grep -qF -- "$1" <<<"$2"; }

cat >"$scratch/ctest.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)"
	tests="18"
	failures="1"
	disabled="0"
	skipped="1"
	hostname=""
	>
	<testcase name="A.B" classname="A.B" time="0.01" status="run">
	</testcase>
</testsuite>
XML
cat >"$scratch/gtest.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="5" failures="1" disabled="1" errors="0" time="0.1" name="AllTests">
  <testsuite name="S" tests="5" failures="1" disabled="1" skipped="1" errors="0">
    <testcase name="a" status="run" result="completed" classname="S" />
    <testcase name="b" status="run" result="completed" classname="S" />
    <testcase name="c" status="run" result="completed" classname="S"><failure message="x" /></testcase>
    <testcase name="d" status="run" result="skipped" classname="S"><skipped message="" /></testcase>
    <testcase name="DISABLED_e" status="notrun" result="suppressed" classname="S" />
  </testsuite>
</testsuites>
XML
printf 'ok - one\nok - two # SKIP not here\nnot ok - three\nok - four\n' >"$scratch/checks.tap"

# A run with every kind of stage, in a shell of its own.
mixed_run() {
  # shellcheck source=/dev/null
  stage_logs=$scratch/mixed
  source "$stages"
  good() { sleep 3; echo "detail of good"; record 5 0 1; }
  from_ctest() { record_ctest_junit "$scratch/ctest.xml"; return 8; }
  from_gtest() { record_gtest_xml "$scratch/gtest.xml"; }
  from_tap() { record_tap "$scratch/checks.tap"; }
  crashes() { echo "detail of the crash"; return 139; }
  aside() { echo "detail aside"; record 4 1 0; note "slept"; return 1; }
  stage_start aside aside
  stage good good
  stage ctest from_ctest
  stage gtest from_gtest
  stage checks from_tap
  stage crash crashes
  stage_wait aside
  stage_not_run package "needs the plain build"
  summary
}
out=$(mixed_run)
status=$?
last=$(tail -n1 <<<"$out")
check "a failed run ends with status 1" test "$status" -eq 1
check "the last line names what did not pass: [$last]" test "$last" = \
  "NOT everything passed: ctest FAILED, gtest FAILED, checks FAILED, crash FAILED, aside FAILED, package not run; 4 tests failed, 29 passed, 5 skipped."
summary_part=$(sed -n '/^Summary (logs in /,$p' <<<"$out")
check "the summary comes last, one line per stage" test "$(wc -l <<<"$summary_part")" -eq 9
check "a stage run beside the others comes back with its counts and note" \
  has_text "aside       FAILED      4 passed    1 failed    0 skipped" "$summary_part"
check "... and its note" has_text "   slept" "$summary_part"
check "... and its log" has_line "detail aside" "$out"
# Waited for after good's 3 s; a loaded machine may stretch its own instant.
check "... and the time it took, not the time until it was waited for" \
  grep -qE "^  aside .* skipped +[01]s   slept$" <<<"$summary_part"
check "counts of a stage that records them" has_text "good        passed      5 passed    0 failed    1 skipped" "$summary_part"
check "counts from ctest's JUnit file" has_text "ctest       FAILED     16 passed    1 failed    1 skipped" "$summary_part"
check "counts from GoogleTest's XML" has_text "gtest       FAILED      2 passed    1 failed    2 skipped" "$summary_part"
check "counts of ok / not ok lines" has_text "checks      FAILED      2 passed    1 failed    1 skipped" "$summary_part"
check "a stage that fails without counts says how it ended" has_text "ended with status 139" "$summary_part"
check "a stage that cannot run says why" has_text "needs the plain build" "$summary_part"
check "the log of a passed stage stays in its file" lacks_text "detail of good" "$out"
check "... which holds it" grep -qF "detail of good" "$scratch/mixed/good.log"
check "the log of a failed stage is printed" has_line "detail of the crash" "$out"
check "... with its name" has_text "---- $scratch/mixed/crash.log ----" "$out"

# Failed stages with long logs: only the end of each is printed, with its path.
long_logs_run() {
  # shellcheck source=/dev/null
  stage_logs=$scratch/long
  source "$stages"
  numbered() {  # PREFIX COUNT: that many numbered lines, then a failure
    local i
    for ((i = 1; i <= $2; i++)); do echo "$1 line $i"; done
    return 1
  }
  stage_start aside numbered aside 75
  stage long numbered long 100
  stage sixty numbered sixty 60
  stage_wait aside
  summary
}
out=$(long_logs_run)
check "a failed stage with a long log prints its last 60 lines" \
  test "$(grep -c '^long line ' <<<"$out")" -eq 60
check "... the last of them the log's last" has_line "long line 100" "$out"
check "... from the 41st on" has_line "long line 41" "$out"
check "... and none before" lacks_text "long line 40" "$out"
check "... with its path and how much of it is shown" \
  has_line "---- $scratch/long/long.log: its last 60 lines of 100 ----" "$out"
check "... and where it ends" has_line "---- end of $scratch/long/long.log ----" "$out"
check "the whole log stays in its file" test "$(wc -l <"$scratch/long/long.log")" -eq 100
check "a log of 60 lines is printed whole" test "$(grep -c '^sixty line ' <<<"$out")" -eq 60
check "... under its path alone" has_line "---- $scratch/long/sixty.log ----" "$out"
check "a stage run beside the others prints the end of its log too" \
  test "$(grep -c '^aside line ' <<<"$out")" -eq 60
check "... from the 16th line on" lacks_text "aside line 15" "$out"
check "... with its path" has_line "---- $scratch/long/aside.log: its last 60 lines of 75 ----" "$out"
check "the summary still ends the output: [$(tail -n1 <<<"$out")]" test "$(tail -n1 <<<"$out")" = \
  "NOT everything passed: long FAILED, sixty FAILED, aside FAILED; 0 tests failed, 0 passed, 0 skipped."

all_passed_run() {
  # shellcheck source=/dev/null
  stage_logs=$scratch/good
  source "$stages"
  one() { record 7 0 0; }
  two() { record 14 0 2; }
  three() { record 1 0 0; }
  stage_start three three
  stage one one
  stage two two
  stage_wait three
  summary
}
out=$(all_passed_run)
status=$?
check "a run where all passed ends with status 0" test "$status" -eq 0
check "... and says so last: [$(tail -n1 <<<"$out")]" test "$(tail -n1 <<<"$out")" = \
  "Everything passed: 3 stages, 22 tests passed, 2 skipped."

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "stages and summary: every check passed"
