#!/bin/sh
# The command line of launcher-check: exit statuses, and --ignore taking one
# id per occurrence.
#   cli_test.sh LAUNCHER_CHECK INI_DIR WORK_DIR
set -u
check=$1
ini=$2
work=$3
rm -rf "$work"
mkdir -p "$work/quotes" "$work/temp"
cp "$ini/quotes_broken.ini" "$work/quotes/Launcher.ini"
cp "$ini/temp_unquoted.ini" "$work/temp/Launcher.ini"
# A 32-bit GUI program's headers are all the check reads of a patch.
python3 - "$work/quotes/a.exe" <<'PY'
import struct, sys
b = bytearray(0x400); b[0:2] = b"MZ"; struct.pack_into("<I", b, 0x3C, 0x40); b[0x40:0x44] = b"PE\0\0"
struct.pack_into("<HHIIIHH", b, 0x44, 0x14C, 1, 0, 0, 0, 0xE0, 0x0102)
struct.pack_into("<H", b, 0x58, 0x10B); struct.pack_into("<H", b, 0x58 + 68, 2); struct.pack_into("<I", b, 0x58 + 92, 16)
open(sys.argv[1], "wb").write(bytes(b))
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
exit "$failures"
