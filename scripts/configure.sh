#!/bin/sh
# Configures one CMake preset in one line: "configure PRESET", and CMake's
# whole output only when it fails.
#   configure.sh PRESET [CMAKE ARGS...]
preset=$1
shift
log=$(mktemp)
echo "configure $preset"
if ! cmake --preset "$preset" "$@" >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
# Warnings stay visible.
grep -A 20 -i "^CMake Warning" "$log" >&2
rm -f "$log"
exit 0
