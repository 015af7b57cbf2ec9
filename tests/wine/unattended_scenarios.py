"""Quiet runs of the real Launcher.exe under Wine, as deployment engines
start it: every way out with its exit code, with a display (no box may
appear: the box watcher must see none) and without one, and the lines a
quiet run adds on each; 1642 beside applied patches; the silent switches of
other installers; /log; the wait for an application to close; an
application whose window lies on another desktop, found by its process; the
receipt in the registry view it belongs in, with its Version, and the run
record after a success and after a failure; and a second quiet launcher.

The lines a quiet run adds carry the process id, the times of the run and
of each patch: they are matched by pattern (so is the preview's twin of each
case, whose simulated machine has a clock and a process id of its own).

Imported by scenarios.py, whose registry and checks these scenarios use.
"""

import re
import subprocess
import time

from bench import (CONTROL_WINDOWS_DIR, LOGS_WINDOWS_DIR, NO_FILE, VICTIM_BYTES, Box, Setup,
                   Window, wine_command)
from scenarios import (ERROR_LINE, FAILED_LINE, MISSING_LINE, OK_LINE, REBOOT_LINE, Expect, Trace,
                       arch_section, ini, scenario)

CAPTION = "Quiet Caption"
BRANDING = "Quiet Suite"
MAIN = ("Main", ["PatchBranding=" + CAPTION, "Branding=" + BRANDING])
MEANING = {0: "success", 1602: "cancelled", 1603: "a patch failed", 1618: "retry later",
           1619: "no Launcher.ini", 1620: "no patch listed", 1639: "bad command line",
           1641: "restart started", 1642: "nothing to patch", 3010: "a restart is needed"}
HELP_TEXT = ("Launcher.exe [/quiet | /silent | /S | /q | /qn | /VERYSILENT] [/SUPPRESSMSGBOXES] "
             "[/norestart] [/log FILE] [/closeapps=fail | /closeapps=wait:SECONDS] [/?]")
CLOSE_TEXT = "Please close the following applications, then apply the patch again: - "
DESKTOP = "pl-user-session"
UTC = r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ"
# The run's id: the process id and the start time.
RUN_ID = r"\[\d+ " + UTC + r"\] "


