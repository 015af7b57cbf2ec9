"""The preview's twin of every Wine scenario.

After the real Launcher.exe has run a scenario's case under Wine, check()
describes the same machine for `launcher-check preview` - the prefix's
architecture, the bundle folder as the launcher saw it, the temporary
directory, the uninstall keys, the open windows, Util.dll's answers, the
patches' exit codes and the answers given to the boxes - runs the host
preview on the same bundle folder (the prefix's drive_c path of it) and
compares launcher.log byte for byte, the boxes, the patches started, the
calls into Util.dll and the exit code with what the real run left.

Where a scenario says that Windows decides a text (a pattern in its
expected log or boxes), the preview's text must match that pattern instead
of equalling Wine's.

Only the Python standard library is used.
"""

import difflib
import json
import ntpath
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

# Scenarios whose runs the preview does not repeat, with the reason.  What
# concerns the Wine set-up itself (prefix set-up and clean-up, the helpers'
# own check, the test libraries' export tables) is no scenario and never
# comes here.
EXCLUDED = {
    "quiet_wait": "the preview has no clock: an application that closes while a quiet run "
                  "waits for it is the host tests' (the simulated machine's Sleep)",
    "quiet_second_launcher": "two launchers run at once, as in second_launcher",
    "second_launcher": "two launchers run at once and the log interleaves the lines of both "
                       "processes; the preview runs one launcher (a machine where another "
                       "launcher of the bundle runs is [Machine] AnotherLauncher=1, shown by "
                       "the host tests)",
    "launchers_together": "ten launchers run at once and the log interleaves their lines; the "
                          "preview runs one launcher",
    "planted_log_link": "the machine description has no links; the host tests show the "
                        "simulated machine refusing a linked log",
    "quiet_log_refused": "the machine description has no links; the host tests show the "
                         "simulated machine's quiet run falling back to a log of its own",
    "quiet_log_path_refused": "the machine description has no links nor devices; the host "
                              "tests show the simulated machine's quiet run falling back",
}

CRASH_EXIT_CODE = 0xC0000005


def _exit_codes(outcome):
    """The exit code each patch ended with in the real run, from its record."""
    codes = {}
    for name, lines in outcome.records.items():
        for line in lines:
            fields = line.split("\t")
            if fields[0] == "end":
                codes[name] = int(fields[3])
            elif fields[0] == "crash":
                codes[name] = CRASH_EXIT_CODE
    return codes


def describe(bench, setup, outcome):
    """The machine description of one case, as INI text."""
    lines = ["[Machine]",
             "Windows=%d" % (64 if bench.os64 else 32),
             "Temp=%s\\" % bench.temp_windows_dir,
             "Folder=%s" % bench.bundle_windows_dir]
    if setup.no_temp_dir:
        lines.append("TempExists=0")
    if setup.existing_log is not None:
        lines.append("ExistingLog=existing.log")
    if setup.current_folder is not None:
        lines.append("CurrentFolder=%s" % setup.current_folder)
    if setup.arguments:
        lines.append("CommandLine=" + " ".join(
            '"%s"' % argument if " " in argument else argument for argument in setup.arguments))
    lines.append("[Installed]")
    for name, view in setup.registry:
        # The launcher asks only for names cut at their first "=", so a key
        # with "=" in its name can never be what it finds.
        if "=" not in name:
            lines.append("%s=%s" % (name, view))
    # A window on a desktop of its own is out of the launcher's sight; its
    # process is not.
    lines.append("[Processes]")
    lines += ["%s=1" % window.owner_image for window in setup.windows if window.desktop]
    lines += ["%s=1" % name for name in setup.processes]
    lines.append("[Windows]")
    for window in setup.windows:
        if window.desktop:
            continue
        if window.window_class is not None:
            lines.append("%s=class" % window.window_class)
        if window.title is not None:
            lines.append("%s=title" % window.title)
    # A patch laid out beside the bundle folder ("../x.exe") is a file of the
    # machine, outside the bundle.
    outside = [ntpath.normpath(bench.bundle_windows_dir + name.replace("/", "\\"))
               for name in setup.patches if name.startswith("../")]
    if outside:
        lines.append("[Files]")
        lines += ["%s=1" % path for path in outside]
    lines += ["[Util]",
              "IsRunning=%d" % setup.util_answers.get("isrun", 0),
              "Terminate=%d" % setup.util_answers.get("terminate", 0),
              "[ExitCodes]"]
    for name, code in sorted(_exit_codes(outcome).items()):
        lines.append("%s=%d" % (name, code))
    lines.append("[Answers]")
    asking = [box for box in outcome.boxes if box.buttons == "OK,Cancel"]
    for number, box in enumerate(asking, 1):
        lines.append("%d=%s" % (number, box.pressed))
    return "\r\n".join(lines) + "\r\n"


