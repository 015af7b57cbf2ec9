#!/usr/bin/env python3
"""Command line of the Wine tests, as ctest calls it.

  wine_suite.py setup   --prefix DIR --arch 64|32 [--copy-of DIR]
  wine_suite.py cleanup --prefix DIR
  wine_suite.py run     --prefix DIR --launcher EXE --helpers DIR [--preview EXE] SCENARIO...
  wine_suite.py helpers --prefix DIR --helpers DIR
  wine_suite.py exports --helpers DIR
  wine_suite.py list

Exit status 0 when every check passed, 1 when one failed, 2 when the bench
itself could not do its part.
"""

import argparse
import contextlib
import fcntl
import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))

import bench as bench_module  # noqa: E402
import scenarios  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "preview"))
import preview_twin  # noqa: E402


def run_scenarios(args):
    bench = bench_module.Bench(args.prefix, args.launcher, args.helpers)
    failures = []
    for name in args.scenario:
        if name not in scenarios.SCENARIOS:
            raise bench_module.BenchError("no scenario named %s" % name)
        function, _ = scenarios.SCENARIOS[name]
        for case, setup, expect in function(bench):
            began = time.monotonic()
            outcome = bench.run(setup)
            found = scenarios.compare(outcome, expect, "%s: %s" % (name, case))
            if args.preview:  # the same case through launcher-check preview
                found += preview_twin.check(args.preview, bench, setup, outcome, expect,
                                            "%s: %s" % (name, case))
            print("%s %s: %s (%.1f s)" % ("FAIL" if found else "ok", name, case,
                                          time.monotonic() - began))
            failures += found
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def check_helpers(args):
    """The runner reports full 32-bit exit codes, a real crash of the
    stand-in patch included, and ends a program that hangs."""
    bench = bench_module.Bench(args.prefix, Path(args.helpers) / "runner.exe", args.helpers)
    control = bench.control
    if control.exists():
        shutil.rmtree(control)
    control.mkdir(parents=True)
    shutil.copy(Path(args.helpers) / "stand_in_patch.exe", control / "patch.exe")
    failures = []
    # parameters, expected result, the runner's time-out in ms: a patch that
    # ends by itself gets ample time (Wine's crash handling alone may take
    # seconds on a busy machine); the hanging one is cut short.
    for parameters, expected, timeout_ms in [(["/exit:3010"], "exit 3010", 20000),
                                             (["/exit:3221225477"], "exit 3221225477", 20000),
                                             (["/crash"], "exit 3221225477", 20000),
                                             (["/sleep:20000"], "hang", 2000)]:
        result_file = control / "result"
        if result_file.exists():
            result_file.unlink()
        bench.run_helper("runner.exe", "/out:" + bench_module.CONTROL_WINDOWS_DIR + "result",
                         "/timeout:%d" % timeout_ms,
                         bench_module.CONTROL_WINDOWS_DIR + "patch.exe", *parameters)
        actual = result_file.read_text().strip() if result_file.exists() else "no result"
        ok = actual == expected
        print("%s runner, patch %s: %s" % ("ok" if ok else "FAIL", " ".join(parameters), actual))
        if not ok:
            failures.append("patch %s: expected %r, actual %r" % (parameters, expected, actual))
    failures += check_no_randomization(bench)
    failures += check_session_lasts(bench)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


ADDR_NO_RANDOMIZE = 0x0040000


def session_processes(prefix):
    """(pid, command line, personality) of every Wine process of the
    prefix's session: the wineserver, the programs started from Linux and
    those that Windows programs started."""
    marker = ("\0WINEPREFIX=%s\0" % prefix).encode()
    found = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if (not os.path.basename(os.readlink(entry / "exe")).startswith("wine") or
                    marker not in b"\0" + (entry / "environ").read_bytes()):
                continue
            command = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
            found.append((int(entry.name), command.strip(),
                          int((entry / "personality").read_text(), 16)))
        except OSError:
            continue  # ended meanwhile, or not ours
    return found


def check_no_randomization(bench):
    """Every process of the session runs without address randomization, also
    the ones that Windows programs started (a 64-bit one could otherwise end
    before it starts: see bench.NO_RANDOMIZATION)."""
    patch = bench.spawn_helper("stand_in_patch.exe", "/sleep:60000")
    try:
        deadline = time.monotonic() + 50
        while True:
            processes = session_processes(bench.prefix.path)
            commands = [command for _, command, _ in processes]
            if (any(pid == patch.pid for pid, _, _ in processes) and
                    any("services.exe" in command for command in commands)):
                break
            if time.monotonic() > deadline:
                return ["the patch and the services of its session did not come up: %r" % commands]
            time.sleep(0.05)
    finally:
        patch.kill()  # the stand-in patch, only waiting out its sleep
        patch.wait(timeout=60)
    randomized = [command for _, command, personality in processes
                  if not personality & ADDR_NO_RANDOMIZE]
    print("%s %d processes of the session without address randomization" % (
        "FAIL" if randomized else "ok", len(processes) - len(randomized)))
    return ["processes with address randomization: %r" % randomized] if randomized else []


