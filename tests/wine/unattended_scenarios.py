"""Quiet runs of the real Launcher.exe under Wine, as deployment engines
start it: every way out with its exit code, with a display (no box may
appear: the box watcher must see none) and without one; /log; the wait for
an application to close; an application whose window lies on another
desktop, found by its process; the receipt in the registry view it belongs
in; and a second quiet launcher.

Imported by scenarios.py, whose registry and checks these scenarios use.
"""

import re
import subprocess
import time

from bench import (CONTROL_WINDOWS_DIR, LOGS_WINDOWS_DIR, NO_FILE, VICTIM_BYTES, Setup, Window,
                   wine_command)
from scenarios import (ERROR_LINE, FAILED_LINE, MISSING_LINE, OK_LINE, REBOOT_LINE, Expect, Trace,
                       arch_section, ini, scenario)

CAPTION = "Quiet Caption"
BRANDING = "Quiet Suite"
MAIN = ("Main", ["PatchBranding=" + CAPTION, "Branding=" + BRANDING])
MEANING = {0: "success", 1602: "cancelled", 1603: "a patch failed", 1618: "retry later",
           1619: "no Launcher.ini", 1620: "no patch listed", 1639: "bad command line",
           1641: "restart started", 1642: "nothing to patch", 3010: "a restart is needed"}
CLOSE_TEXT = "Please close the following applications, then apply the patch again: - "
DESKTOP = "pl-user-session"


class QuietTrace(Trace):
    """The trace of a quiet run: the plain run's, with the command line after
    the entry line and the exit code before the leave line."""

    def __init__(self, bench, arguments):
        super().__init__(bench)
        self.enter("wWinMain")
        self.msg("Command line: " + " ".join(arguments))

    def paths(self):
        self.msg("Ini file path : " + self.ini_path)
        self.msg("Util dll file path : " + self.bench.bundle_windows_dir + "Util.dll")
        return self

    def box(self, text):
        self.msg("Box: " + text)

    def finish(self, code):
        self.msg("Exit code: %d (%s)" % (code, MEANING[code]))
        return self.end()


def _marrowfen(bench, processes=""):
    sections = [MAIN, (arch_section(bench), ["mf.exe=/exit:0"]), ("Apps", ["mf.exe=Marrowfen 9"]),
                ("Marrowfen 9", ["MarrowfenSuite9"])]
    if processes:
        sections.append(("Processes", ["Marrowfen 9=" + processes]))
    return ini(*sections)


def _patch_cases(bench, no_display):
    """(name, Launcher.ini, patches, broken patches, registry, windows,
    trace-filling function, exit code, starts[, processes])."""
    section = arch_section(bench)
    cases = []
    for code, line, exit_code in [(0, OK_LINE, 0), (3010, REBOOT_LINE, 3010),
                                  (1604, FAILED_LINE, 1603), (1642, MISSING_LINE, 1642),
                                  (1641, ERROR_LINE, 1641)]:
        def fill(trace, line=line, code=code):
            trace.arch()
            trace.patches_begin()
            trace.launch("p.exe", "/exit:%d" % code, line)
            if line != ERROR_LINE:
                trace.box("Patch has been applied successfully for 1 component(s): - App P"
                          if code in (0, 3010) else
                          "The patch did not find any component of %s on the computer." % BRANDING)
        cases.append(("patch ends with %d" % code,
                      ini(MAIN, (section, ["p.exe=/exit:%d" % code]), ("Apps", ["p.exe=App P"])),
                      ("p.exe",), (), (), (), fill, exit_code, [("p.exe", "/exit:%d" % code)]))

    def cancelled(trace):
        trace.arch()
        trace.patches_begin()
        trace.launch("p.exe", "/exit:1602")
        trace.box("Do you agree to cancel the installation? None of the %s components will be "
                  "patched." % BRANDING)
        trace.msg("User pressed CANCEL. Installation process will continue with the remaining "
                  "components...")
        trace.launch("q.exe", "/exit:0", OK_LINE)
        trace.box("Patch has been applied successfully for 1 component(s): - App Q")
    cases.append(("a cancelled patch, the question not shown",
                  ini(MAIN, (section, ["p.exe=/exit:1602", "q.exe=/exit:0"]),
                      ("Apps", ["p.exe=App P", "q.exe=App Q"])),
                  ("p.exe", "q.exe"), (), (), (), cancelled, 1602,
                  [("p.exe", "/exit:1602"), ("q.exe", "/exit:0")]))

    def broken(trace):
        trace.arch()
        trace.patches_begin()
        trace.launch("broken.exe", "/exit:0")
        trace.lines.append(re.compile(r"      The patch could not be started, Windows error code: \d+"))
        trace.msg(ERROR_LINE)
    cases.append(("a patch that cannot start, no shell box",
                  ini(MAIN, (section, ["broken.exe=/exit:0"]), ("Apps", ["broken.exe=App B"])),
                  (), ("broken.exe",), (), (), broken, 1603, []))

    def open_window(trace):
        trace.arch()
        trace.box(CLOSE_TEXT + "Marrowfen 9")
    # Without a display no window can be made: the application is found by
    # its process, as from session 0.
    if no_display:
        cases.append(("an application concerned runs", _marrowfen(bench, "marrowfen.exe"),
                      ("mf.exe",), (), [("MarrowfenSuite9", "32")], (), open_window, 1618, [],
                      ("marrowfen.exe",)))
    else:
        cases.append(("an application concerned is open", _marrowfen(bench), ("mf.exe",), (),
                      [("MarrowfenSuite9", "32")], (Window(window_class="FENWARD$MAIN"),),
                      open_window, 1618, []))

    def not_installed(trace):
        trace.arch()
        trace.installed("marrowfen 9", [False])
        trace.patches_begin()
        trace.box("The patch did not find any component of %s on the computer." % BRANDING)
    cases.append(("nothing installed", _marrowfen(bench), ("mf.exe",), (), (), (), not_installed,
                  1642, []))
    return cases