def run_preview(preview, bench, setup, outcome, description=None):
    """Runs the host preview on the case's bundle; returns (document, log
    bytes or None, description text).  description: the machine description
    to use instead of describe()'s."""
    work = Path(tempfile.mkdtemp(prefix="preview-", dir=str(bench.prefix.path.parent)))
    try:
        if description is None:
            description = describe(bench, setup, outcome)
        (work / "machine.ini").write_text(description, encoding="utf-8-sig")
        if setup.existing_log is not None:
            (work / "existing.log").write_bytes(setup.existing_log)
        # The real run reads Launcher.ini through Wine's reader: so does its twin.
        result = subprocess.run(
            [str(preview), "preview", "--ini-dialect", "wine", "--machine",
             str(work / "machine.ini"), "--log", str(work / "launcher.log"), "--json",
             str(bench.bundle)],
            stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        if result.returncode != 0:
            return None, None, description + "\n(preview exit %d: %s)" % (
                result.returncode, result.stderr.decode(errors="replace"))
        document = json.loads(result.stdout.decode("utf-8"))
        log = (work / "launcher.log").read_bytes() if document["log"]["exists"] else None
        return document, log, description
    finally:
        shutil.rmtree(work, ignore_errors=True)


def _is_pattern(item):
    return hasattr(item, "fullmatch")


def _lines(data):
    return data.decode("latin-1").split("\r\n")


# What a quiet run's own lines hold that differs from run to run: the run's
# id (its process id and start time), the identity line's process and start,
# a patch's duration and the end time.  The preview's machine has a fixed
# process id and clock; where no pattern of the scenario says what to expect,
# both logs are compared with these parts masked alike.
_RUN_VARIABLES = [
    (re.compile(rb"\[\d+ \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\] "), b"[PID TIME] "),
    (re.compile(rb"process \d+, started \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"),
     b"process PID, started TIME"),
    (re.compile(rb"after \d+\.\d s"), b"after S s"),
    (re.compile(rb"; ended \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"), b"; ended TIME"),
]


def _masked(log):
    for pattern, replacement in _RUN_VARIABLES:
        log = pattern.sub(replacement, log)
    return log


def _log_failures(real, preview, expect):
    if real is None or preview is None:
        if real is None and preview is None:
            return []
        return ["launcher.log: real %s, preview %s" % (
            "none" if real is None else "%d bytes" % len(real),
            "none" if preview is None else "%d bytes" % len(preview))]
    patterns = {}
    if expect.log is not None:
        offset = len(_lines(expect.log_before)) - 1
        for index, line in enumerate(expect.log):
            if _is_pattern(line):
                patterns[offset + index] = line
    if not patterns:
        if _masked(real) == _masked(preview):
            return []
    else:
        real_lines, preview_lines = _lines(real), _lines(preview)
        same = len(real_lines) == len(preview_lines) and all(
            (patterns[i].fullmatch(p) is not None) if i in patterns else r == p
            for i, (r, p) in enumerate(zip(real_lines, preview_lines)))
        if same:
            return []
    diff = difflib.unified_diff([repr(line) for line in _lines(real)],
                                [repr(line) for line in _lines(preview)],
                                "real launcher.log", "preview launcher.log", lineterm="")
    return ["launcher.log differs (lines split at CR LF):\n" + "\n".join(diff)]


def _box_failures(real_boxes, preview_boxes, expect):
    shown = ["%r" % ((b.caption, b.text, b.buttons, b.pressed),) for b in real_boxes]
    previewed = ["%r" % ((b["caption"], b["text"], b["buttons"], b["answer"]),)
                 for b in preview_boxes]
    same = len(real_boxes) == len(preview_boxes)
    for index, (real, preview) in enumerate(zip(real_boxes, preview_boxes)):
        expected = expect.boxes[index] if index < len(expect.boxes) else None
        for field, key in (("caption", "caption"), ("text", "text")):
            wanted = getattr(expected, field) if expected is not None else None
            if _is_pattern(wanted):
                same = same and wanted.fullmatch(preview[key]) is not None
            else:
                same = same and getattr(real, field) == preview[key]
        same = same and real.buttons == preview["buttons"] and real.pressed == preview["answer"]
    if same:
        return []
    diff = difflib.unified_diff(shown, previewed, "real boxes", "preview boxes", lineterm="")
    return ["message boxes differ:\n" + "\n".join(diff)]


def _folder(path):
    return path if len(path) <= 3 else path.rstrip("\\")


def check(preview, bench, setup, outcome, expect, name, description=None):
    """The hook: the failures of the preview's twin of one real run.
    description: the machine description to use instead of describe()'s."""
    scenario = name.split(":", 1)[0]
    if scenario in EXCLUDED:
        return []
    document, log, description = run_preview(preview, bench, setup, outcome, description)
    if document is None:
        return ["[%s] preview did not run; machine description:\n%s" % (name, description)]
    failures = _log_failures(outcome.log, log, expect)
    failures += _box_failures(outcome.boxes, document["boxes"], expect)
    folder = bench.bundle_windows_dir
    starts = [(start["path"][len(folder):] if start["path"].startswith(folder) else start["path"],
               start["parameters"]) for start in document["starts"] if start["started"]]
    # A start names the file as its key does, the real run's record as the
    # file is named: the same file in Windows' eyes, in any case and with
    # any "..".
    def same_file(path):
        return ntpath.normpath(path.replace("/", "\\")).upper()
    if [(same_file(p), a) for p, a in starts] != [(same_file(p), a) for p, a in outcome.starts]:
        failures.append("patches started differ: real %r, preview %r" % (outcome.starts, starts))
    started = [start for start in document["starts"] if start["started"]]
    # The folder each patch starts in, where the preview tells it.
    if started and all("directory" in start for start in started):
        folders = [_folder(start["directory"]) for start in started]
        real_folders = [_folder(folder) for folder in outcome.start_folders]
        if folders != real_folders:
            failures.append("working folders of the patches differ: real %r, preview %r" % (
                real_folders, folders))
    calls = (["load"] if document["util_dll"]["loaded"] else []) + document["util_dll"]["calls"]
    # Util.calls also holds the lines of the libraries a test Util.dll needs
    # ("part load"); the preview tells of Util.dll's own load and calls.
    real_calls = [line for line in outcome.util_calls if line == "load" or line.startswith("fn")]
    if calls != real_calls:
        failures.append("Util.dll calls differ: real %r, preview %r" % (real_calls, calls))
    if outcome.result != "exit %d" % document["exit_code"]:
        failures.append("exit code: real %r, preview %d" % (outcome.result, document["exit_code"]))
    if failures:
        failures.append("machine description of the preview:\n" + description)
    return ["[%s] preview: %s" % (name, failure) for failure in failures]
