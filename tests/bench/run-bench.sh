#!/usr/bin/env bash
# make bench: Launcher.exe against a direct runner of the same 10 patches,
# under Wine, in a prefix of its own (build/bench/prefix64, made once).
# BENCH_ROUNDS sets the number of rounds (default 15); BENCH_BASELINE names an
# earlier Launcher.exe to run beside the one built.  First, the bundle
# checker and its preview on the host, on bundles of 100, 1,000 and 10,000
# entries.
set -euo pipefail
cd "$(dirname "$0")/../.."
python3 tests/bench/checker_bench.py --check build/tools/launcher-check --work build/bench
exec python3 tests/bench/run_bench.py --build build/win32 --prefix "${BENCH_PREFIX:-build/bench/prefix64}" \
  --rounds "${BENCH_ROUNDS:-15}" ${BENCH_BASELINE:+--baseline "$BENCH_BASELINE"}