class QuietTrace(Trace):
    """The trace of a quiet run: the plain run's, with the command line and
    the run's identity after the entry line, each patch's exit code after its
    line, and the counts and the exit code before the leave line."""

    def __init__(self, bench, arguments, bundle=None, version=None):
        super().__init__(bench)
        self.counts = None
        self.enter("wWinMain")
        self.msg("Command line: " + " ".join(arguments))
        self.added(r"Launcher [\d.]+, process \d+, started %s, bundle %s%s" % (
            UTC, re.escape(bundle or bench.bundle_windows_dir),
            "" if version is None else ", version " + re.escape(version)))

    def added(self, pattern):
        """A line only quiet runs write: the run's id, then the pattern."""
        self.lines.append(re.compile(re.escape(self._pad(self.indent + 3)) + RUN_ID + pattern))

    def launch(self, key, parameters, outcome=None):
        super().launch(key, parameters, outcome)
        if outcome is not None:
            self.exit_code(int(re.search(r"/exit:(\d+)", parameters).group(1)))

    def exit_code(self, code):
        self.added(r"Patch exit code: %d \(0x%X\), after \d+\.\d s" % (code, code))

    def not_found(self, key):
        self.added(re.escape("Patch file not found: " + key))

    def paths(self):
        self.msg("Ini file path : " + self.ini_path)
        self.msg("Util dll file path : " + self.bench.bundle_windows_dir + "Util.dll")
        return self

    def box(self, text):
        self.msg("Box: " + text)

    def finish(self, code):
        """counts: (applied, restart needed, failed, not applicable, not found,
        cancelled), or None for a run that reached no patch."""
        counts = self.counts or (0, 0, 0, 0, 0, 0)
        self.added(re.escape("Patches applied: %d, restart needed: %d, failed: %d, not "
                             "applicable: %d, not found: %d, cancelled: %d; ended " % counts)
                   + UTC)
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
    for code, line, exit_code, counts in [
            (0, OK_LINE, 0, (1, 0, 0, 0, 0, 0)), (3010, REBOOT_LINE, 3010, (1, 1, 0, 0, 0, 0)),
            (1604, FAILED_LINE, 1603, (0, 0, 1, 0, 0, 0)),
            (1642, MISSING_LINE, 1642, (0, 0, 0, 1, 0, 0)),
            (1641, ERROR_LINE, 1641, (0, 0, 0, 0, 0, 0))]:
        def fill(trace, line=line, code=code, counts=counts):
            trace.counts = counts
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

    # Several patches: 1642 decides only when none applied; a failure
    # outranks a restart, which the counts keep; a missing file is named.
    for codes, exit_code, counts in [((1642, 0), 0, (1, 0, 0, 1, 0, 0)),
                                     ((1642, 3010), 3010, (1, 1, 0, 1, 0, 0)),
                                     ((3010, 1642), 3010, (1, 1, 0, 1, 0, 0)),
                                     ((3010, 1604), 1603, (1, 1, 1, 0, 0, 0)),
                                     ((0, None), 1603, (1, 0, 0, 0, 1, 0))]:
        keys = ["p%d.exe" % i for i in range(len(codes))]
        lines = {0: OK_LINE, 3010: REBOOT_LINE, 1604: FAILED_LINE, 1642: MISSING_LINE}

        def several(trace, codes=codes, counts=counts, keys=keys, lines=lines):
            trace.counts = counts
            trace.arch()
            trace.patches_begin()
            for key, code in zip(keys, codes):
                if code is None:
                    trace.launch(key, "/exit:0")
                    trace.not_found(key)
                else:
                    trace.launch(key, "/exit:%d" % code, lines[code])
            applied = ["App %s" % key for key, code in zip(keys, codes) if code in (0, 3010)]
            trace.box("Patch has been applied successfully for %d component(s): %s" % (
                len(applied), " ".join("- " + name for name in applied)))
        cases.append(("patches end with %s" % ", ".join(
                          "no file" if code is None else str(code) for code in codes),
                      ini(MAIN, (section, ["%s=/exit:%d" % (key, code or 0)
                                           for key, code in zip(keys, codes)]),
                          ("Apps", ["%s=App %s" % (key, key) for key in keys])),
                      tuple(key for key, code in zip(keys, codes) if code is not None), (), (),
                      (), several, exit_code,
                      [(key, "/exit:%d" % code) for key, code in zip(keys, codes)
                       if code is not None]))

    def cancelled(trace):
        trace.counts = (1, 0, 0, 0, 0, 1)
        trace.arch()
        trace.patches_begin()
        trace.launch("p.exe", "/exit:1602")
        trace.box("Do you agree to cancel the installation? None of the %s components will be "
                  "patched." % BRANDING)
        trace.msg("User pressed CANCEL. Installation process will continue with the remaining "
                  "components...")
        trace.exit_code(1602)
        trace.launch("q.exe", "/exit:0", OK_LINE)
        trace.box("Patch has been applied successfully for 1 component(s): - App Q")
    cases.append(("a cancelled patch, the question not shown",
                  ini(MAIN, (section, ["p.exe=/exit:1602", "q.exe=/exit:0"]),
                      ("Apps", ["p.exe=App P", "q.exe=App Q"])),
                  ("p.exe", "q.exe"), (), (), (), cancelled, 1602,
                  [("p.exe", "/exit:1602"), ("q.exe", "/exit:0")]))

    def broken(trace):
        trace.counts = (0, 0, 1, 0, 0, 0)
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
    trace = QuietTrace(bench, ("/quiet", "/passive"))
    trace.msg("Bad switch: /passive")
    yield "bad switch", Setup(ini=_marrowfen(bench), patches=("mf.exe",),
                              arguments=("/quiet", "/passive"), no_display=no_display), Expect(
        log=trace.finish(1639), result="exit 1639")
    # Help in a quiet run: its text in the trace, and 1639, for nothing ran.
    trace = QuietTrace(bench, ("/quiet", "/?"))
    trace.box(HELP_TEXT)
    yield "help", Setup(ini=_marrowfen(bench), patches=("mf.exe",), arguments=("/quiet", "/?"),
                        no_display=no_display), Expect(log=trace.finish(1639), result="exit 1639")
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
            trace.counts = (1, 0, 0, 0, 0, 0)
        log = trace.finish(0) if quiet else trace.end()
        boxes = [] if quiet else [_summary_box(["App P"])]
        yield ("quiet" if quiet else "plain"), Setup(
            ini=text, patches=("p.exe",), arguments=arguments, log_file=path), Expect(
            log=log, boxes=boxes, starts=[("p.exe", "/exit:0")])


