# The stages of the test command, sourced by scripts/test.sh (and by its test).
# Each stage writes everything to its own log file and counts its tests; a
# failed stage has the end of its log printed with the log's path (the last
# stage_tail_lines lines, 60 unless set); `summary` ends the output with one
# line per stage and one that says whether everything passed.
#
#   stage NAME FUNCTION [ARGS...]   runs FUNCTION, its output in $stage_logs/NAME.log
#   stage_start NAME FUNCTION [ARGS...]
#                                   the same in the background, beside other stages
#   stage_wait NAME                 waits for it and reports it, as `stage` would
#   stage_not_run NAME REASON       a stage that cannot run
#   record PASSED FAILED SKIPPED    adds to the counts of the running stage
#   note TEXT                       a word on the running stage, for the summary
#   summary                         the summary; status 0 when everything passed

stage_logs=${stage_logs:-$PWD/logs}
stage_tail_lines=${stage_tail_lines:-60}
stage_names=()
declare -gA stage_status=() stage_passed=() stage_failed=() stage_skipped=() stage_note=() stage_seconds=()
declare -gA stage_pid=()
stage_current=""

record() {
  stage_passed[$stage_current]=$((stage_passed[$stage_current] + $1))
  stage_failed[$stage_current]=$((stage_failed[$stage_current] + $2))
  stage_skipped[$stage_current]=$((stage_skipped[$stage_current] + $3))
}

note() { stage_note[$stage_current]=$1; }

# Microseconds since the epoch; $SECONDS counts whole seconds since the shell
# began, so a stage of a few milliseconds could show as "1s" across a tick.
now_us() { printf '%s' "${EPOCHREALTIME/[.,]/}"; }

# Whole seconds, rounded, since a time from now_us.
seconds_since() { printf '%s' $((($(now_us) - $1 + 500000) / 1000000)); }

# The first number NAME="..." in an XML file.
xml_number() { grep -o -m1 "$1=\"[0-9]*\"" "$2" | head -n1 | tr -dc '0-9'; }

# Counts of a JUnit file that ctest wrote (--output-junit).
record_ctest_junit() {
  [[ -s $1 ]] || return 1
  local tests failures skipped disabled
  tests=$(xml_number tests "$1")
  failures=$(xml_number failures "$1")
  skipped=$(xml_number skipped "$1")
  disabled=$(xml_number disabled "$1")
  record $((tests - failures - skipped - disabled)) "$failures" $((skipped + disabled))
}

# Counts of an XML report of a GoogleTest binary (--gtest_output=xml:FILE).
record_gtest_xml() {
  [[ -s $1 ]] || return 1
  local tests failures skipped disabled
  tests=$(xml_number tests "$1")
  failures=$(xml_number failures "$1")
  disabled=$(xml_number disabled "$1")
  skipped=$(grep -c 'result="skipped"' "$1")
  record $((tests - failures - skipped - disabled)) "$failures" $((skipped + disabled))
}

# Counts of "ok - ..." and "not ok - ..." lines (skips: "ok - ... # SKIP").
record_tap() {
  local passed failed skipped
  skipped=$(grep -c '^ok .*# SKIP' "$1")
  passed=$(($(grep -c '^ok ' "$1") - skipped))
  failed=$(grep -c '^not ok ' "$1")
  record "$passed" "$failed" "$skipped"
}

stage_line() {
  local name=$1
  printf '  %-11s %-7s %5d passed %4d failed %4d skipped %5s' "$name" "${stage_status[$name]}" \
    "${stage_passed[$name]}" "${stage_failed[$name]}" "${stage_skipped[$name]}" "${stage_seconds[$name]}"
  [[ -n ${stage_note[$name]} ]] && printf '   %s' "${stage_note[$name]}"
  printf '\n'
}

stage_begin() {
  stage_current=$1
  stage_names+=("$1")
  stage_passed[$1]=0
  stage_failed[$1]=0
  stage_skipped[$1]=0
  stage_note[$1]=""
  stage_seconds[$1]=""
}

