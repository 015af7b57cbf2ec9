#!/usr/bin/env python3
"""make demo: the launcher's main job on the example bundle, under Wine.

First the bundle checker (launcher-check of the tools build) tells what the
launcher will do with the example bundle before anything runs.  Then it lays
out examples/Launcher.ini with Launcher.exe and the demo patches in a
Wine prefix of its own (build/demo/prefix, made on the first run and reused
after), registers Marrowfen 9 there as installed, runs Launcher.exe and
prints what happened: the message boxes, the patches that ran with their
parameters and exit codes (from the records the patches keep of their runs),
and the run's part of launcher.log.  Last, launcher-check preview runs the
same bundle on a description of the same machine and says whether it agrees
with the real run (scripts/demo_preview.py).

With a display ($DISPLAY set and reachable) you answer the boxes yourself.
Without one it runs under an Xvfb of its own and answers them itself.  Needs
no input; the build comes first (make demo builds the win32 preset).
  DEMO_PREFIX   another Wine prefix to use

The run is a sequence of steps, one function each, in main().
"""

import os
import re
import shutil
import socket
import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True
ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "wine"))

import bench  # noqa: E402

BUILD = ROOT / "build" / "win32"
DEMO = ROOT / "build" / "demo"
BUNDLE_NAME = "Demo Bundle"
BUNDLE_WINDOWS = "C:\\Demo Bundle\\"
# The example's patches, under the names Launcher.ini gives them.
PATCHES = {"mf9upd64.exe": BUILD / "examples" / "mf9upd.exe",
           "mf9upd32.exe": BUILD / "examples" / "mf9upd.exe",
           "sharedrt.exe": BUILD / "examples" / "sharedrt.exe"}
INSTALLED_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\MarrowfenSuite9"
USER_TIMEOUT_MS = 1800000
AUTO_TIMEOUT_MS = 120000


class DemoError(Exception):
    pass


def reachable_display():
    """The user's display when one is set and answers, else None."""
    display = os.environ.get("DISPLAY", "")
    match = re.fullmatch(r"(?:unix)?(?P<host>[^:]*):(?P<number>\d+)(?:\.\d+)?", display)
    if not match:
        return None
    number = int(match["number"])
    try:
        if match["host"] in ("", "unix"):
            sock = socket.socket(socket.AF_UNIX)
            sock.settimeout(3)
            sock.connect("/tmp/.X11-unix/X%d" % number)
        else:
            sock = socket.create_connection((match["host"], 6000 + number), timeout=3)
        sock.close()
    except OSError:
        return None
    return display


def check_build():
    for path in [BUILD / "Launcher.exe", BUILD / "examples" / "box_watcher.exe",
                 BUILD / "helpers" / "runner.exe", BUILD / "helpers" / "box_answerer.exe",
                 *PATCHES.values()]:
        if not path.is_file():
            raise DemoError("%s is missing; build first: make win32" % path)


def build_checker():
    """The preview's tool: the host build of launcher-check."""
    for command in (["cmake", "--preset", "host"],
                    ["cmake", "--build", "build/host", "--target", "launcher-check", "-j",
                     os.environ.get("JOBS", "6")]):
        if subprocess.run(command, cwd=ROOT, stdout=subprocess.DEVNULL).returncode != 0:
            raise DemoError("%s failed" % " ".join(command))


def check_bundle():
    """The bundle checker on the example bundle, laid out as for the run."""
    checked = lay_out_bundle(DEMO / "checked-bundle")
    print("demo: launcher-check on the example bundle:", flush=True)
    check = subprocess.run([str(ROOT / "build" / "tools" / "launcher-check"), str(checked)],
                           stdout=subprocess.PIPE, text=True, errors="replace")
    for line in check.stdout.splitlines():
        print("  | " + line)
    if check.returncode != 0:
        raise DemoError("the example bundle does not check clean (see the findings above)")


def make_prefix(prefix, display):
    if not (prefix.path / "system.reg").exists():
        print("demo: making the Wine prefix %s (once; about half a minute)" % prefix.path,
              flush=True)
    prefix.make(64, display=display or bench.OWN_DISPLAY)


def register_installed(prefix):
    print("demo: registering Marrowfen 9 as installed")
    prefix.registry(['reg add "%s" /v DisplayName /d "Marrowfen 9" /reg:32 /f' % INSTALLED_KEY])


def lay_out_bundle(bundle):
    """The example Launcher.ini with CR LF line ends, the launcher and the
    demo patches, in the folder bundle."""
    if bundle.exists():
        shutil.rmtree(bundle)
    bundle.mkdir(parents=True)
    text = (ROOT / "examples" / "Launcher.ini").read_bytes().replace(b"\r\n", b"\n")
    (bundle / "Launcher.ini").write_bytes(text.replace(b"\n", b"\r\n"))
    shutil.copy(BUILD / "Launcher.exe", bundle / "Launcher.exe")
    for name, source in PATCHES.items():
        shutil.copy(source, bundle / name)
    return bundle


