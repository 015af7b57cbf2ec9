#!/bin/sh
# run-target.sh FUZZDIR TARGET SECONDS [RUNS] [keep]
#
# Runs the libFuzzer program FUZZDIR/TARGET for at most SECONDS (and at most
# RUNS inputs, when given), seeded from corpus/TARGET/ and, where it exists,
# crashes/TARGET/.  New inputs go to a working corpus under
# FUZZDIR/fuzz-work/TARGET/, never into the seed folders; it starts afresh
# unless "keep" is given.  Prints one line: the executions and the verdict.
# Exit status 0 when nothing was found.  The run takes a fixed seed
# (FUZZ_SEED, 1 unless given), so that two runs of the same program and seeds
# try the same inputs and what one finds does not depend on chance.
set -u

if [ $# -lt 3 ]; then
  echo "usage: $0 FUZZDIR TARGET SECONDS [RUNS] [keep]" >&2
  exit 2
fi
fuzzdir=$1
target=$2
seconds=$3
runs=${4:--1}
keep=${5:-}
seed=${FUZZ_SEED:-1}
here=$(cd "$(dirname "$0")" && pwd)

program=$fuzzdir/$target
if [ ! -x "$program" ]; then
  echo "$target: $program is missing; build it with: cmake --preset fuzz && cmake --build build/fuzz"
  exit 2
fi

work=$fuzzdir/fuzz-work/$target
if [ "$keep" = keep ]; then corpus=$work/corpus; else corpus=$work/corpus-short; rm -rf "$corpus"; fi
mkdir -p "$corpus" "$work/artifacts"
output=$work/output.txt

seeds=$here/corpus/$target
crashes=$here/crashes/$target
[ -d "$crashes" ] || crashes=

# -timeout: an input that takes longer is a hang, a finding like a crash.
# -max_len: room for more than one 260-character list or value, and for
# files near the 10240-character section buffer.
# shellcheck disable=SC2086  # $crashes is empty or one folder
"$program" -seed="$seed" -max_total_time="$seconds" -runs="$runs" -timeout=10 -rss_limit_mb=2048 \
  -max_len=12288 -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
  "$corpus" "$seeds" $crashes >"$output" 2>&1
status=$?

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$output" | tail -n 1)
[ -n "$executions" ] || executions=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$output" | tail -n 1)
[ -n "$executions" ] || executions=0

if [ "$status" -eq 0 ]; then
  echo "$target: $executions executions (seed $seed), nothing found"
  exit 0
fi
artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$output" | tail -n 1)
echo "$target: $executions executions (seed $seed), FOUND a fault (exit status $status)"
echo "$target: run it again with FUZZ_SEED=$seed"
[ -n "$artifact" ] && echo "$target: input saved as $artifact"
echo "$target: full output in $output; the report:"
grep -E '^(==[0-9]+==ERROR|broken promise|SUMMARY|    #[0-9]+ )' "$output" | head -n 40
exit 1
