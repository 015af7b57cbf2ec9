#!/bin/sh
# run-long.sh SECONDS
#
# A longer run of every fuzz target, SECONDS each, one after another.  The
# working corpora under build/fuzz/fuzz-work/ are kept, so that every long
# run goes on from what the previous ones found.  Prints per target the
# executions and whether it found anything; exit status 1 when one did.
# The programs come from: cmake --preset fuzz && cmake --build build/fuzz
# (LAUNCHER_FUZZ_DIR names another build folder).
set -u

if [ $# -ne 1 ]; then
  echo "usage: $0 SECONDS" >&2
  exit 2
fi
seconds=$1
here=$(cd "$(dirname "$0")" && pwd)
fuzzdir=${LAUNCHER_FUZZ_DIR:-$here/../../build/fuzz}

found=0
for source in "$here"/*_fuzzer.cpp; do
  name=$(basename "$source" _fuzzer.cpp)
  sh "$here/run-target.sh" "$fuzzdir" "fuzz_$name" "$seconds" -1 keep || found=1
done
if [ "$found" -eq 0 ]; then
  echo "fuzzing: nothing found"
else
  echo "fuzzing: FOUND faults; see above"
fi
exit "$found"
