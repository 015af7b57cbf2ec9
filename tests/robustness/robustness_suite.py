#!/usr/bin/env python3
"""Command line of the robustness suite of the real Launcher.exe under Wine:
malformed Launcher.ini files and faults of the launcher's surroundings.

  robustness_suite.py run --prefix DIR --launcher EXE --helpers DIR GROUP...
  robustness_suite.py list

Exit status 0 when every check passed, 1 when one failed, 2 when the bench
could not do its part, 77 when this machine cannot put a fault in place.
"""

import argparse
import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True
HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "wine"))

import bench as bench_module  # noqa: E402
import faults  # noqa: E402
import malformed_ini  # noqa: E402
from robust_bench import SKIPPED, CannotSetUp, RobustBench, judge  # noqa: E402

GROUPS = {"malformed_ini": malformed_ini.cases, **faults.GROUPS}


def run_groups(args):
    bench = RobustBench(args.prefix, args.launcher, args.helpers)
    failures = []
    skipped = []
    for name in args.group:
        if name not in GROUPS:
            raise bench_module.BenchError("no group named %s" % name)
        for case in GROUPS[name](bench):
            try:
                outcome, seconds, state = bench.run_case(case)
            except CannotSetUp as reason:
                print("SKIP %s: %s (%s)" % (name, case.name, reason))
                skipped.append(case.name)
                continue
            found = judge(bench, case, outcome, seconds, state)
            print("%s %s: %s (%.1f s)" % ("FAIL" if found else "ok", name, case.name, seconds))
            failures += found
    for failure in failures:
        print(failure)
    if failures:
        return 1
    return SKIPPED if skipped else 0


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("run")
    p.add_argument("--prefix", required=True)
    p.add_argument("--launcher", required=True)
    p.add_argument("--helpers", required=True)
    p.add_argument("group", nargs="+")
    sub.add_parser("list")
    args = parser.parse_args()
    try:
        if args.command == "run":
            return run_groups(args)
        for name in GROUPS:
            print(name)
        return 0
    except (bench_module.BenchError, subprocess.SubprocessError, OSError) as error:
        print("bench error: %s" % error)
        return 2


if __name__ == "__main__":
    sys.exit(main())