def _ways_out(bench, no_display):
    arguments = ("/quiet",)
    yield "bad switch", Setup(ini=_marrowfen(bench), patches=("mf.exe",),
                              arguments=("/quiet", "/passive"), no_display=no_display), Expect(
        log=QuietTrace(bench, ("/quiet", "/passive")).lines + [
            "      Bad switch: /passive", "      Exit code: 1639 (bad command line)",
            "<< wWinMain"],
        result="exit 1639")
    trace = QuietTrace(bench, arguments).paths()
    trace.msg("There is no INI-file, or the program cannot access it: " + trace.ini_path)
    yield "no Launcher.ini", Setup(ini=None, arguments=arguments, no_display=no_display), Expect(
        log=trace.finish(1619), result="exit 1619")
    trace = QuietTrace(bench, arguments).paths()
    trace.arch()
    trace.arch()
    trace.msg("No section or No entries for this section: " +
              ("[Run/Run64]" if bench.os64 else "[Run/Run32]"))
    yield "no run keys", Setup(ini=ini(MAIN), arguments=arguments, no_display=no_display), Expect(
        log=trace.finish(1620), result="exit 1620")
    for case in _patch_cases(bench, no_display):
        name, text, patches, broken, registry, windows, fill, code, starts = case[:9]
        trace = QuietTrace(bench, arguments).paths()
        fill(trace)
        yield name, Setup(ini=text, patches=patches, broken_patches=broken, registry=registry,
                          windows=windows, arguments=arguments, no_display=no_display,
                          processes=case[9] if len(case) > 9 else ()), Expect(
            log=trace.finish(code), starts=starts, result="exit %d" % code)


@scenario()
def quiet_ways_out(bench):
    """Every way out of a quiet run with the prefix's display: the exit code
    of the table, the trace with its first and last line and one line for
    each box not shown, and no box on the screen, the shell's included."""
    yield from _ways_out(bench, False)


@scenario()
def quiet_ways_out_without_display(bench):
    """The same without a display (DISPLAY unset, a session of its own),
    where a box could not even be shown."""
    yield from _ways_out(bench, True)


@scenario()
def quiet_log_file(bench):
    """/log FILE, a path with blanks and a letter beyond ASCII: the trace goes
    there, in launcher.log's format, and launcher.log is not written."""
    path = bench.temp_windows_dir + "\\Quiet r\u00e9sum\u00e9 log.txt"
    text = ini(MAIN, (arch_section(bench), ["p.exe=/exit:0"]), ("Apps", ["p.exe=App P"]))
    for arguments in [("/quiet", "/log", path), ("/LOG", path)]:
        quiet = arguments[0] == "/quiet"
        trace = QuietTrace(bench, arguments).paths() if quiet else Trace(bench).begin()
        trace.arch()
        trace.patches_begin()
        trace.launch("p.exe", "/exit:0", OK_LINE)
        if quiet:
            trace.box("Patch has been applied successfully for 1 component(s): - App P")
        log = trace.finish(0) if quiet else trace.end()
        boxes = [] if quiet else [_summary_box(["App P"])]
        yield ("quiet" if quiet else "plain"), Setup(
            ini=text, patches=("p.exe",), arguments=arguments, log_file=path), Expect(
            log=log, boxes=boxes, starts=[("p.exe", "/exit:0")])


