#!/bin/sh
# The command line of launcher-check: exit statuses, --ignore taking one id
# per occurrence, several folders and --recursive, --fix and --diff that
# leave the file as it was where they cannot write it whole.
#   cli_test.sh LAUNCHER_CHECK INI_DIR WORK_DIR
set -u
check=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
ini=$2
work=$3
rm -rf "$work"
mkdir -p "$work/quotes" "$work/temp"
cp "$ini/quotes_broken.ini" "$work/quotes/Launcher.ini"
cp "$ini/temp_unquoted.ini" "$work/temp/Launcher.ini"
# A 32-bit GUI program's headers are all the check reads of a patch.
python3 -B - "$(dirname "$0")" "$work/quotes/a.exe" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from pe_images import program_headers
open(sys.argv[2], "wb").write(program_headers())
PY
for bundle in quotes temp; do cp "$work/quotes/a.exe" "$work/$bundle/Launcher.exe"; done
cp "$work/quotes/a.exe" "$work/temp/a.exe"

failures=0
expect() {  # expect NAME STATUS ARGS...
  name=$1
  wanted=$2
  shift 2
  "$check" "$@" >"$work/out.txt" 2>"$work/err.txt"
  got=$?
  if [ "$got" -ne "$wanted" ]; then
    echo "FAIL $name: exit status $got, expected $wanted"
    sed 's/^/  /' "$work/err.txt"
    failures=$((failures + 1))
  elif [ "$wanted" -eq 2 ] && [ "$(wc -l <"$work/err.txt")" -ne 1 ]; then
    echo "FAIL $name: exit status 2 without a one-line message:"
    sed 's/^/  /' "$work/err.txt"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

expect "help" 0 --help
expect "no bundle folder" 2
expect "unknown option" 2 --bogus "$work/quotes"
expect "--windows 16" 2 --windows 16 "$work/quotes"
expect "--codepage 437" 2 --codepage 437 "$work/quotes"
expect "unknown id" 2 --ignore no-such-id "$work/quotes"
expect "an error" 1 "$work/quotes"
expect "one id ignored" 1 --ignore temp-unquoted "$work/quotes"
expect "--ignore twice" 0 --ignore quotes-stripped --ignore temp-unquoted "$work/quotes"
expect "--ignore=ID twice" 0 --ignore=quotes-stripped --ignore=temp-unquoted "$work/quotes"
expect "two ids after one --ignore" 2 --ignore quotes-stripped temp-unquoted "$work/quotes"
expect "a warning" 0 "$work/temp"
expect "a warning with --werror" 1 --werror "$work/temp"
expect "--json" 0 --json --windows 32 "$work/temp"
python3 -c "import json,sys; json.load(open(sys.argv[1]))" "$work/out.txt" ||
  { echo "FAIL --json: not a JSON document"; failures=$((failures + 1)); }

# Several bundles: each finding names its file by the path given, from the
# folder it was given in; the exit status is the worst of all.
has() {  # has NAME TEXT: the last output holds the line TEXT
  if grep -qxF -- "$2" "$work/out.txt"; then echo "ok   $1"; else
    echo "FAIL $1: no line: $2"; sed 's/^/  /' "$work/out.txt" | head -40
    failures=$((failures + 1)); fi
}
mkdir -p "$work/repo/bundles/acme" "$work/repo/bundles/zed/x86" "$work/repo/.git/old" \
  "$work/repo/empty"
cp "$work/temp/Launcher.ini" "$work/temp/a.exe" "$work/temp/Launcher.exe" "$work/repo/bundles/acme/"
cp "$work/quotes/Launcher.ini" "$work/repo/bundles/zed/launcher.ini"
cp "$work/quotes/a.exe" "$work/quotes/Launcher.exe" "$work/repo/bundles/zed/"
cp "$work/temp/Launcher.ini" "$work/repo/.git/old/"        # never entered
ln -s ../bundles "$work/repo/empty/loop"                     # never followed
cd "$work/repo" || exit 1
expect "two folders: a warning and an error" 1 bundles/acme bundles/zed
has "relative path, first folder" "bundles/acme/Launcher.ini:6: warning: __TEMP__ stands outside quotes: where the temporary directory holds a space (a user name such as \"Alex Smith\") the patch gets its path in pieces; write it in quotes, as in /log \"__TEMP__\\patch.log\" [temp-unquoted]"
has "relative path, the file's own case" "Bundle bundles/zed"
grep -q '^bundles/zed/launcher.ini:6: error: ' "$work/out.txt" ||
  { echo "FAIL the file's own case: no bundles/zed/launcher.ini:6: error"; failures=$((failures + 1)); }
has "the total" "2 bundle(s) checked: 1 error(s), 2 warning(s)"
expect "a missing folder among them" 2 bundles/acme missing bundles/zed
has "the others still checked" "2 bundle(s) checked, 1 not checked: 1 error(s), 2 warning(s)"
expect "--recursive" 1 --recursive .
has "--recursive names below the root" "./bundles/acme/Launcher.ini:6: warning: __TEMP__ stands outside quotes: where the temporary directory holds a space (a user name such as \"Alex Smith\") the patch gets its path in pieces; write it in quotes, as in /log \"__TEMP__\\patch.log\" [temp-unquoted]"
has "--recursive: no dot-folder, no link" "2 bundle(s) checked: 1 error(s), 2 warning(s)"
expect "--recursive, warnings only" 0 --recursive bundles/acme
expect "--recursive without a bundle" 2 --recursive empty
expect "--json of two" 1 --json bundles/acme bundles/zed
python3 - "$work/out.txt" <<'PY' || failures=$((failures + 1))
import json, sys
doc = json.load(open(sys.argv[1]))
folders = [b["folder"] for b in doc["bundles"]]
files = sorted({f["file"] for b in doc["bundles"] for f in b["findings"]})
wanted = (["bundles/acme", "bundles/zed"], ["bundles/acme/Launcher.ini", "bundles/zed/launcher.ini"])
if (folders, files) != wanted or (doc["errors"], doc["warnings"]) != (1, 2):
    print("FAIL --json of two:", folders, files, doc["errors"], doc["warnings"]); sys.exit(1)
print("ok   --json of two: one document, a result per folder")
PY
cd - >/dev/null || exit 1

# A section and a key written many times: one finding each, that counts them.
mkdir -p "$work/many"
cp "$ini/duplicate_many.ini" "$work/many/Launcher.ini"
cp "$work/quotes/a.exe" "$work/many/a.exe"
cp "$work/quotes/a.exe" "$work/many/b.exe"
cp "$work/quotes/a.exe" "$work/many/Launcher.exe"
expect "a key and a section written many times" 1 "$work/many"
has "a key three times: one finding, counted" "$work/many/Launcher.ini:7: error: \"a.exe\" is written 3 times in [Run] (first at line 6; again at lines 7 and 1 more): where this section is the run list, the patch runs as often as it is written (within the bound of a key list, see the limits), each time with the value of line 6, and is counted as often [duplicate-key]"
has "a section four times: one finding, counted" "$work/many/Launcher.ini:13: error: [Run] is written 4 times (first at line 5; again at lines 13 and 2 more): the reader only reads the first, so nothing below the other headers is seen [duplicate-section]"

# --diff changes nothing; --fix on a read-only file, or where the new file
# passes the file-size limit, leaves the original as it was.
same() {  # same NAME FILE COPY
  if cmp -s "$2" "$3" && [ -z "$(find "$(dirname "$2")" -name '*launcher-check*')" ]; then
    echo "ok   $1"; else echo "FAIL $1: the file changed, or a temporary file is left"
    failures=$((failures + 1)); fi
}
mkdir -p "$work/fix"
printf '[Main]\r\nPatchBranding=Größe %0800d\r\nBranding=T\r\n[Run]\r\na.exe=/q\r\n' 0 \
  >"$work/fix/Launcher.ini"
cp "$work/quotes/a.exe" "$work/quotes/Launcher.exe" "$work/fix/"
cp "$work/fix/Launcher.ini" "$work/fix.orig"
expect "--diff" 1 --diff "$work/fix"
same "--diff changes nothing" "$work/fix/Launcher.ini" "$work/fix.orig"
chmod 444 "$work/fix/Launcher.ini"
expect "--fix, read-only" 2 --fix "$work/fix"
same "--fix, read-only: untouched" "$work/fix/Launcher.ini" "$work/fix.orig"
chmod 644 "$work/fix/Launcher.ini"
# The file-size limit of the shell (in blocks of 512 or 1024 bytes): the
# UTF-16 file is twice as large as the limit allows.  The report goes where
# the limit does not reach it, so that only the fix meets the full disk.
(ulimit -f 1 && exec "$check" --fix "$work/fix" >/dev/null 2>"$work/err.txt")
got=$?
if [ "$got" -eq 2 ] && [ "$(wc -l <"$work/err.txt")" -eq 1 ]; then echo "ok   --fix, disk full"; else
  echo "FAIL --fix, disk full: exit status $got"; sed 's/^/  /' "$work/err.txt"
  failures=$((failures + 1)); fi
same "--fix, disk full: untouched" "$work/fix/Launcher.ini" "$work/fix.orig"
expect "--fix" 0 --fix "$work/fix"
grep -q "Launcher.ini: fixed: saved as UTF-16 LE with a byte-order mark" "$work/out.txt" ||
  { echo "FAIL --fix: no line of what it fixed"; failures=$((failures + 1)); }
expect "--diff after --fix" 0 --diff "$work/fix"
exit "$failures"
