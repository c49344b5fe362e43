#!/usr/bin/env bash
# A tree patch end to end, on real trees: pelvaro --albero D1 D2 CODICI, then
# pelvaro-applica --albero on a copy of D2, which must become D1 (by a walk of
# our own, and by diff and rsync where installed), its undo the copy of D2
# again, and a target of another shape refused with nothing written.
# With the kill-point shim, the apply killed at each call that changes the
# disk: the same command run again makes D1, or the undo gives D2 back.
#   albero_correzione_test.sh PELVARO PELVARO_APPLICA [KILL_SHIM]
set -u
pelvaro=$1
applica=$2
shim=${3:-}
scratch=$(mktemp -d)
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Every entry below a directory, one line each, sorted: its path, type,
# permission bits (not a link's), and a file's bytes' digest or a link's text.
portrait() {
  (cd "$1" && {
    find . -mindepth 1 ! -type l -printf '%p %y %m\n'
    find . -mindepth 1 -type l -printf '%p %y %l\n'
    find . -type f -exec sha256sum {} +
  } | LC_ALL=C sort)
}

same_trees() {  # what: expected actual
  local what=$1
  if [[ $(portrait "$2") != "$(portrait "$3")" ]]; then
    fail "$what: $3 is not $2"
    diff <(portrait "$2") <(portrait "$3") | head -20
  fi
  if ! out=$(diff -r --no-dereference "$2" "$3" 2>&1) || [[ -n $out ]]; then
    fail "$what: diff -r --no-dereference $2 $3 says: $out"
  fi
  if command -v rsync >/dev/null; then
    out=$(rsync -rlpnc --delete -i "$2/" "$3/" 2>&1)
    [[ -z $out ]] || fail "$what: rsync -rlpnc --delete -i says: $out"
  fi
}

# The second tree, and the first made of it by every kind of change.
mkdir -p d2/same d2/gone/deep d2/perm d2/todir d2/shape
printf 'abcdefghij' >d2/same/inplace
printf 'short' >d2/grown
printf 'a longer text to cut' >d2/shrunk
printf 'removed\n' >d2/removed
printf 'x\n' >d2/gone/deep/f
ln -s far d2/gone/link
printf 'file becomes a directory\n' >d2/filetodir
printf 'in a directory that becomes a file\n' >d2/todir/inside
ln -s old-text d2/relinked
ln -s becomes-file d2/linktofile
printf 'mode\n' >d2/perm/f
chmod 0644 d2/perm/f
chmod 0755 d2/perm
printf 'same\n' >d2/shape/kept
printf 'unchanged\n' >"d2/with space"
: >d2/empty-kept

cp -a d2 d1
printf 'abcXefghiZ' >d1/same/inplace
printf 'shOrt and grown past its end' >d1/grown
printf 'a longer' >d1/shrunk
rm d1/removed
rm -r d1/gone
rm d1/filetodir && mkdir d1/filetodir && printf 'now inside\n' >d1/filetodir/g
rm -r d1/todir && printf 'was a directory\n' >d1/todir
rm d1/relinked && ln -s new-text d1/relinked
rm d1/linktofile && printf 'was a link\n' >d1/linktofile
chmod 0600 d1/perm/f
chmod 0700 d1/perm
mkdir -p d1/new/sub d1/readonly
printf 'new content\n' >d1/new/sub/file
: >d1/new/empty
ln -s ../grown d1/new/link
printf 'private\n' >d1/new/private && chmod 0600 d1/new/private
printf 'under a read-only directory\n' >d1/readonly/f
chmod 0555 d1/readonly
printf 'top ELENCO\n' >d1/ELENCO
mkdir d1/ELENCO.contenuti && printf 'clash\n' >d1/ELENCO.contenuti/x

"$pelvaro" -s --albero d1 d2 codes </dev/null >list.out 2>list.err
[[ -f codes/ELENCO ]] || { fail "pelvaro made no list: $(cat list.err)"; exit 1; }
cmp -s codes/ELENCO list.out || fail "standard output is not the list"
for kind in crea togli lunghezza modo diverso; do
  grep -q "^$kind " codes/ELENCO || fail "the list has no $kind line"
done
grep -qx 'lunghezza grown 28 5 1' codes/ELENCO || fail "the grown file's line: $(grep ' grown ' codes/ELENCO)"
grep -qx 'lunghezza shrunk 8 20 0' codes/ELENCO || fail "the shrunk file's line"
grep -qx 'modo perm/f 0600 0644' codes/ELENCO || fail "the mode line"
grep -qx 'crea new/link collegamento ../grown' codes/ELENCO || fail "the new link's line"
grep -qx 'crea with\\x20space file 0644 10' codes/ELENCO && fail "an equal file is made"

cp -a d2 target
cp -a d2 before

# The check says what would change, and changes nothing.
"$applica" --verifica --albero codes target >check.out 2>check.err
[[ $? == 1 ]] || fail "a check of the unpatched tree: status $?, $(cat check.err)"
grep -q 'target/new/sub/file: da creare: un file di 12 byte' check.out || fail "the check: $(cat check.out)"
grep -q 'target/removed: da togliere: un file' check.out || fail "the check names no removal"
grep -q 'target/grown: da portare da 5 a 28 byte' check.out || fail "the check names no length"
same_trees "a check" before target