def _one_patch_quiet(bench, arguments):
    trace = QuietTrace(bench, arguments).paths()
    trace.arch()
    trace.patches_begin()
    trace.launch("p.exe", "/exit:0", OK_LINE)
    trace.box("Patch has been applied successfully for 1 component(s): - App P")
    return trace.finish(0)


def _refused(path):
    return "   Log file refused, the trace goes on here: " + path


@scenario()
def quiet_log_refused(bench):
    """A launcher.log planted as a link of any kind, or a folder: the quiet
    run writes nothing through it and goes on in a file of its own beside
    it, launcher-YYYYMMDD-HHMMSS-PID.log, whose first line names the refused
    file; the run and its exit code are the same."""
    text = ini(MAIN, (arch_section(bench), ["p.exe=/exit:0"]), ("Apps", ["p.exe=App P"]))
    arguments = ("/quiet",)
    fallback = [_refused(bench.temp_windows_dir + "\\launcher.log")] + _one_patch_quiet(
        bench, arguments)
    cases = [("a symbolic link to another file", dict(log_link="symbolic"),
              dict(log=[], log_before=VICTIM_BYTES, victim=VICTIM_BYTES)),
             ("a symbolic link to a file beside it",
              dict(log_link="symbolic", victim_beside=True),
              dict(log=[], log_before=VICTIM_BYTES, victim=VICTIM_BYTES)),
             ("a hard link", dict(log_link="hard"),
              dict(log=[], log_before=VICTIM_BYTES, victim=VICTIM_BYTES)),
             ("a symbolic link that leads nowhere", dict(log_link="dangling"),
              dict(log=None, victim=NO_FILE)),
             ("a link to a folder", dict(log_link="folder"), dict(log=None)),
             ("a folder", dict(log_link="directory"), dict(log=None))]
    for name, planted, expected in cases:
        yield name, Setup(ini=text, patches=("p.exe",), arguments=arguments, **planted), Expect(
            starts=[("p.exe", "/exit:0")], fallback=fallback, result="exit 0", **expected)


@scenario()
def log_path_made(bench):
    """/log FILE in folders still missing (made, one after another), and 300
    characters long: the trace goes there, in quiet and in plain runs."""
    text = ini(MAIN, (arch_section(bench), ["p.exe=/exit:0"]), ("Apps", ["p.exe=App P"]))
    deep = LOGS_WINDOWS_DIR + "a\\b\\c\\run.log"
    long_folder = LOGS_WINDOWS_DIR + "\\".join(["f%02d" % i + "x" * 60 for i in range(4)]) + "\\"
    long_path = long_folder + "r" * (300 - len(long_folder) - 4) + ".log"
    for name, path in (("in folders still missing", deep), ("300 characters long", long_path)):
        for arguments in [("/quiet", "/log", path), ("/log", path)]:
            quiet = arguments[0] == "/quiet"
            log = _one_patch_quiet(bench, arguments) if quiet else _plain_one_patch(bench)
            yield "%s, %s" % (name, "quiet" if quiet else "plain"), Setup(
                ini=text, patches=("p.exe",), arguments=arguments, log_file=path), Expect(
                log=log, boxes=[] if quiet else [_summary_box(["App P"])],
                starts=[("p.exe", "/exit:0")], fallback=[])


@scenario()
def quiet_log_path_refused(bench):
    """/log FILE refused: planted as a link to a file beside it, a folder,
    behind a folder link, the NUL device.  The trace goes on in a file of its
    own beside it, or in the temporary directory where nothing can be made
    beside it (behind the link, a device); the file behind the link keeps
    every byte."""
    text = ini(MAIN, (arch_section(bench), ["p.exe=/exit:0"]), ("Apps", ["p.exe=App P"]))
    run = LOGS_WINDOWS_DIR + "run.log"
    linked = LOGS_WINDOWS_DIR + "linked\\run.log"
    cases = [("a symbolic link to a file beside it", run,
              dict(log_link="symbolic", victim_beside=True),
              dict(log=[], log_before=VICTIM_BYTES, victim=VICTIM_BYTES)),
             ("a folder", run, dict(log_link="directory"), dict(log=None)),
             ("behind a folder link", linked, dict(log_folder_link=True),
              dict(log=[], log_before=VICTIM_BYTES, victim=VICTIM_BYTES)),
             ("the NUL device", "NUL", dict(), dict(log=None))]
    for name, path, planted, expected in cases:
        arguments = ("/quiet", "/log", path)
        yield name, Setup(ini=text, patches=("p.exe",), arguments=arguments,
                          log_file=path if path != "NUL" else None, **planted), Expect(
            starts=[("p.exe", "/exit:0")], result="exit 0",
            fallback=[_refused(path)] + _one_patch_quiet(bench, arguments), **expected)