def check_session_lasts(bench):
    """The session outlives a pause between two runs: after twice the second
    in which an unused desktop closes, its explorer and the session keeper
    still run (bench.Bench.keep_session)."""
    time.sleep(2.5)
    commands = [command for _, command, _ in session_processes(bench.prefix.path)]
    missing = [name for name in ("explorer.exe", bench_module.SESSION_IMAGE)
               if not any(name in command for command in commands)]
    print("%s the session lasts between runs" % ("FAIL" if missing else "ok"))
    return ["gone from the session after a pause: %r (left: %r)" % (missing, commands)] if missing \
        else []


def check_exports(args):
    """Each test Util.dll exports exactly the names the launcher looks up,
    undecorated."""
    helpers = Path(args.helpers)
    expected = {"util32": ["fnIsRunInsofHL", "fnTerminateHL"],
                "util32-noterm": ["fnIsRunInsofHL"],
                "util64": ["fnIsRunInsofHL", "fnTerminateHL"],
                "util64-noterm": ["fnIsRunInsofHL"]}
    failures = []
    for folder, names in expected.items():
        dll = helpers / folder / "Util.dll"
        objdump = "x86_64-w64-mingw32-objdump" if "64" in folder else "i686-w64-mingw32-objdump"
        if not dll.exists():
            failures.append("%s is missing" % dll)
            continue
        text = subprocess.run([objdump, "-p", str(dll)], capture_output=True, text=True,
                              check=True).stdout
        table = text.split("[Ordinal/Name Pointer] Table", 1)
        exported = []
        if len(table) == 2:
            for line in table[1].splitlines()[1:]:
                if not line.strip():
                    break
                exported.append(line.split("]", 1)[1].strip())
        machine = "i386" if "64" not in folder else "x86-64"
        ok = exported == names and ("file format pei-%s" % machine) in text
        print("%s %s: %s" % ("ok" if ok else "FAIL", folder, exported))
        if not ok:
            failures.append("%s exports %r (expected %r, machine %s)" %
                            (dll, exported, names, machine))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


@contextlib.contextmanager
def prefix_lock(prefix):
    """ctest's RESOURCE_LOCK orders the tests of one ctest run; this lock also
    keeps two runs on the same machine from using one prefix at once."""
    path = Path(str(prefix) + ".lock")
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


def main():
    # Diffs may hold any character; whatever the locale, they must print.
    sys.stdout.reconfigure(errors="backslashreplace")
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("setup")
    p.add_argument("--prefix", required=True)
    p.add_argument("--arch", type=int, choices=(32, 64), required=True)
    p.add_argument("--display", help="use this running X display instead of an own Xvfb")
    p.add_argument("--copy-of", help="a made prefix of the same kind: a new prefix is its copy")
    p = sub.add_parser("cleanup")
    p.add_argument("--prefix", required=True)
    p = sub.add_parser("run")
    p.add_argument("--prefix", required=True)
    p.add_argument("--launcher", required=True)
    p.add_argument("--helpers", required=True)
    p.add_argument("--preview", help="launcher-check: run each case through its preview too")
    p.add_argument("scenario", nargs="+")
    p = sub.add_parser("helpers")
    p.add_argument("--prefix", required=True)
    p.add_argument("--helpers", required=True)
    p = sub.add_parser("exports")
    p.add_argument("--helpers", required=True)
    sub.add_parser("list")
    args = parser.parse_args()
    try:
        with contextlib.ExitStack() as locks:
            for prefix in (getattr(args, "prefix", None), getattr(args, "copy_of", None)):
                if prefix:
                    locks.enter_context(prefix_lock(prefix))
            return dispatch(args)
    except (bench_module.BenchError, subprocess.SubprocessError, OSError) as error:
        print("bench error: %s" % error)
        return 2


def dispatch(args):
    if args.command == "setup":
        bench_module.setup_prefix(args.prefix, args.arch, args.display, args.copy_of)
        return 0
    if args.command == "cleanup":
        bench_module.cleanup_prefix(args.prefix)
        return 0
    if args.command == "run":
        return run_scenarios(args)
    if args.command == "helpers":
        return check_helpers(args)
    if args.command == "exports":
        return check_exports(args)
    for name, (_, configs) in scenarios.SCENARIOS.items():
        print(name, ",".join(configs))
    return 0


if __name__ == "__main__":
    sys.exit(main())