LOG_BUNDLE = "Bench.LogRefused"
LOG_RECORD = "HKLM\\SOFTWARE\\PatchLauncher\\Runs\\" + LOG_BUNDLE
LOG_RECEIPT = "HKLM\\SOFTWARE\\PatchLauncher\\Bundles\\" + LOG_BUNDLE


def _one_patch_quiet(bench, arguments, bundle=None):
    trace = QuietTrace(bench, arguments, bundle).paths()
    trace.arch()
    trace.patches_begin()
    trace.launch("p.exe", "/exit:0", OK_LINE)
    trace.box("Patch has been applied successfully for 1 component(s): - App P")
    trace.counts = (1, 0, 0, 0, 0, 0)
    return trace.finish(0)


def _refused(path):
    return re.compile("   " + RUN_ID + re.escape("Log file refused, the trace goes on here: " + path))


@scenario()
def quiet_log_refused(bench):
    """A launcher.log planted as a link of any kind, or a folder: the quiet
    run writes nothing through it and goes on in a file of its own beside
    it, launcher-YYYYMMDD-HHMMSS-PID.log, whose first line names the refused
    file; the run and its exit code are the same."""
    text = ini(("Main", MAIN[1] + ["BundleId=" + LOG_BUNDLE]),
               (arch_section(bench), ["p.exe=/exit:0"]), ("Apps", ["p.exe=App P"]))
    arguments = ("/quiet",)
    fallback = [_refused(bench.temp_windows_dir + "\\launcher.log")] + _one_patch_quiet(
        bench, arguments, LOG_BUNDLE)
    record = _record_names(bench.temp_windows_dir + "\\")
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
        yield name, Setup(ini=text, patches=("p.exe",), arguments=arguments, during_run=record,
                          **planted), Expect(
            starts=[("p.exe", "/exit:0")], fallback=fallback, result="exit 0",
            during="the run record names the log written", **expected)
    _remove_log_keys(bench)


def _remove_log_keys(bench):
    bench.prefix.registry(['reg delete "%s" /reg:%s /f >nul 2>&1' % (key, view)
                           for key in (LOG_RECORD, LOG_RECEIPT) for view in ("64", "32")] +
                          ["exit /b 0"])


def _record_names(folder):
    """Waits for the launcher's end, then reads the run record: its LogFile
    must be the launcher-YYYYMMDD-HHMMSS-PID.log in folder."""
    def during(bench):
        deadline = time.monotonic() + 120
        while not (bench.control / "result").exists():
            if time.monotonic() > deadline:
                return "the launcher did not end"
            time.sleep(0.05)
        record = _query(bench, LOG_RECORD)["64" if bench.os64 else "32"] or ""
        pattern = r"LogFile\s+REG_SZ\s+" + re.escape(folder) + r"launcher-\d{8}-\d{6}-\d+\.log\s"
        if re.search(pattern, record, re.IGNORECASE) is None:
            return "the run record does not name the log written: %r" % record
        return "the run record names the log written"
    return during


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
    text = ini(("Main", MAIN[1] + ["BundleId=" + LOG_BUNDLE]),
               (arch_section(bench), ["p.exe=/exit:0"]), ("Apps", ["p.exe=App P"]))
    temp = bench.temp_windows_dir + "\\"
    run = LOGS_WINDOWS_DIR + "run.log"
    linked = LOGS_WINDOWS_DIR + "linked\\run.log"
    cases = [("a symbolic link to a file beside it", run,
              dict(log_link="symbolic", victim_beside=True), LOGS_WINDOWS_DIR,
              dict(log=[], log_before=VICTIM_BYTES, victim=VICTIM_BYTES)),
             ("a folder", run, dict(log_link="directory"), LOGS_WINDOWS_DIR, dict(log=None)),
             ("behind a folder link", linked, dict(log_folder_link=True), temp,
              dict(log=[], log_before=VICTIM_BYTES, victim=VICTIM_BYTES)),
             ("the NUL device", "NUL", dict(), temp, dict(log=None))]
    for name, path, planted, folder, expected in cases:
        arguments = ("/quiet", "/log", path)
        yield name, Setup(ini=text, patches=("p.exe",), arguments=arguments,
                          log_file=path if path != "NUL" else None,
                          during_run=_record_names(folder), **planted), Expect(
            starts=[("p.exe", "/exit:0")], result="exit 0",
            during="the run record names the log written",
            fallback=[_refused(path)] + _one_patch_quiet(bench, arguments, LOG_BUNDLE),
            **expected)
    _remove_log_keys(bench)