def _plain_one_patch(bench):
    trace = Trace(bench).begin()
    trace.arch()
    trace.patches_begin()
    trace.launch("p.exe", "/exit:0", OK_LINE)
    return trace.end()


def _summary_box(names):
    from scenarios import summary
    return summary(CAPTION, names)


@scenario("w64", "w32")
def quiet_wait(bench):
    """/closeapps=wait: checks again every 10 s: an application that closes
    after 15 s lets the patch run at the third check; one that stays ends the
    run with 1618 once the wait is over."""
    window = Window(window_class="FENWARD$MAIN", lifetime_ms=15000)
    arguments = ("/quiet", "/closeapps=wait:60")
    trace = QuietTrace(bench, arguments).paths()
    trace.arch()
    trace.msg("Still open, seconds to the next check: 10")
    trace.msg("Still open, seconds to the next check: 10")
    trace.installed("marrowfen 9", [True])
    trace.patches_begin()
    trace.launch("mf.exe", "/exit:0", OK_LINE)
    trace.box("Patch has been applied successfully for 1 component(s): - Marrowfen 9")
    yield "closes after 15 s", Setup(ini=_marrowfen(bench), patches=("mf.exe",),
                                     registry=[("MarrowfenSuite9", "32")], windows=(window,),
                                     arguments=arguments), Expect(
        log=trace.finish(0), starts=[("mf.exe", "/exit:0")])
    arguments = ("/quiet", "/closeapps=wait:12")
    trace = QuietTrace(bench, arguments).paths()
    trace.arch()
    trace.msg("Still open, seconds to the next check: 10")
    trace.msg("Still open, seconds to the next check: 2")
    trace.box(CLOSE_TEXT + "Marrowfen 9")
    yield "stays open", Setup(ini=_marrowfen(bench), patches=("mf.exe",),
                              registry=[("MarrowfenSuite9", "32")],
                              windows=(Window(window_class="FENWARD$MAIN"),),
                              arguments=arguments), Expect(
        log=trace.finish(1618), result="exit 1618")


@scenario()
def quiet_other_desktop(bench):
    """An application whose window lies on another Wine desktop (as a user's
    session is seen from session 0) with its process running: a quiet run
    finds it through [Processes] and starts no patch; a plain run does not
    find it and patches, as it always did."""
    window = Window(window_class="FENWARD$MAIN", desktop=DESKTOP, owner_image="marrowfen.exe")
    text = _marrowfen(bench, "mfhelper.exe; Marrowfen.exe")
    registry = [("MarrowfenSuite9", "32")]
    trace = QuietTrace(bench, ("/quiet",)).paths()
    trace.arch()
    trace.box(CLOSE_TEXT + "Marrowfen 9")
    yield "quiet", Setup(ini=text, patches=("mf.exe",), registry=registry, windows=(window,),
                         arguments=("/quiet",)), Expect(log=trace.finish(1618), result="exit 1618")
    trace = Trace(bench).begin()
    trace.arch()
    trace.installed("marrowfen 9", [True])
    trace.patches_begin()
    trace.launch("mf.exe", "/exit:0", OK_LINE)
    yield "plain", Setup(ini=text, patches=("mf.exe",), registry=registry, windows=(window,)), \
        Expect(log=trace.end(), boxes=[_summary_box(["Marrowfen 9"])],
               starts=[("mf.exe", "/exit:0")])


RECEIPT = r"HKLM\SOFTWARE\PatchLauncher\Bundles\Bench.Receipt"


def _query_receipt(bench):
    """What reg query shows of the receipt key in each view of the prefix:
    {view: text, or None when the key is not there}."""
    found = {}
    for view in (("64", "32") if bench.os64 else ("32",)):
        # Beside the prefix and named after it: prefixes of one folder run
        # side by side.
        out = bench.prefix.path.parent / ("%s.receipt-%s.txt" % (bench.prefix.path.name, view))
        with open(out, "wb") as output:
            rc = subprocess.run(wine_command(["wine", "reg", "query", RECEIPT, "/reg:" + view]),
                                env=bench.prefix.env, stdin=subprocess.DEVNULL, stdout=output,
                                stderr=subprocess.STDOUT, timeout=60).returncode
        found[view] = out.read_bytes().decode("utf-8", "replace") if rc == 0 else None
    return found


