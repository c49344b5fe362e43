#!/usr/bin/env bash
# The bash completion of the three programs, sourced as bash-completion would
# source it, completing words in a directory of known files.
#   bash_completion_test.sh COMPLETION_FILE
set -u
completion=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
# shellcheck source=/dev/null
source "$completion" || { echo "FAIL: $completion does not source"; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch ALFA.DAT BETA.DAT codice.ccc "con spazio.ccc" -- -strano
mkdir cartella

failures=0
# The replies, sorted, one line each, for the command line of these words
# (the last one being the word under completion), as bash hands them over.
complete_words() {
  local function
  function=$(complete -p "$1" 2>/dev/null | sed -n 's/.*-F \([^ ]*\).*/\1/p')
  if [[ -z $function ]]; then
    echo "(no completion for $1)"
    return
  fi
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# expect "REPLIES, one per line" WORDS...
expect() {
  local expected=$1
  shift
  local got
  got=$(complete_words "$@")
  if [[ $got != "$expected" ]]; then
    printf 'FAIL: completing [%s]\n  expected: %s\n  got:      %s\n' "$*" "${expected//$'\n'/ | }" "${got//$'\n'/ | }"
    failures=$((failures + 1))
  fi
}

nl=$'\n'
# pelvaro: its options before, among and after the names, files and
# directories as names.
expect "--${nl}--albero${nl}--esito${nl}--help${nl}--progresso${nl}--senza-fermate${nl}--silenzioso${nl}--version" pelvaro -
expect "--albero" pelvaro --a
expect "cartella" pelvaro --albero car
expect "--senza-fermate${nl}--silenzioso" pelvaro --s
expect "--esito" pelvaro --senza-fermate --e
expect "--esito" pelvaro ALFA.DAT BETA.DAT --e  # among the names too
expect "--progresso" pelvaro ALFA.DAT --pro
expect "ALFA.DAT" pelvaro A
expect "BETA.DAT" pelvaro ALFA.DAT B
expect "BETA.DAT" pelvaro -q ALFA.DAT B
expect "cartella" pelvaro car
expect "" pelvaro ALFA.DAT -s          # an option, not the name -strano
expect "-strano" pelvaro -- -s         # after --, a name
expect "-strano" pelvaro ALFA.DAT -- -s
expect "" pelvaro --help ""
expect "ALFA.DAT" pelvaro @ AL          # @FILE: bash splits the word at "@"
# pelvaro-applica: code files are any file, .ccc ones among them.
expect "--${nl}--albero${nl}--annulla${nl}--dispositivo${nl}--elenca${nl}--help${nl}--subito${nl}--verifica${nl}--version" pelvaro-applica -
expect "--dispositivo" pelvaro-applica --annulla indietro.cod --di
expect "--albero" pelvaro-applica --verifica --al
expect "codice.ccc${nl}con spazio.ccc" pelvaro-applica --elenca co
expect "con spazio.ccc" pelvaro-applica con
expect "codice.ccc${nl}con spazio.ccc" pelvaro-applica --annulla ANNULLA.ccc co
expect "BETA.DAT" pelvaro-applica --verifica codice.ccc BE
expect "-strano" pelvaro-applica --annulla -s             # the undo code's name, whatever it looks like
expect "--verifica${nl}--version" pelvaro-applica codice.ccc --ve
expect "codice.ccc${nl}con spazio.ccc" pelvaro-applica --annulla --elenca co
expect "" pelvaro-applica --version ""
# pelvaro-vedi: PRIMO SECONDO [CODICE].
expect "--${nl}--help${nl}--version" pelvaro-vedi -
expect "cartella${nl}codice.ccc${nl}con spazio.ccc" pelvaro-vedi ALFA.DAT BETA.DAT c
expect "--help" pelvaro-vedi ALFA.DAT --he

if ((failures)); then
  echo "$failures completion check(s) failed"
  exit 1
fi
echo "bash completion: every check passed"
