#!/usr/bin/env python3
"""LauncherCheck.exe's preview under Wine gives what the host's
launcher-check preview gives, on the same bundles and machine descriptions:
the same standard output (the Windows console's CR LF taken as LF), the same
error output (but for the name it begins with) and exit status, and the
same bytes in the --log file.

Both run in one working folder with relative paths, so that neither output
holds a path of its own side.
"""

import argparse
import contextlib
import fcntl
import shutil
import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "wine"))

import bench as bench_module  # noqa: E402

EXAMPLE_INI = Path(__file__).resolve().parent.parent.parent / "examples" / "Launcher.ini"

# (name, files of the bundle: name -> helper file or bytes, machine description or None,
#  extra arguments)
CASES = [
    ("example, 1602 answered OK",
     {"Launcher.ini": EXAMPLE_INI, "mf9upd64.exe": "stand_in_patch.exe",
      "sharedrt.exe": "stand_in_patch.exe"},
     "[Installed]\r\nMarrowfenViewer9=32\r\n[ExitCodes]\r\nmf9upd64.exe=1602\r\n"
     "[Answers]\r\n1=OK\r\n", []),
    ("example on the default machine, as JSON",
     {"Launcher.ini": EXAMPLE_INI, "mf9upd64.exe": "stand_in_patch.exe",
      "sharedrt.exe": "stand_in_patch.exe"}, None, ["--json"]),
    ("32-bit Windows, Util.dll asked, a window open",
     {"Launcher.ini": EXAMPLE_INI, "mf9upd32.exe": "stand_in_patch.exe",
      "Util.dll": "util32/Util.dll"},
     "[Machine]\r\nWindows=32\r\nTemp=C:\\Users\\Sam Doe\\Temp\\\r\n[Windows]\r\n"
     "FENWARD$MAIN=class\r\n[Util]\r\nIsRunning=1\r\nTerminate=0\r\n", ["--json"]),
    ("no Launcher.ini", {"readme.txt": b"nothing here\r\n"}, None, []),
    ("a patch that is no program",
     {"Launcher.ini": b"[Run64]\r\nbroken.exe=/q\r\n", "broken.exe": b"not a program"}, None, []),
    ("a malformed machine description",
     {"Launcher.ini": EXAMPLE_INI}, "[Machine]\r\nWindows=86\r\n", []),
]


@contextlib.contextmanager
def prefix_lock(prefix):
    path = Path(str(prefix) + ".lock")
    with open(path, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


def lay_out(work, helpers, files, machine):
    if work.exists():
        shutil.rmtree(work)
    (work / "bundle").mkdir(parents=True)
    for name, source in files.items():
        target = work / "bundle" / name
        if isinstance(source, bytes):
            target.write_bytes(source)
        elif isinstance(source, Path):
            shutil.copy(source, target)
        else:
            shutil.copy(Path(helpers) / source, target)
    if machine is not None:
        (work / "machine.ini").write_bytes(machine.encode("utf-8"))


def run(command, work, env, name):
    with open(work / (name + ".out"), "wb") as out, open(work / (name + ".err"), "wb") as err:
        status = subprocess.run(command, cwd=work, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=err, timeout=120).returncode
    log = work / (name + ".log")
    return (status, (work / (name + ".out")).read_bytes().replace(b"\r\n", b"\n"),
            (work / (name + ".err")).read_bytes().replace(b"\r\n", b"\n"),
            log.read_bytes() if log.exists() else None)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--helpers", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    args.host = str(Path(args.host).resolve())
    args.exe = str(Path(args.exe).resolve())
    env = bench_module.wine_environment(args.prefix)
    with prefix_lock(args.prefix):
        try:
            failures = run_cases(args, env)
        finally:
            # Wine ran here without the prefix's display.
            bench_module.Prefix(args.prefix).end_session()
    return 1 if failures else 0


def run_cases(args, env):
    """The cases, each through the host binary and LauncherCheck.exe; the
    number that differ."""
    failures = 0
    for case, files, machine, extra in CASES:
        work = Path(args.work)
        lay_out(work, args.helpers, files, machine)
        options = (["--machine", "machine.ini"] if machine is not None else []) + extra
        host = run([args.host, "preview", "--log", "host.log"] + options + ["bundle"], work,
                   None, "host")
        wine = run(bench_module.wine_command(["wine", args.exe, "preview", "--log", "wine.log"] +
                                             options + ["bundle"]), work, env, "wine")
        # The Windows tool calls itself LauncherCheck; the rest of its
        # messages is the host's.
        wine = (wine[0], wine[1], wine[2].replace(b"LauncherCheck: ", b"launcher-check: "),
                wine[3])
        same = host == wine
        print("%s %s (exit %d, %d bytes of output)" % ("ok" if same else "FAIL", case,
                                                     host[0], len(host[1])))
        if not same:
            failures += 1
            for what, h, w in zip(("exit status", "output", "errors", "log"), host, wine):
                if h != w:
                    print("  %s differs:\n  host: %r\n  wine: %r" % (what, h, w))
    return failures


if __name__ == "__main__":
    sys.exit(main())