def _remove_receipt(bench):
    bench.prefix.registry(['reg delete "%s" /reg:%s /f >nul 2>&1' % (RECEIPT, view)
                           for view in ("64", "32")] + ["exit /b 0"])


def _receipt_after_run(quiet):
    """Waits for the launcher's end (the runner's result file), then reads
    the receipt; returns what is wrong with it."""
    def during(bench):
        deadline = time.monotonic() + 120
        while not (bench.control / "result").exists():
            if time.monotonic() > deadline:
                return "the launcher did not end"
            time.sleep(0.05)
        receipt = _query_receipt(bench)
        failures = []
        if quiet:
            shown = receipt["64" if bench.os64 else "32"] or ""
            for pattern in (r"ExitCode\s+REG_DWORD\s+0x0\b",
                            r"Time\s+REG_SZ\s+\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ",
                            r"Components\s+REG_MULTI_SZ\s+App P"):
                if re.search(pattern, shown) is None:
                    failures.append("the receipt lacks %s: %r" % (pattern, shown))
            if bench.os64 and receipt["32"] is not None:
                failures.append("a receipt in the 32-bit view: %r" % receipt["32"])
        elif any(value is not None for value in receipt.values()):
            failures.append("a plain run wrote a receipt: %r" % receipt)
        return failures or "receipt as it must be"
    return during


@scenario()
def quiet_receipt(bench):
    """BundleId: a quiet run that ends with 0 writes the receipt, ExitCode,
    Time and Components, in the 64-bit view on 64-bit Windows (the one view
    of 32-bit Windows); a plain run writes none."""
    text = ini(("Main", MAIN[1] + ["BundleId=Bench.Receipt"]),
               (arch_section(bench), ["p.exe=/exit:0"]), ("Apps", ["p.exe=App P"]))
    for quiet in (True, False):
        _remove_receipt(bench)  # runs before this case's run, after the last one
        yield ("quiet" if quiet else "plain"), Setup(
            ini=text, patches=("p.exe",), arguments=("/quiet",) if quiet else (),
            during_run=_receipt_after_run(quiet)), Expect(
            log=_receipt_log(bench, quiet), starts=[("p.exe", "/exit:0")],
            boxes=[] if quiet else [_summary_box(["App P"])], during="receipt as it must be")
    _remove_receipt(bench)


def _receipt_log(bench, quiet):
    trace = QuietTrace(bench, ("/quiet",)).paths() if quiet else Trace(bench).begin()
    trace.arch()
    trace.patches_begin()
    trace.launch("p.exe", "/exit:0", OK_LINE)
    if not quiet:
        return trace.end()
    trace.box("Patch has been applied successfully for 1 component(s): - App P")
    return trace.finish(0)


RELEASE = "release-quiet-patch"


def _second_quiet_launcher(bench):
    record = bench.bundle / "slow.exe.record"
    try:
        deadline = time.monotonic() + 60
        while not (record.exists() and record.read_text().startswith("start")):
            if time.monotonic() > deadline:
                return "the first patch never started"
            time.sleep(0.02)
        bench.run_helper("runner.exe", "/out:%sresult2" % CONTROL_WINDOWS_DIR, "/timeout:30000",
                         bench.bundle_windows_dir + "Launcher.exe", "/quiet", timeout=60)
        result = bench.control / "result2"
        return result.read_text().strip() if result.exists() else "no result"
    finally:
        (bench.control / RELEASE).write_bytes(b"")


@scenario()
def quiet_second_launcher(bench):
    """A second quiet launcher of the same bundle ends at once with 1618."""
    slow = "/exit:0 /wait:%s%s" % (CONTROL_WINDOWS_DIR, RELEASE)
    text = ini(MAIN, (arch_section(bench), ["slow.exe=" + slow]), ("Apps", ["slow.exe=App S"]))
    trace = QuietTrace(bench, ("/quiet",)).paths()
    trace.arch()
    trace.patches_begin()
    trace.launch("slow.exe", slow)
    trace.lines += [">> wWinMain", "      Command line: /quiet",
                    "      Another launcher is running for this bundle, exiting...",
                    "      Exit code: 1618 (retry later)", "<< wWinMain"]
    trace.msg(OK_LINE)
    trace.box("Patch has been applied successfully for 1 component(s): - App S")
    yield "same bundle", Setup(ini=text, patches=("slow.exe",), arguments=("/quiet",),
                               during_run=_second_quiet_launcher), Expect(
        log=trace.finish(0), starts=[("slow.exe", slow)], during="exit 1618")