def _plain_one_patch(bench):
    trace = Trace(bench).begin()
    trace.arch()
    trace.patches_begin()
    trace.launch("p.exe", "/exit:0", OK_LINE)
    return trace.end()

@scenario()
def quiet_silent_switches(bench):
    """The silent switches of other installers (/S, /q, /qn, /VERYSILENT,
    with /SUPPRESSMSGBOXES accepted) make a run quiet: no box, the quiet
    trace and the exit code."""
    text = ini(MAIN, (arch_section(bench), ["p.exe=/exit:3010"]), ("Apps", ["p.exe=App P"]))
    for arguments in [("/S",), ("/q",), ("/qn",), ("/VERYSILENT", "/SUPPRESSMSGBOXES")]:
        trace = QuietTrace(bench, arguments).paths()
        trace.arch()
        trace.patches_begin()
        trace.launch("p.exe", "/exit:3010", REBOOT_LINE)
        trace.box("Patch has been applied successfully for 1 component(s): - App P")
        trace.counts = (1, 1, 0, 0, 0, 0)
        yield " ".join(arguments), Setup(ini=text, patches=("p.exe",), arguments=arguments), Expect(
            log=trace.finish(3010), starts=[("p.exe", "/exit:3010")], result="exit 3010")


@scenario()
def plain_help(bench):
    """/? without /quiet: the box that lists every switch, with the
    PatchBranding caption, or the launcher's name without one; no patch
    starts and the trace holds only the entry and leave lines."""
    for name, main, caption in (("PatchBranding", MAIN, CAPTION),
                                ("no PatchBranding", ("Main", ["Branding=" + BRANDING]),
                                 "Launcher")):
        text = ini(main, (arch_section(bench), ["p.exe=/exit:0"]), ("Apps", ["p.exe=App P"]))
        yield name, Setup(ini=text, patches=("p.exe",), arguments=("/?",)), Expect(
            log=Trace(bench).begin().lines[:1] + ["<< wWinMain"],
            boxes=[Box(caption, HELP_TEXT, "OK", "OK")])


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
    trace.added(re.escape("Still open, seconds to the next check: 10 (Marrowfen 9)"))
    trace.added(re.escape("Still open, seconds to the next check: 10 (Marrowfen 9)"))
    trace.installed("marrowfen 9", [True])
    trace.counts = (1, 0, 0, 0, 0, 0)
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
    trace.added(re.escape("Still open, seconds to the next check: 10 (Marrowfen 9)"))
    trace.added(re.escape("Still open, seconds to the next check: 2 (Marrowfen 9)"))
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
RECORD = r"HKLM\SOFTWARE\PatchLauncher\Runs\Bench.Receipt"


def _query(bench, key):
    """What reg query shows of a key in each view of the prefix: {view:
    text, or None when the key is not there}."""
    found = {}
    for view in (("64", "32") if bench.os64 else ("32",)):
        # Beside the prefix and named after it: prefixes of one folder run
        # side by side.
        out = bench.prefix.path.parent / ("%s.receipt-%s.txt" % (bench.prefix.path.name, view))
        with open(out, "wb") as output:
            rc = subprocess.run(wine_command(["wine", "reg", "query", key, "/reg:" + view]),
                                env=bench.prefix.env, stdin=subprocess.DEVNULL, stdout=output,
                                stderr=subprocess.STDOUT, timeout=60).returncode
        found[view] = out.read_bytes().decode("utf-8", "replace") if rc == 0 else None
    return found


def _remove_receipt(bench):
    bench.prefix.registry(['reg delete "%s" /reg:%s /f >nul 2>&1' % (key, view)
                           for key in (RECEIPT, RECORD) for view in ("64", "32")] + ["exit /b 0"])


