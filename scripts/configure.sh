#!/bin/sh
# Configures one CMake preset in one line: "configure PRESET", and CMake's
# whole output only when it fails.
#   configure.sh PRESET [CMAKE ARGS...]
preset=$1
shift
log=$(mktemp)
echo "configure $preset"
# A build folder made with another generator than the preset's (by an older
# preset, or by hand) is configured afresh rather than refused.
generator=$(python3 -c 'import json, os, sys
for p in json.load(open("CMakePresets.json"))["configurePresets"]:
    if p["name"] == sys.argv[1]:
        print(p.get("generator", os.environ.get("CMAKE_GENERATOR", "Unix Makefiles")))' "$preset")
cache=build/$preset/CMakeCache.txt
if [ -f "$cache" ] && ! grep -qx "CMAKE_GENERATOR:INTERNAL=$generator" "$cache"; then
  set -- --fresh "$@"
fi
if ! cmake --preset "$preset" "$@" >"$log" 2>&1; then
  cat "$log" >&2
  rm -f "$log"
  exit 1
fi
# Warnings stay visible.
grep -A 20 -i "^CMake Warning" "$log" >&2
rm -f "$log"
exit 0
