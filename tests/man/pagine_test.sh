#!/usr/bin/env bash
# The manual pages of each program, the English default and the Italian one,
# kept in step: both render without a warning and name themselves, they have
# the same structure and the same long options, and every long option the
# program's --help shows is in both.
#   pagine_test.sh SOURCE_DIR PROGRAM=BINARY...
set -u
radice=$1
shift

failures=0
fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}
# The long options a page names, one per line, sorted, once each.
page_options() { grep -o '\\-\\-[a-z][a-z\\-]*' "$1" | sed 's/\\-/-/g' | LC_ALL=C sort -u; }
# Its skeleton: the structural requests, one per line, in order.
page_structure() { grep -oE '^\.(SH|SS|TP|IP|PP|RS|RE|nf|fi)\b' "$1"; }

for pair in "$@"; do
  program=${pair%%=*}
  binary=${pair#*=}
  english=$radice/man/$program.1
  italian=$radice/man/it/$program.1
  for page in "$english" "$italian"; do
    if [[ ! -f $page ]]; then
      fail "$page is missing"
      continue
    fi
    # groff's warnings (a bad request, a line that cannot be filled) on stderr.
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "$page renders with warnings: $warnings"
    whatis=$(lexgrog "$page" 2>&1)
    [[ $whatis == *": \"$program - "* ]] || fail "$page: lexgrog reads no NAME line for $program: $whatis"
    title=$(grep -m1 '^\.TH' "$page" | sed 's/\\-/-/g')
    [[ $title == ".TH ${program^^} 1 "*' "pelvaro @PROJECT_VERSION@" '* ]] ||
      fail "$page: its title is not ${program^^}(1) of pelvaro @PROJECT_VERSION@: $title"
  done
  [[ -f $english && -f $italian ]] || continue

  if [[ $(page_structure "$english") != "$(page_structure "$italian")" ]]; then
    fail "$program: the two pages differ in structure (sections, paragraphs, lists, examples)"
    diff <(page_structure "$italian") <(page_structure "$english") | sed 's/^/#   /' | head -n 20
  fi
  if [[ $(page_options "$english") != "$(page_options "$italian")" ]]; then
    fail "$program: the two pages name different long options"
    diff <(page_options "$italian") <(page_options "$english") | sed 's/^/#   /'
  fi
  help_options=$("$binary" --help 2>&1 | grep -oE -- '--[a-z][a-z-]*' | LC_ALL=C sort -u)
  [[ -n $help_options ]] || fail "$program --help shows no long option"
  for page in "$english" "$italian"; do
    missing=$(LC_ALL=C comm -23 <(printf '%s\n' "$help_options") <(page_options "$page"))
    [[ -z $missing ]] || fail "$page does not name what $program --help shows: $(tr '\n' ' ' <<<"$missing")"
  done
done

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "ok: the manual pages of $# programs, in English and in Italian"