def _receipt_after_run(quiet, code, kept):
    """Waits for the launcher's end (the runner's result file), then reads
    the receipt and the run record; returns what is wrong with them.  kept
    holds the receipt as the last success left it."""
    def during(bench):
        deadline = time.monotonic() + 120
        while not (bench.control / "result").exists():
            if time.monotonic() > deadline:
                return "the launcher did not end"
            time.sleep(0.05)
        receipt = _query(bench, RECEIPT)
        record = _query(bench, RECORD)
        failures = []
        own = "64" if bench.os64 else "32"
        if not quiet:
            if any(value is not None for value in list(receipt.values()) + list(record.values())):
                failures.append("a plain run wrote a receipt or a record: %r %r" % (receipt, record))
            return failures or "receipt as it must be"
        shown = receipt[own] or ""
        if code == 0:
            for pattern in (r"ExitCode\s+REG_DWORD\s+0x0\b",
                            r"Time\s+REG_SZ\s+" + UTC,
                            r"Components\s+REG_MULTI_SZ\s+App P",
                            r"Version\s+REG_SZ\s+9\.0\.4\s"):
                if re.search(pattern, shown) is None:
                    failures.append("the receipt lacks %s: %r" % (pattern, shown))
            kept["receipt"] = shown
        elif shown != kept.get("receipt"):
            failures.append("the failed run changed the receipt: %r, was %r" % (
                shown, kept.get("receipt")))
        log_file = re.escape(bench.temp_windows_dir + "\\launcher.log")
        for pattern in (r"LastExitCode\s+REG_DWORD\s+0x%x\b" % code,
                        r"LastResult\s+REG_SZ\s+%s\s" % re.escape(MEANING[code]),
                        r"LastStart\s+REG_SZ\s+" + UTC, r"LastEnd\s+REG_SZ\s+" + UTC,
                        r"LastVersion\s+REG_SZ\s+9\.0\.4\s", r"LogFile\s+REG_SZ\s+" + log_file):
            if re.search(pattern, record[own] or "", re.IGNORECASE) is None:
                failures.append("the run record lacks %s: %r" % (pattern, record[own]))
        if bench.os64 and (receipt["32"] is not None or record["32"] is not None):
            failures.append("a key in the 32-bit view: %r %r" % (receipt["32"], record["32"]))
        return failures or "receipt as it must be"
    return during


@scenario()
def quiet_receipt(bench):
    """BundleId: a quiet run that ends with 0 writes the receipt, ExitCode,
    Time, Components and Version (BundleVersion), in the 64-bit view on
    64-bit Windows (the one view of 32-bit Windows), and its run record; a
    quiet run that fails after it leaves the receipt as it was and records
    its failure; a plain run writes neither."""
    kept = {}
    for name, quiet, code in (("quiet", True, 0), ("quiet failure after it", True, 1603),
                              ("plain", False, 0)):
        text = ini(("Main", MAIN[1] + ["BundleId=Bench.Receipt", "BundleVersion=9.0.4"]),
                   (arch_section(bench), ["p.exe=/exit:%d" % code]), ("Apps", ["p.exe=App P"]))
        if code == 0:
            _remove_receipt(bench)  # runs before this case's run, after the last one
        yield name, Setup(
            ini=text, patches=("p.exe",), arguments=("/quiet",) if quiet else (),
            during_run=_receipt_after_run(quiet, code, kept)), Expect(
            log=_receipt_log(bench, quiet, code), starts=[("p.exe", "/exit:%d" % code)],
            boxes=[] if quiet else [_summary_box(["App P"])], during="receipt as it must be",
            result="exit %d" % code if quiet else "exit 0")
    _remove_receipt(bench)


def _receipt_log(bench, quiet, code):
    trace = (QuietTrace(bench, ("/quiet",), "Bench.Receipt", "9.0.4").paths() if quiet else
             Trace(bench).begin())
    trace.arch()
    trace.patches_begin()
    trace.launch("p.exe", "/exit:%d" % code, OK_LINE if code == 0 else ERROR_LINE)
    if not quiet:
        return trace.end()
    if code == 0:
        trace.box("Patch has been applied successfully for 1 component(s): - App P")
        trace.counts = (1, 0, 0, 0, 0, 0)
    else:
        trace.counts = (0, 0, 1, 0, 0, 0)
    return trace.finish(code)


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
    second = QuietTrace(bench, ("/quiet",))
    second.msg("Another launcher is running for this bundle, exiting...")
    trace.lines += second.finish(1618)
    trace.msg(OK_LINE)
    trace.exit_code(0)
    trace.box("Patch has been applied successfully for 1 component(s): - App S")
    trace.counts = (1, 0, 0, 0, 0, 0)
    yield "same bundle", Setup(ini=text, patches=("slow.exe",), arguments=("/quiet",),
                               during_run=_second_quiet_launcher), Expect(
        log=trace.finish(0), starts=[("slow.exe", slow)], during="exit 1618")