"$applica" --albero --annulla undo codes target >apply.out 2>apply.err
status=$?
[[ $status == 0 ]] || fail "the apply: status $status, $(cat apply.err)"
[[ -s apply.err ]] && fail "the apply said: $(cat apply.err)"
same_trees "the patched tree" d1 target

"$applica" --verifica --albero codes target >check2.out 2>check2.err
[[ $? == 0 ]] || fail "a check of the patched tree: $(cat check2.out check2.err)"

"$applica" --albero undo target >undo.out 2>undo.err
[[ $? == 0 ]] || fail "the undo: $(cat undo.err)"
same_trees "the undone tree" before target

# A target of another shape: refused before anything is written.
shapes=(
  "an entry the list does not take away, in a directory it does|printf 'mine\n' >T/gone/deep/extra"
  "a file to take away that is a directory|rm T/removed && mkdir T/removed"
  "a file to take away missing|rm T/removed"
  "an entry to make that is there|mkdir T/new"
  "a file of another length|printf 'other' >>T/grown"
  "a file of other permission bits|chmod 0640 T/perm/f"
  "a directory to make in where a file is|rm -r T/filetodir && mkdir T/filetodir && printf 'x' >T/filetodir/g"
)
for case in "${shapes[@]}"; do
  what=${case%%|*}
  rm -rf T T.before U
  cp -a d2 T
  (eval "${case#*|}")
  cp -a T T.before
  "$applica" --albero --annulla U codes T >/dev/null 2>shape.err
  status=$?
  [[ $status != 0 ]] || fail "$what: applied, status 0"
  grep -q $'niente \xC3\xA8 stato cambiato' shape.err || fail "$what: $(cat shape.err)"
  [[ -e U ]] && fail "$what: an undo tree was made"
  same_trees "$what" T.before T
done

# A list of the previous kinds only: the same files corrected as before, the
# rest left as it is, and said so.
mkdir old
grep -E '^(diverso|solo-primo|solo-secondo|grandezza|tipo|errore|collegamento) ' codes/ELENCO >old/ELENCO
(cd codes && find . -name '*.ccc' -not -path './ELENCO.contenuti/*' -exec cp --parents {} ../old \;)
rm -rf T && cp -a d2 T
"$applica" --albero old T >/dev/null 2>old.err
[[ $? == 0 ]] || fail "an old list: $(cat old.err)"
grep -q "restano come sono" old.err || fail "an old list: $(cat old.err)"
cmp -s d1/same/inplace T/same/inplace || fail "an old list: the differing pair not corrected"
[[ -e T/removed && ! -e T/new ]] || fail "an old list made or took away entries"

# Killed at every call that changes the disk: going on with the same
# command, or going back with the undo tree, each time exactly.
if [[ -n $shim ]]; then
  # The sanitizers' runtime would refuse to come after the shim untold.
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
  command=(--albero --annulla U codes T)
  rm -rf T U && cp -a d2 T
  LD_PRELOAD=$shim PELVARO_KILL_COUNT=$scratch/count "$applica" "${command[@]}" >/dev/null 2>&1 ||
    fail "the apply under the shim"
  calls=$(cat count)
  ((calls > 30)) || fail "only $calls calls"
  want_d1=$(portrait d1)
  want_d2=$(portrait d2)
  with_list=0
  for ((k = 1; k <= calls; k++)); do
    for way in on back; do
      # Both ways from the first sixth of the kill points, then one in turn.
      on=0
      [[ $way == on ]] && on=1
      if ((k > calls / 6 && on != (k % 2 == 0))); then continue; fi
      rm -rf T U && cp -a d2 T
      # In a subshell of its own, which says the kill to nowhere.
      (LD_PRELOAD=$shim PELVARO_KILL_AT=$k "$applica" "${command[@]}"; echo $? >status) >/dev/null 2>&1
      status=$(cat status)
      [[ $status == 137 ]] || { fail "killed at $k of $calls: status $status"; continue; }
      if [[ $way == on ]]; then
        "$applica" "${command[@]}" >/dev/null 2>again.err ||
          { fail "killed at $k of $calls, run again: $(cat again.err)"; continue; }
        [[ $(portrait T) == "$want_d1" ]] || fail "killed at $k of $calls, run again: not the first tree"
      elif [[ ! -e U/ELENCO ]]; then
        [[ $(portrait T) == "$want_d2" ]] || fail "killed at $k of $calls: changed with no undo list"
        continue
      else
        with_list=$((with_list + 1))
      fi
      "$applica" --albero U T >/dev/null 2>undo.err || { fail "killed at $k of $calls, undo: $(cat undo.err)"; continue; }
      [[ $(portrait T) == "$want_d2" ]] || fail "killed at $k of $calls: the undo did not give the second tree back"
    done
  done
  ((with_list > calls / 4)) || fail "few kill points ($with_list of $calls) after the undo list was there"
fi

if ((failures > 0)); then
  echo "$failures failures"
  exit 1
fi
echo "tree patch: every check passed"
