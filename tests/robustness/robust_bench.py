"""What the robustness suite adds to the Wine bench: cases with a step of
their own before the launcher starts, and the checks that every run of the
suite must pass.

Every run, whatever the case, must end with exit code 0 within a bound, show
no box of any other program (a crash report, a loader error), and leave a
well-formed launcher.log.  Cases whose run can be told in advance are also
compared in full with the run they must give.
"""

import dataclasses
import shutil
import subprocess
import time
from dataclasses import dataclass

import bench as bench_module
import scenarios

# A run that needs longer than this counts as hung, even when the runner's own
# time-out, which ends it for good, is longer still.  The slowest case (an
# application section of hundreds of uninstall keys) takes about 1 s.
RUN_BOUND_SECONDS = 20

SKIPPED = 77

TRACED_FUNCTIONS = ("wWinMain", "GetArch", "IsInstalled")


class CannotSetUp(Exception):
    """This machine cannot put the fault of a case in place."""


@dataclass
class Case:
    name: str
    setup: bench_module.Setup
    ini_bytes: bytes = None       # Launcher.ini byte for byte, over what setup.ini gave
    expect: scenarios.Expect = None   # the whole run, when it can be told in advance
    earlier_log: bytes = None     # launcher.log as earlier runs left it
    log_written: bool = True      # False: the run cannot write its log at all
    before_launch: object = None  # (bench) -> state; the fault put in place
    after_run: object = None      # (bench, state); always called, the fault removed
    check: object = None          # (bench, outcome, state) -> problems of the case's own


class RobustBench(bench_module.Bench):
    """Bench.run with the case's own step as its "before the launch" step."""

    def run_case(self, case):
        """Returns the outcome, the wall time of the run and the state that
        the case's own steps kept."""
        # A fault left behind by an interrupted run would stop the bench from
        # clearing the log.
        release_file(self.log_file)
        state = {}

        def before(bench):
            if case.ini_bytes is not None:
                (bench.bundle / "Launcher.ini").write_bytes(case.ini_bytes)
            if case.earlier_log is not None:
                bench.log_file.write_bytes(case.earlier_log)
            if case.before_launch is not None:
                state["value"] = case.before_launch(bench)

        began = time.monotonic()
        try:
            outcome = self.run(case.setup, before_launch=before)
            return outcome, time.monotonic() - began, state.get("value")
        finally:
            if case.after_run is not None:
                case.after_run(self, state.get("value"))
            release_file(self.log_file)


def release_file(path):
    """Undoes what make_read_only did, for a file that may not exist."""
    if path.exists():
        if shutil.which("chattr"):
            subprocess.run(["chattr", "-i", str(path)], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
        path.chmod(0o644)


def make_read_only(path):
    """Read-only the way Windows sees it (the DOS attribute, which Wine keeps
    as the Unix write permissions); for root, who writes whatever the
    permissions say, the file is made immutable as well."""
    path.chmod(0o444)
    try:
        with open(path, "ab"):
            pass
    except PermissionError:
        return
    if not shutil.which("chattr"):
        path.chmod(0o644)
        raise CannotSetUp("%s stays writable for this user, and there is no chattr" % path)
    result = subprocess.run(["chattr", "+i", str(path)], capture_output=True, text=True,
                            check=False)
    try:
        with open(path, "ab"):
            pass
    except PermissionError:
        return
    release_file(path)
    raise CannotSetUp("cannot make %s read-only for this user (chattr: %s)" %
                      (path, (result.stderr or "no effect").strip()))


def check_log_form(data):
    """Problems with the form of one run's part of launcher.log: lines ended
    by CR LF and by nothing else, the entry of wWinMain first, every leave
    line closing the innermost open function at the column it was opened in,
    message lines three columns deeper than the function they belong to, and
    nothing after the leave line of wWinMain."""
    if not data:
        return ["the run wrote no line to launcher.log"]
    problems = []
    if not data.endswith(b"\r\n"):
        problems.append("launcher.log does not end with CR LF")
    lines = data.split(b"\r\n")
    if lines[-1] == b"":
        lines.pop()
    open_functions = []
    ended = False
    for number, raw in enumerate(lines, 1):
        if len(problems) >= 10:
            problems.append("(further problems not listed)")
            break
        if b"\n" in raw or b"\r" in raw:
            problems.append("line %d holds a line end other than CR LF: %r" % (number, raw[:80]))
            continue
        text = raw.decode("latin-1")
        if ended:
            problems.append("line %d follows the leave line of wWinMain: %r" % (number, text[:80]))
            continue
        spaces = len(text) - len(text.lstrip(" "))
        rest = text[spaces:]
        depth = len(open_functions)
        if number == 1 and text != ">> wWinMain":
            problems.append("line 1 is %r, not the entry of wWinMain" % text[:80])
            break
        if depth > 0 and spaces >= 3 * depth + 3:
            continue  # a message line of the innermost open function
        if spaces == 3 * depth and rest.startswith(">> "):
            name = rest[3:]
            if name not in TRACED_FUNCTIONS or (name == "wWinMain") != (depth == 0):
                problems.append("line %d enters %r at depth %d" % (number, name, depth))
            open_functions.append(name)
        elif depth > 0 and spaces == 3 * (depth - 1) and rest.startswith("<< "):
            name = rest[3:]
            if name != open_functions[-1]:
                problems.append("line %d leaves %r while %r is the innermost open function" %
                                (number, name, open_functions[-1]))
            open_functions.pop()
            ended = not open_functions
        else:
            problems.append("line %d is no enter, leave or message line at depth %d: %r" %
                            (number, depth, text[:80]))
    if not ended and len(problems) < 10:
        problems.append("the run's last line is not the leave line of wWinMain; still open: %r" %
                        open_functions)
    return problems


def kept_part(earlier):
    """What must be left of the earlier content once a run has appended to
    it: all of it, less one end-of-file mark (0x1A) at its very end."""
    return earlier[:-1] if earlier.endswith(b"\x1a") else earlier


def judge(bench, case, outcome, seconds, state):
    problems = []
    log = outcome.log if outcome.log is not None else b""
    earlier = case.earlier_log or b""
    if case.log_written:
        kept = kept_part(earlier)
    else:
        kept = earlier
    if not log.startswith(kept):
        problems.append("the earlier content of launcher.log was changed: it began %r, now %r" %
                        (kept[:120], log[:120]))
        run_part = log
    else:
        run_part = log[len(kept):]
    if outcome.log is None and case.earlier_log is not None:
        problems.append("launcher.log with its earlier content is gone")
    if case.log_written:
        problems += check_log_form(run_part)
    elif run_part:
        problems.append("the run wrote to launcher.log although it could not: %r" %
                        run_part[:120])
    if seconds > RUN_BOUND_SECONDS:
        problems.append("the run took %.1f s (bound %d s)" % (seconds, RUN_BOUND_SECONDS))
    if case.expect is not None:
        # The exact comparison sees the run's own lines only.
        problems += scenarios.compare(dataclasses.replace(outcome, log=run_part), case.expect,
                                      case.name)
    else:
        if outcome.result != "exit 0":
            problems.append("launcher result: expected 'exit 0', actual %r%s" % (
                outcome.result,
                "; Wine's output meanwhile:\n" + outcome.wine_log if outcome.wine_log else ""))
        if outcome.foreign_boxes:
            problems.append("boxes of other programs appeared: %r" % outcome.foreign_boxes)
    if case.check is not None:
        problems += case.check(bench, outcome, state)
    return ["[%s] %s" % (case.name, problem) if not problem.startswith("[") else problem
            for problem in problems]