# The end of a log, with its path: the cause of a failure is at its end, and
# a whole log (a build, a fuzzer's run) would bury the summary.
print_log_tail() {
  local log=$1 lines
  lines=$(wc -l <"$log" 2>/dev/null || echo 0)
  if ((lines > stage_tail_lines)); then
    printf -- '---- %s: its last %d lines of %d ----\n' "$log" "$stage_tail_lines" "$lines"
  else
    printf -- '---- %s ----\n' "$log"
  fi
  tail -n "$stage_tail_lines" "$log" 2>/dev/null
  printf -- '---- end of %s ----\n' "$log"
}

# The verdict of a stage that ended with this status, the end of its log
# printed on failure.
stage_end() {  # NAME STATUS SECONDS_TAKEN
  local name=$1 status=$2
  local log="$stage_logs/$name.log"
  stage_seconds[$name]="$3s"
  if ((status == 0 && stage_failed[$name] == 0)); then
    stage_status[$name]=passed
  else
    stage_status[$name]=FAILED
    if ((status != 0 && stage_failed[$name] == 0)) && [[ -z ${stage_note[$name]} ]]; then
      stage_note[$name]="ended with status $status"
    fi
  fi
  stage_line "$name"
  [[ ${stage_status[$name]} == FAILED ]] && print_log_tail "$log"
  stage_current=""
}

stage() {
  local name=$1
  shift
  mkdir -p "$stage_logs"
  stage_begin "$name"
  local start status=0
  start=$(now_us)
  # In this shell, not a subshell, so that the counts it records stay.
  "$@" >"$stage_logs/$name.log" 2>&1 </dev/null || status=$?
  stage_end "$name" "$status" "$(seconds_since "$start")"
  return 0
}

stage_start() {
  local name=$1
  shift
  mkdir -p "$stage_logs"
  # A subshell: what it records comes back through NAME.counts.
  (
    stage_begin "$name"
    start=$(now_us)
    status=0
    "$@" >"$stage_logs/$name.log" 2>&1 </dev/null || status=$?
    printf '%s\n' "$status" "$(seconds_since "$start")" "${stage_passed[$name]}" "${stage_failed[$name]}" \
      "${stage_skipped[$name]}" "${stage_note[$name]}" >"$stage_logs/$name.counts"
  ) &
  stage_pid[$name]=$!
}

stage_wait() {
  local name=$1 status taken passed failed skipped text
  wait "${stage_pid[$name]}"
  stage_begin "$name"
  { read -r status && read -r taken && read -r passed && read -r failed && read -r skipped && IFS= read -r text; } \
    <"$stage_logs/$name.counts" || { status=1 taken=0 passed=0 failed=0 skipped=0 text="it left no counts"; }
  record "$passed" "$failed" "$skipped"
  stage_note[$name]=$text
  stage_end "$name" "$status" "$taken"
}

stage_not_run() {
  stage_begin "$1"
  stage_status[$1]="not run"
  stage_note[$1]=$2
  stage_line "$1"
  stage_current=""
}

summary() {
  local name passed=0 failed=0 skipped=0 bad=()
  printf '\nSummary (logs in %s):\n' "$stage_logs"
  for name in "${stage_names[@]}"; do
    stage_line "$name"
    passed=$((passed + stage_passed[$name]))
    failed=$((failed + stage_failed[$name]))
    skipped=$((skipped + stage_skipped[$name]))
    [[ ${stage_status[$name]} == passed ]] || bad+=("$name ${stage_status[$name]}")
  done
  if ((${#bad[@]} == 0)); then
    printf 'Everything passed: %d stages, %d tests passed, %d skipped.\n' "${#stage_names[@]}" "$passed" "$skipped"
    return 0
  fi
  local list
  list=$(printf '%s, ' "${bad[@]}")
  printf 'NOT everything passed: %s; %d tests failed, %d passed, %d skipped.\n' "${list%, }" "$failed" "$passed" "$skipped"
  return 1
}
