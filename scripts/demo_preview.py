#!/usr/bin/env python3
"""make demo, last step: the preview of the example bundle beside the real run.

Describes the demo's Wine machine for `launcher-check preview` (64-bit
Windows, the prefix's temporary directory and bundle folder, Marrowfen 9
installed in the 32-bit view, what the demo patches return there, the log
that earlier demo runs left), runs the preview on the same bundle folder,
prints its report and says whether it agrees with the real run: launcher.log
byte for byte, the message boxes, the patches started.

  demo_preview.py CHECKER WORK BUNDLE BUNDLE_WINDOWS TEMP TEMP_WINDOWS LOG_OFFSET BOXES MODE
"""

import json
import re
import subprocess
import sys
from pathlib import Path


def unescape(text):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r", "t": "\t"}.get(m[1], m[1]), text)


def real_starts(log):
    """(executable, parameters) of the patches the real run started: an
    "Executable to launch" line followed by its parameters and an outcome."""
    lines = [line.strip() for line in log.decode("latin-1").split("\r\n")]
    starts = []
    for index, line in enumerate(lines):
        if line.startswith("Executable to launch: ") and index + 2 < len(lines):
            parameters = lines[index + 1]
            following = lines[index + 2]
            if parameters.startswith("With command-line parameters:") and not (
                    following.startswith(">> ") or following.startswith("Executable")):
                starts.append((line[len("Executable to launch: "):],
                               parameters[len("With command-line parameters:"):].strip()))
    return starts


def main():
    (checker, work, bundle, bundle_windows, temp, temp_windows, log_offset, boxes_file,
     mode) = sys.argv[1:]
    work, temp = Path(work), Path(temp)
    work.mkdir(parents=True, exist_ok=True)
    log_file = temp / "launcher.log"
    real_log = log_file.read_bytes() if log_file.exists() else None
    earlier = real_log[:int(log_offset)] if real_log is not None else b""
    (work / "earlier.log").write_bytes(earlier)
    description = "\r\n".join([
        "; The demo's Wine prefix, as launcher-check preview sees it.",
        "[Machine]",
        "Windows=64",
        "Temp=%s\\" % temp_windows,
        "Folder=%s" % bundle_windows,
        "ExistingLog=earlier.log   ; what earlier demo runs left in launcher.log",
        "[Installed]",
        "MarrowfenSuite9=32",
        "[ExitCodes]               ; what the demo patches return on this machine",
        "mf9upd64.exe=0",
        "mf9upd32.exe=0",
        "sharedrt.exe=3010",
    ]) + "\r\n"
    (work / "machine.ini").write_text(description)
    common = [checker, "preview", "--machine", str(work / "machine.ini")]
    text = subprocess.run(common + [bundle], capture_output=True, text=True)
    document = subprocess.run(common + ["--json", "--log", str(work / "launcher.log"), bundle],
                              capture_output=True, text=True)
    print()
    print("=== The preview of the same bundle: launcher-check preview ===")
    print("Machine description (%s):" % (work / "machine.ini"))
    for line in description.splitlines():
        print(("  " + line).rstrip())
    print()
    if text.returncode != 0 or document.returncode != 0:
        print("demo: the preview failed: %s%s" % (text.stderr, document.stderr))
        return 1
    # The report without the earlier runs' part of the log, as above.
    report = text.stdout.split("\nlauncher.log (", 1)[0]
    for line in report.rstrip("\n").split("\n"):
        print(("  " + line).rstrip())
    print()

    preview = json.loads(document.stdout)
    preview_log = (work / "launcher.log").read_bytes() if preview["log"]["exists"] else None
    real_boxes = []
    if Path(boxes_file).exists():
        for line in Path(boxes_file).read_text(encoding="utf-8").splitlines():
            fields = line.split("\t")
            if fields[0] == "box" and len(fields) == 5:
                real_boxes.append((unescape(fields[1]), unescape(fields[2]), fields[3]))
    preview_boxes = [(b["caption"], b["text"], b["buttons"]) for b in preview["boxes"]]
    starts = [(s["path"], s["parameters"]) for s in preview["starts"] if s["started"]]
    real = real_starts((real_log or b"")[len(earlier):])
    checks = [
        ("launcher.log byte for byte (%d bytes)" % len(real_log or b""), preview_log == real_log),
        ("the message boxes (%d)" % len(real_boxes), preview_boxes == real_boxes),
        ("the patches started (%d)" % len(real), starts == real),
    ]
    agree = all(ok for _, ok in checks)
    print("The preview %s the real run:" % ("agrees with" if agree else "DIFFERS from"))
    for what, ok in checks:
        print("  %-10s %s" % ("same:" if ok else "DIFFERENT:", what))
    if preview_boxes != real_boxes:
        print("  real boxes:    %r" % real_boxes)
        print("  preview boxes: %r" % preview_boxes)
    if starts != real:
        print("  real starts:    %r" % real)
        print("  preview starts: %r" % starts)
    if mode == "user":
        print("  (you answered the real boxes; the preview pressed OK where it asks)")
    return 0 if agree else 1


if __name__ == "__main__":
    sys.exit(main())