def run_launcher(prefix, user_display):
    """Runs the launcher; returns the runner's result, the boxes and where
    the run's part of launcher.log begins."""
    log = prefix.temp_dir / "launcher.log"
    log_offset = log.stat().st_size if log.exists() else 0
    if user_display:
        print("demo: running Launcher.exe on your display (%s): answer its message boxes there"
              % user_display)
        result, boxes, _ = bench.run_watched(prefix, BUILD / "helpers", BUNDLE_WINDOWS + "Launcher.exe",
                                          [], USER_TIMEOUT_MS,
                                          box_helper=BUILD / "examples" / "box_watcher.exe")
    else:
        print("demo: no display found: running under a private Xvfb (%s)" % prefix.display)
        print("demo: the message boxes are answered automatically (OK)")
        result, boxes, _ = bench.run_watched(prefix, BUILD / "helpers", BUNDLE_WINDOWS + "Launcher.exe",
                                          ["/timeout:%d" % (AUTO_TIMEOUT_MS + 60000)],
                                          AUTO_TIMEOUT_MS)
    return result, boxes, log_offset


def report_boxes(boxes):
    own, foreign = boxes
    shown = [(box, "") for box in own] + [(box, " (of another program)") for box in foreign]
    print("Message boxes (%d):" % len(shown))
    for number, (box, owner) in enumerate(shown, 1):
        who = "by you" if box.pressed == "user" else "automatically: " + box.pressed
        print("  %d. caption \"%s\"%s, buttons %s, answered %s" % (number, box.caption, owner,
                                                                box.buttons, who))
        for line in box.text.rstrip("\n").split("\n"):
            print("     " + line)
    if not shown:
        print("  (none)")


def report_patches(bundle):
    """What ran, from the records the patches keep of their runs."""
    events = bench.read_patch_records(bundle, PATCHES)
    starts = [event for event in events if event.kind == "start"]
    print("Patches (%d run):" % len(starts))
    for start in starts:
        ends = [event for event in events if event.patch == start.patch and event.kind == "end"]
        code = ends[0].detail if ends else "none (did not end)"
        print("  %-14s exit code %s" % (start.patch, code))
        print("  %-14s %s" % ("", start.detail))
    for name in PATCHES:
        if name not in [start.patch for start in starts]:
            print("  %-14s not run" % name)


def report_log(prefix, log_offset):
    log = prefix.temp_dir / "launcher.log"
    data = log.read_bytes() if log.exists() else b""
    run_part = data[log_offset:] if len(data) >= log_offset else data
    lines = [line for line in run_part.decode("latin-1").split("\r\n") if line]
    print("launcher.log of this run (%s\\launcher.log):" % prefix.temp_windows_dir)
    for line in lines:
        print("  " + line)
    if not lines:
        print("  (nothing written)")


def run_preview(prefix, bundle, log_offset, user_display):
    """launcher-check preview on the same bundle and a description of this
    machine, compared with the real run."""
    subprocess.run([sys.executable, str(ROOT / "scripts" / "demo_preview.py"),
                    str(ROOT / "build" / "host" / "launcher-check"), str(DEMO / "preview"),
                    str(bundle), BUNDLE_WINDOWS, str(prefix.temp_dir), prefix.temp_windows_dir,
                    str(log_offset), str(prefix.drive_c / bench.CONTROL_DIR_NAME / "boxes"),
                    "user" if user_display else "auto"], check=False)


def main():
    prefix = bench.Prefix(Path(os.environ.get("DEMO_PREFIX", DEMO / "prefix")).resolve())
    user_display = reachable_display()
    try:
        check_build()
        build_checker()
        check_bundle()
        make_prefix(prefix, user_display)
        register_installed(prefix)
        bundle = lay_out_bundle(prefix.drive_c / BUNDLE_NAME)
        result, boxes, log_offset = run_launcher(prefix, user_display)
    except (DemoError, bench.BenchError, OSError) as error:
        print("demo: %s" % error, file=sys.stderr)
        return 1
    finally:
        prefix.end()

    print()
    print("=== make demo: %sLauncher.exe, the example bundle ===" % BUNDLE_WINDOWS)
    print("Wine prefix %s (64-bit Windows), Marrowfen 9 registered as installed" % prefix.path)
    if user_display:
        print("Boxes shown on your display %s and answered by you" % user_display)
    else:
        print("No display found: the run had a private Xvfb and its boxes were answered")
        print("automatically (OK)")
    print("Launcher.exe ended: %s" % result)
    print()
    report_boxes(boxes)
    print()
    report_patches(bundle)
    print()
    report_log(prefix, log_offset)
    run_preview(prefix, bundle, log_offset, user_display)
    return 0


if __name__ == "__main__":
    sys.exit(main())
