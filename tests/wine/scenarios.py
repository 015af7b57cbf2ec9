"""Scenarios of the real Launcher.exe under Wine.

Each scenario lays out a bundle, runs the launcher once (or a few times, for
a table of cases) and compares what the run left - launcher.log byte for
byte, the message boxes, the patches started with their parameters, the
calls into Util.dll and the exit code - with what the launcher must do.
"""

import difflib
import re
import shutil
import time
from collections import Counter
from dataclasses import dataclass, field


from bench import (CONTROL_WINDOWS_DIR, DIRECTORY, LINK_WINDOWS_DIR, NO_FILE, VICTIM_BYTES, Box,
                   Setup, Window)

SCENARIOS = {}

# Where each scenario runs: the 32-bit launcher in a 64-bit and in a 32-bit
# prefix, and the 64-bit build of the launcher in the 64-bit prefix.
ALL_CONFIGS = ("w64", "w32", "x64")

SW_SHOWNORMAL = 1
# What the launcher must have in force while it loads Util.dll: no system box
# for a library that is damaged or missing a dependency.
SEM_FAILCRITICALERRORS = 0x0001
SEM_NOOPENFILEERRORBOX = 0x8000
UTIL_LOAD_ERROR_MODE = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX


def scenario(*configs):
    def register(function):
        SCENARIOS[function.__name__] = (function, configs or ALL_CONFIGS)
        return function
    return register


@dataclass
class Expect:
    log: list                       # lines of launcher.log without line ends; None: no file
    boxes: list = field(default_factory=list)
    starts: list = field(default_factory=list)   # (patch file, parameters) in order
    util_calls: list = None         # None: not looked at
    planted_calls: list = None      # lines of Planted.calls; None: not looked at
    bundle_loads: list = None       # file names (small letters) of what was loaded from the
                                    # bundle folder, in any order; None: not looked at
    during: object = None           # what Setup.during_run must return; None: not looked at
    crashed: tuple = ()             # patches whose record must end in a crash
    show: str = str(SW_SHOWNORMAL)  # the show state every patch must be started with
    log_before: bytes = b""         # what launcher.log must hold before the run's lines
    result: str = "exit 0"
    log_check: object = None        # in place of log: called with the log's bytes, returns
                                    # what is wrong with them or None (runs of several launchers)
    victim: bytes = None            # what the file a planted launcher.log leads to must hold
    # The one launcher-*.log a quiet run falls back to: its lines (a pattern
    # may stand for one); None: not looked at; []: no such file.
    fallback: list = None


class Trace:
    """The trace log as the launcher must write it: ">> " and "<< " lines for
    each traced function, messages three columns deeper, all indented by the
    running depth in steps of three, never below column 0."""

    def __init__(self, bench):
        self.bench = bench
        self.lines = []
        self.indent = 0

    def _pad(self, width):
        return " " * max(width, 0)

    def enter(self, name):
        self.lines.append(self._pad(self.indent) + ">> " + name)
        self.indent += 3

    def leave(self, name):
        self.indent -= 3
        self.lines.append(self._pad(self.indent) + "<< " + name)

    def msg(self, text):
        self.lines.append(self._pad(self.indent + 3) + text)

    @property
    def ini_path(self):
        return self.bench.bundle_windows_dir + "Launcher.ini"

    def begin(self):
        self.enter("wWinMain")
        self.msg("Ini file path : " + self.ini_path)
        self.msg("Util dll file path : " + self.bench.bundle_windows_dir + "Util.dll")
        return self

    def end(self):
        self.leave("wWinMain")
        return self.lines

    def arch(self):
        self.enter("GetArch")
        self.msg("64 bit OS" if self.bench.os64 else "32 bit OS")
        self.leave("GetArch")

    def installed(self, name, probes):
        """One IsInstalled call; probes: True/False per key name tried."""
        self.enter("IsInstalled")
        self.msg("Ini file path : " + self.ini_path)
        for opened in probes:
            self.arch()
            self.msg(name + (" installed - TRUE" if opened else " installed - FALSE"))
        self.leave("IsInstalled")

    def no_section(self, name):
        self.enter("IsInstalled")
        self.msg("Ini file path : " + self.ini_path)
        self.msg("No section or No entries for this section: " + name)
        self.leave("IsInstalled")

    def patches_begin(self):
        self.msg("No running applications have been found!")

    def launch(self, key, parameters, outcome=None):
        self.arch()
        self.msg("Executable to launch: " + self.bench.bundle_windows_dir + key)
        self.msg("With command-line parameters: " + parameters)
        if outcome is not None:
            self.msg(outcome)


OK_LINE = "Execution was successful"
REBOOT_LINE = "Reboot required"
FAILED_LINE = "Execution failed for the actual component"
MISSING_LINE = ("The actual component being upgraded may be missing or the patch updates a "
                "different version of the program.")
ERROR_LINE = "Error occured, exiting..."
CANCEL_LINE = ("User pressed CANCEL. Installation process will continue with the remaining "
               "components...")
STOP_LINE = "User pressed OK. Exiting..."


def arch_section(bench):
    return "Run64" if bench.os64 else "Run32"


def other_arch_section(bench):
    return "Run32" if bench.os64 else "Run64"


def summary(caption, names):
    text = "Patch has been applied successfully for %d component(s): " % len(names)
    text += "".join("\n- " + name for name in names) + "\n"
    return Box(caption, text, "OK", "OK")


def nothing_found(caption, branding):
    return Box(caption, "The patch did not find any component of %s on the computer." % branding,
               "OK", "OK")


def cancel_question(caption, branding, none_yet, pressed):
    text = ("Do you agree to cancel the installation? None of the %s components will be patched."
            if none_yet else
            "Do you agree to cancel the installation? The remaining %s components will not be "
            "patched.") % branding
    return Box(caption, text, "OK,Cancel", pressed)


def close_request(caption, names):
    return Box(caption, "Please close the following applications, then apply the patch again: " +
               "".join("\n- " + name for name in names), "OK", "OK")


def ini(*sections):
    """Launcher.ini text from (section, [lines]) pairs."""
    text = ""
    for name, lines in sections:
        text += "[%s]\n" % name + "".join(line + "\n" for line in lines)
    return text


CAPTION = "Bench Patch Caption"
BRANDING = "Bench Suite"
MAIN = ("Main", ["PatchBranding=" + CAPTION, "Branding=" + BRANDING])


# --- The run spine: ways out A and B ----------------------------------------

def way_out_a_log(bench):
    """The five lines of a run without Launcher.ini, as they must stand."""
    path = bench.bundle_windows_dir
    return [
        ">> wWinMain",
        "      Ini file path : %sLauncher.ini" % path,
        "      Util dll file path : %sUtil.dll" % path,
        "      There is no INI-file, or the program cannot access it: %sLauncher.ini" % path,
        "<< wWinMain",
    ]


@scenario()
def no_ini(bench):
    """Without Launcher.ini the log holds exactly five lines, written out here
    as they must stand, and Util.dll is never loaded."""
    log = way_out_a_log(bench)
    yield "no Launcher.ini", Setup(ini=None, util="full"), Expect(log=log, util_calls=[])


@scenario()
def log_appended(bench):
    """The log is appended to, never truncated: the run's first line starts
    right where the file ended, in column 0, and one end-of-file mark (0x1A)
    that ends the file is dropped."""
    log = way_out_a_log(bench)
    for name, before, kept in [
            ("after an earlier run's lines", b"   earlier run\r\n", b"   earlier run\r\n"),
            ("after an end-of-file mark", b"earlier run\r\n\x1a", b"earlier run\r\n"),
            ("after a line without its end", b"no line end", b"no line end")]:
        yield name, Setup(ini=None, existing_log=before), Expect(log=log, log_before=kept)


@scenario()
def log_released(bench):
    """Between two lines the log is neither held open nor locked: a patch
    that takes at once the byte a launcher locks while it appends a line
    runs as any other."""
    text = ini(MAIN, (arch_section(bench), ["a.exe=/locklog /exit:0"]), ("Apps", ["a.exe=App A"]))
    trace = Trace(bench).begin()
    trace.arch()
    trace.patches_begin()
    trace.launch("a.exe", "/locklog /exit:0", OK_LINE)
    yield "the lock taken by a patch", Setup(ini=text, patches=("a.exe",)), Expect(
        log=trace.end(), boxes=[summary(CAPTION, ["App A"])],
        starts=[("a.exe", "/locklog /exit:0")])


@scenario()
def no_temp_dir(bench):
    """Without the temporary directory nothing is logged and the run goes on
    unchanged: the patch gets the missing directory for __TEMP__."""
    text = ini(MAIN, (arch_section(bench), [r"patch_a.exe=/exit:0 /log __TEMP__\a.log"]),
               ("Apps", ["patch_a.exe=App A"]))
    parameters = r"/exit:0 /log %s\a.log" % bench.temp_windows_dir
    yield "temporary directory missing", Setup(ini=text, patches=("patch_a.exe",),
                                               no_temp_dir=True), Expect(
        log=None, boxes=[summary(CAPTION, ["App A"])], starts=[("patch_a.exe", parameters)])


def way_out_b_log(bench):
    """The trace of a run whose run sections yield no key."""
    trace = Trace(bench).begin()
    trace.arch()
    trace.arch()
    trace.msg("No section or No entries for this section: " +
              ("[Run/Run64]" if bench.os64 else "[Run/Run32]"))
    return trace.end()


@scenario()
def no_run_keys(bench):
    """Configurations that yield no run key end by way out B: the
    architecture is asked twice, no box, no patch, no Util.dll."""
    apps = ("Apps", ["patch_a.exe=App A"])
    cases = [
        ("a directory named Launcher.ini", DIRECTORY),
        ("run sections without keys",
         ini(MAIN, (arch_section(bench), []), ("Run", []), apps)),
        ("keys only for the other architecture",
         ini(MAIN, (other_arch_section(bench), ["patch_a.exe=/exit:0"]), apps)),
    ]
    for name, text in cases:
        yield name, Setup(ini=text, patches=("patch_a.exe",), util="full"), \
            Expect(log=way_out_b_log(bench), util_calls=[])


# --- The patch phase with unmarked application names -------------------------

@scenario()
def run_section_choice(bench):
    """The architecture's section gives the keys, in file order, whatever Run
    holds; parameters fall back to Run entry by entry; __TEMP__ is replaced
    twice, its small-letter spelling not at all."""
    temp = bench.temp_windows_dir
    text = ini(
        MAIN,
        ("Run", ["patch_a.exe=/exit:0 /from:run", "patch_z.exe=/exit:0 /never"]),
        (arch_section(bench), [
            r"patch_b.exe=/exit:0 /from:arch /log __TEMP__\bench.log /dir __TEMP__ /keep __temp__",
            "patch_a.exe=",
            "patch_c.exe=",
        ]),
        (other_arch_section(bench), ["patch_x.exe=/exit:0 /never"]),
        ("Apps", ["patch_a.exe=App A", "patch_b.exe=App B", "patch_c.exe=App C",
                  "patch_x.exe=App X", "patch_z.exe=App Z"]),
    )
    b_parameters = r"/exit:0 /from:arch /log %s\bench.log /dir %s /keep __temp__" % (temp, temp)
    trace = Trace(bench).begin()
    trace.arch()
    trace.patches_begin()
    trace.launch("patch_b.exe", b_parameters, OK_LINE)
    trace.launch("patch_a.exe", "/exit:0 /from:run", OK_LINE)
    trace.launch("patch_c.exe", "", OK_LINE)
    yield "Run64/Run32 over Run", Setup(
        ini=text, patches=("patch_a.exe", "patch_b.exe", "patch_c.exe", "patch_x.exe",
                           "patch_z.exe")), Expect(
        log=trace.end(),
        boxes=[summary(CAPTION, ["App B", "App A", "App C"])],
        starts=[("patch_b.exe", b_parameters), ("patch_a.exe", "/exit:0 /from:run"),
                ("patch_c.exe", "")])


@scenario()
def run_section_fallback(bench):
    """Without keys for this architecture the keys of Run are taken, in file
    order, with their parameters from Run; the other architecture's section
    plays no part."""
    text = ini(
        MAIN,
        (arch_section(bench), []),
        (other_arch_section(bench), ["patch_a.exe=/exit:0 /from:other"]),
        ("Run", ["patch_c.exe=/exit:0 /from:run-c", "patch_a.exe=/exit:0 /from:run-a",
                 "patch_b.exe=/exit:3010 /from:run-b"]),
        ("Apps", ["patch_a.exe=App A", "patch_b.exe=App B", "patch_c.exe=App C"]),
    )
    trace = Trace(bench).begin()
    trace.arch()
    trace.patches_begin()
    trace.launch("patch_c.exe", "/exit:0 /from:run-c", OK_LINE)
    trace.launch("patch_a.exe", "/exit:0 /from:run-a", OK_LINE)
    trace.launch("patch_b.exe", "/exit:3010 /from:run-b", REBOOT_LINE)
    yield "Run only", Setup(ini=text, patches=("patch_a.exe", "patch_b.exe", "patch_c.exe")), \
        Expect(log=trace.end(), boxes=[summary(CAPTION, ["App C", "App A", "App B"])],
               starts=[("patch_c.exe", "/exit:0 /from:run-c"),
                       ("patch_a.exe", "/exit:0 /from:run-a"),
                       ("patch_b.exe", "/exit:3010 /from:run-b")])


@scenario()
def overlong_values(bench):
    """Nothing read from Launcher.ini is cut: a value of 300 characters is
    used whole, and so is a key list far longer than the first read's 260
    characters (14 keys of 23 characters with their NUL, of which that first
    read holds 11), as is a run list of 100 keys."""
    keys = ["patch_long_name_%02d.exe" % n for n in range(1, 15)]  # 23 characters with NUL
    long_value = "/exit:0 /pad:" + "p" * 287
    text = ini(MAIN, (arch_section(bench), ["%s=%s" % (key, long_value) for key in keys]),
               ("Apps", ["%s=App %s" % (key, key[16:18]) for key in keys]))
    trace = Trace(bench).begin()
    trace.arch()
    trace.patches_begin()
    for key in keys:
        trace.launch(key, long_value, OK_LINE)
    yield "300 characters, 14 keys", Setup(ini=text, patches=keys), Expect(
        log=trace.end(), boxes=[summary(CAPTION, ["App " + key[16:18] for key in keys])],
        starts=[(key, long_value) for key in keys])

    keys = ["p%03d.exe" % n for n in range(100)]
    text = ini(MAIN, (arch_section(bench), ["%s=/exit:0" % key for key in keys]),
               ("Apps", ["%s=App %d" % (key, n) for n, key in enumerate(keys)]))
    trace = Trace(bench).begin()
    trace.arch()
    trace.patches_begin()
    for key in keys:
        trace.launch(key, "/exit:0", OK_LINE)
    yield "100 keys", Setup(ini=text, patches=keys), Expect(
        log=trace.end(), boxes=[summary(CAPTION, ["App %d" % n for n in range(100)])],
        starts=[(key, "/exit:0") for key in keys])


@scenario()
def exit_codes_that_go_on(bench):
    """0, 3010 and 3011 are counted and listed, 1604 and 1642 are logged and
    the walk goes on."""
    entries = [("ok.exe", 0, "App Zero", OK_LINE), ("reboot.exe", 3010, "App Reboot", REBOOT_LINE),
               ("restart.exe", 3011, "App Restart", REBOOT_LINE),
               ("failed.exe", 1604, "App Failed", FAILED_LINE),
               ("missing.exe", 1642, "App Missing", MISSING_LINE),
               ("last.exe", 0, "App Last", OK_LINE)]
    text = ini(MAIN, (arch_section(bench), ["%s=/exit:%d" % (key, code)
                                            for key, code, _, _ in entries]),
               ("Apps", ["%s=%s" % (key, name) for key, _, name, _ in entries]))
    trace = Trace(bench).begin()
    trace.arch()
    trace.patches_begin()
    for key, code, _, line in entries:
        trace.launch(key, "/exit:%d" % code, line)
    yield "0 3010 3011 1604 1642 0", Setup(ini=text, patches=[e[0] for e in entries]), Expect(
        log=trace.end(),
        boxes=[summary(CAPTION, ["App Zero", "App Reboot", "App Restart", "App Last"])],
        starts=[(key, "/exit:%d" % code) for key, code, _, _ in entries])


@scenario()
def exit_codes_that_stop(bench):
    """Any code outside the table stops the run at once: no later patch, no
    summary.  The crash is a real access violation of the stand-in patch."""
    for name, parameters in [("1603", "/exit:1603"), ("1641", "/exit:1641"), ("1", "/exit:1"),
                             ("crash 3221225477", "/crash")]:
        text = ini(MAIN, (arch_section(bench), ["first.exe=/exit:0", "stops.exe=" + parameters,
                                                "never.exe=/exit:0"]),
                   ("Apps", ["first.exe=App First", "stops.exe=App Stops",
                             "never.exe=App Never"]))
        trace = Trace(bench).begin()
        trace.arch()
        trace.patches_begin()
        trace.launch("first.exe", "/exit:0", OK_LINE)
        trace.launch("stops.exe", parameters, ERROR_LINE)
        yield name, Setup(ini=text, patches=("first.exe", "stops.exe", "never.exe")), Expect(
            log=trace.end(), starts=[("first.exe", "/exit:0"), ("stops.exe", parameters)],
            crashed=("stops.exe",) if parameters == "/crash" else ())


@scenario()
def unstartable_patch(bench):
    """A patch file that exists but is no program cannot be started: the run
    stops as for an unexpected exit code, without a summary.  The shell shows
    its own error box (the start request does not ask it not to), and the
    error code in the launcher's line is whatever Windows reports."""
    text = ini(MAIN, (arch_section(bench), ["first.exe=/exit:0", "broken.exe=/exit:0",
                                            "never.exe=/exit:0"]),
               ("Apps", ["first.exe=App First", "broken.exe=App Broken", "never.exe=App Never"]))
    trace = Trace(bench).begin()
    trace.arch()
    trace.patches_begin()
    trace.launch("first.exe", "/exit:0", OK_LINE)
    trace.launch("broken.exe", "/exit:0")
    trace.lines.append(re.compile(r"      The patch could not be started, Windows error code: \d+"))
    trace.msg(ERROR_LINE)
    any_text = re.compile(r"(?s).*")
    yield "no program", Setup(ini=text, patches=("first.exe", "never.exe"),
                              broken_patches=("broken.exe",)), Expect(
        log=trace.end(), boxes=[Box(any_text, any_text, "OK", "OK")],
        starts=[("first.exe", "/exit:0")])


@scenario()
def cancelled_patch_answered_cancel(bench):
    """1602 asks; Cancel goes on.  The wording counts successes only (a 1604
    before is no success), and the last entry still asks before the summary."""
    entries = [("one.exe", 1604, "App One"), ("two.exe", 1602, "App Two"),
               ("three.exe", 0, "App Three"), ("four.exe", 1602, "App Four")]
    text = ini(MAIN, (arch_section(bench), ["%s=/exit:%d" % (k, c) for k, c, _ in entries]),
               ("Apps", ["%s=%s" % (k, n) for k, _, n in entries]))
    trace = Trace(bench).begin()
    trace.arch()
    trace.patches_begin()
    trace.launch("one.exe", "/exit:1604", FAILED_LINE)
    trace.launch("two.exe", "/exit:1602", CANCEL_LINE)
    trace.launch("three.exe", "/exit:0", OK_LINE)
    trace.launch("four.exe", "/exit:1602", CANCEL_LINE)
    yield "Cancel twice", Setup(ini=text, patches=[e[0] for e in entries], answers="cc"), Expect(
        log=trace.end(),
        boxes=[cancel_question(CAPTION, BRANDING, True, "Cancel"),
               cancel_question(CAPTION, BRANDING, False, "Cancel"),
               summary(CAPTION, ["App Three"])],
        starts=[(k, "/exit:%d" % c) for k, c, _ in entries])


@scenario()
def cancelled_patch_answered_ok(bench):
    """OK to the cancel question stops the run: no later patch, no summary."""
    cases = [("OK after a success", [("one.exe", 3010, "App One"), ("two.exe", 1602, "App Two"),
                                     ("three.exe", 0, "App Three")], False),
             ("OK on the first patch", [("one.exe", 1602, "App One"),
                                        ("two.exe", 0, "App Two")], True)]
    for name, entries, none_yet in cases:
        text = ini(MAIN, (arch_section(bench), ["%s=/exit:%d" % (k, c) for k, c, _ in entries]),
                   ("Apps", ["%s=%s" % (k, n) for k, _, n in entries]))
        trace = Trace(bench).begin()
        trace.arch()
        trace.patches_begin()
        started = []
        for key, code, _ in entries:
            if code == 1602:
                trace.launch(key, "/exit:1602", STOP_LINE)
                started.append((key, "/exit:1602"))
                break
            trace.launch(key, "/exit:%d" % code, REBOOT_LINE if code == 3010 else OK_LINE)
            started.append((key, "/exit:%d" % code))
        yield name, Setup(ini=text, patches=[e[0] for e in entries], answers="o"), Expect(
            log=trace.end(), boxes=[cancel_question(CAPTION, BRANDING, none_yet, "OK")],
            starts=started)


@scenario()
def odd_entries(bench):
    """A patch file that does not exist leaves its two lines only; a missing
    Apps name is listed as an empty line; a name patched twice is listed
    twice; no PatchBranding gives an empty caption; "%s" and "%d" in the
    texts of Launcher.ini stay as they are."""
    branding = "%s Suite %d"
    text = ini(
        ("Main", ["Branding=" + branding]),
        (arch_section(bench), ["gone.exe=/exit:0 /gone", "noname.exe=/exit:0",
                               "twin1.exe=/exit:3011", "twin2.exe=/exit:0 %s",
                               "cancel.exe=/exit:1602"]),
        ("Apps", ["gone.exe=App Gone", "twin1.exe=App Twin %d", "twin2.exe=App Twin %d",
                  "cancel.exe=App Cancel"]))
    trace = Trace(bench).begin()
    trace.arch()
    trace.patches_begin()
    trace.launch("gone.exe", "/exit:0 /gone")
    trace.launch("noname.exe", "/exit:0", OK_LINE)
    trace.launch("twin1.exe", "/exit:3011", REBOOT_LINE)
    trace.launch("twin2.exe", "/exit:0 %s", OK_LINE)
    trace.launch("cancel.exe", "/exit:1602", CANCEL_LINE)
    yield "odd entries", Setup(ini=text, patches=("noname.exe", "twin1.exe", "twin2.exe",
                                                  "cancel.exe"), answers="c"), Expect(
        log=trace.end(),
        boxes=[cancel_question("", branding, False, "Cancel"),
               summary("", ["", "App Twin %d", "App Twin %d"])],
        starts=[("noname.exe", "/exit:0"), ("twin1.exe", "/exit:3011"),
                ("twin2.exe", "/exit:0 %s"), ("cancel.exe", "/exit:1602")])


# --- Installed detection and running applications ----------------------------

def _marrowfen9_ini(main=("Main", ["PatchBranding=Marrowfen 9 Update", "Branding=Marrowfen"])):
    return ini(main,
               ("Run64", [r"mf9upd64.exe=/quiet /log __TEMP__\mf9upd.log"]),
               ("Run32", [r"mf9upd32.exe=/quiet /log __TEMP__\mf9upd.log"]),
               ("Apps", ["mf9upd64.exe=Marrowfen 9", "mf9upd32.exe=Marrowfen 9"]),
               ("Marrowfen 9", ["MarrowfenSuite9=1", "MarrowfenViewer9"]))


@scenario()
def installed_entry_patched(bench):
    """One installed, not running entry patched: the whole log, 21 lines,
    written out as it must stand."""
    path = bench.bundle_windows_dir
    bits = "64" if bench.os64 else "32"
    key = "mf9upd%s.exe" % bits
    log = [
        ">> wWinMain",
        "      Ini file path : %sLauncher.ini" % path,
        "      Util dll file path : %sUtil.dll" % path,
        "   >> GetArch",
        "         %s bit OS" % bits,
        "   << GetArch",
        "   >> IsInstalled",
        "         Ini file path : %sLauncher.ini" % path,
        "      >> GetArch",
        "            %s bit OS" % bits,
        "      << GetArch",
        "         marrowfen 9 installed - TRUE",
        "   << IsInstalled",
        "      No running applications have been found!",
        "   >> GetArch",
        "         %s bit OS" % bits,
        "   << GetArch",
        "      Executable to launch: %s%s" % (path, key),
        "      With command-line parameters: /quiet /log %s\\mf9upd.log" % bench.temp_windows_dir,
        "      Execution was successful",
        "<< wWinMain",
    ]
    parameters = r"/quiet /log %s\mf9upd.log" % bench.temp_windows_dir
    yield "21 lines", Setup(ini=_marrowfen9_ini(), patches=("mf9upd64.exe", "mf9upd32.exe"),
                            util="full", util_answers={"isrun": 0},
                            registry=[("MarrowfenSuite9", "32")]), Expect(
        log=log, boxes=[summary("Marrowfen 9 Update", ["Marrowfen 9"])],
        starts=[(key, parameters)], util_calls=["load", "fnIsRunInsofHL 0"])


@scenario()
def uninstall_key_names(bench):
    """Key names are probed in file order up to the first that opens: "=1"
    yields none, "key=a=b" probes key, an entry without "=" probes its whole
    text; section and Apps lookups ignore case.  Util.dll says Harborlens
    runs and can end it: nothing is listed and the run goes on."""
    text = ini(
        MAIN,
        (arch_section(bench), ["mf.exe=/exit:0", "ts.exe=/exit:0"]),
        ("APPS", ["MF.EXE=Marrowfen 9", "ts.exe=Tessaline 17"]),
        ("MARROWFEN 9", ["=1", "MarrowfenSuite9=1", "MarrowfenViewer9=a=b"]),
        ("tessaline 17", ["TessalineCore17"]))
    trace = Trace(bench).begin()
    trace.arch()
    trace.installed("marrowfen 9", [False, True])
    trace.installed("tessaline 17", [True])
    trace.patches_begin()
    trace.launch("mf.exe", "/exit:0", OK_LINE)
    trace.launch("ts.exe", "/exit:0", OK_LINE)
    yield "key names", Setup(ini=text, patches=("mf.exe", "ts.exe"), util="full",
                             util_answers={"isrun": 1, "terminate": 1},
                             registry=[("MarrowfenViewer9", "32"), ("TessalineCore17", "32"),
                                       ("MarrowfenSuite9=1", "32")]), Expect(
        log=trace.end(), boxes=[summary(CAPTION, ["Marrowfen 9", "Tessaline 17"])],
        starts=[("mf.exe", "/exit:0"), ("ts.exe", "/exit:0")],
        util_calls=["load", "fnIsRunInsofHL 1", "fnTerminateHL 1"])


FAMILIES = [
    # (Apps name, uninstall key, window that shows it runs)
    ("Marrowfen Desktop 12", "MarrowfenDesktop12",
     Window(window_class="FENWARD$MAIN", title="Any title at all")),
    ("Tessaline 17", "TessalineCore17", Window(window_class="Tessaline17_MainWnd_Class")),
    ("Glyphmill PDF Enterprise", "GlyphmillPdf73", Window(title="Glyphmill Enterprise 7.3")),
]


def _view_for(bench, name):
    """The registry view in which the launcher looks for an application."""
    lowered = name.lower()
    return "64" if bench.os64 and ("pdf" in lowered or "quadrel" in lowered) else "32"


@scenario()
def running_application_refuses(bench):
    """Each family's window makes its application count as running: the close
    box lists it, no patch starts and IsInstalled is not asked.  The
    application is installed too, so a missed window would patch it.  Without
    PatchBranding the box has an empty caption."""
    for name, key, window, main in [family + (MAIN,) for family in FAMILIES] + [
            FAMILIES[1] + (("Main", ["Branding=" + BRANDING]),)]:
        caption = CAPTION if main is MAIN else ""
        text = ini(main, (arch_section(bench), ["app.exe=/exit:0"]), ("Apps", ["app.exe=" + name]),
                   (name, [key]))
        trace = Trace(bench).begin()
        trace.arch()
        marrowfen = "marrowfen" in name.lower()
        yield name + (", no PatchBranding" if not caption else ""), Setup(
            ini=text, patches=("app.exe",), util="full", util_answers={"isrun": 0},
            registry=[(key, _view_for(bench, name))], windows=(window,)), Expect(
            log=trace.end(), boxes=[close_request(caption, [name])],
            util_calls=["load", "fnIsRunInsofHL 0"] if marrowfen else ["load"])


@scenario()
def running_applications_listed_in_order(bench):
    """Two running applications are listed in entry order; the installed
    entry between them is still probed, the unmarked one never; nothing is
    started."""
    text = ini(MAIN,
               (arch_section(bench), ["plain.exe=/exit:0", "ts.exe=/exit:0", "mf.exe=/exit:0",
                                      "pdf.exe=/exit:0"]),
               ("Apps", ["plain.exe=Plain Tool", "ts.exe=Tessaline 17", "mf.exe=Marrowfen 9",
                         "pdf.exe=Glyphmill PDF Enterprise"]),
               ("Marrowfen 9", ["MarrowfenSuite9"]))
    trace = Trace(bench).begin()
    trace.arch()
    trace.installed("marrowfen 9", [True])
    yield "two running", Setup(ini=text, patches=("plain.exe", "ts.exe", "mf.exe", "pdf.exe"),
                               util="full", util_answers={"isrun": 0},
                               registry=[("MarrowfenSuite9", "32")],
                               windows=(FAMILIES[1][2], FAMILIES[2][2])), Expect(
        log=trace.end(),
        boxes=[close_request(CAPTION, ["Tessaline 17", "Glyphmill PDF Enterprise"])],
        util_calls=["load", "fnIsRunInsofHL 0"])


@scenario()
def window_of_another_family_ignored(bench):
    """A name with both "tessaline" and "pdf" belongs to the tessaline family
    only: the Glyphmill window does not stop it, nor a Marrowfen window; it
    is probed (in the 64-bit view on 64-bit Windows, since it holds "pdf") and
    patched.  The file is UTF-16 with a byte-order mark."""
    name = "Tessaline PDF Studio"
    text = ini(MAIN, (arch_section(bench), ["studio.exe=/exit:0"]),
               ("Apps", ["studio.exe=" + name]), (name, ["TessalinePdfStudio"]))
    trace = Trace(bench).begin()
    trace.arch()
    trace.installed(name.lower(), [True])
    trace.patches_begin()
    trace.launch("studio.exe", "/exit:0", OK_LINE)
    yield "other families' windows", Setup(
        ini=text, ini_encoding="utf-16", patches=("studio.exe",), util="full",
        registry=[("TessalinePdfStudio", _view_for(bench, name))],
        windows=(FAMILIES[2][2], FAMILIES[0][2])), Expect(
        log=trace.end(), boxes=[summary(CAPTION, [name])], starts=[("studio.exe", "/exit:0")],
        util_calls=["load"])


@scenario()
def names_beyond_ascii(bench):
    """Only A to Z are lowercased; the log holds one byte per character, the
    character itself below 256 and "?" above, while the boxes show the names
    as written.  The file is UTF-16 with a byte-order mark."""
    name = "Tessaline \u00c9dition \u0416 17"
    text = ini(MAIN, (arch_section(bench), ["ed.exe=/exit:0"]), ("Apps", ["ed.exe=" + name]),
               (name, ["TessalineEdition17"]))
    trace = Trace(bench).begin()
    trace.arch()
    trace.installed("tessaline \u00c9dition ? 17", [True])
    trace.patches_begin()
    trace.launch("ed.exe", "/exit:0", OK_LINE)
    yield "E acute and Zhe", Setup(ini=text, ini_encoding="utf-16", patches=("ed.exe",),
                                           registry=[("TessalineEdition17", "32")]), Expect(
        log=trace.end(), boxes=[summary(CAPTION, [name])], starts=[("ed.exe", "/exit:0")])


@scenario()
def harborlens(bench):
    """Util.dll: asked for every running or installed marrowfen entry; its
    running Harborlens listed when it cannot be ended; a library without
    fnTerminateHL, a missing one and one that is no library are never
    called; an entry not installed never asks."""
    running_name = FAMILIES[0][0]
    def setup(text, util, answers, registry=(("MarrowfenSuite9", "32"),), windows=()):
        return Setup(ini=text, patches=("mf.exe", "mf2.exe"), util=util, util_answers=answers,
                     registry=list(registry), windows=windows)

    one = ini(MAIN, (arch_section(bench), ["mf.exe=/exit:0"]), ("Apps", ["mf.exe=Marrowfen 9"]),
              ("Marrowfen 9", ["MarrowfenSuite9"]))
    two = ini(MAIN, (arch_section(bench), ["mf.exe=/exit:0", "mf2.exe=/exit:0"]),
              ("Apps", ["mf.exe=Marrowfen 9", "mf2.exe=Marrowfen 9"]),
              ("Marrowfen 9", ["MarrowfenSuite9"]))
    window_ini = ini(MAIN, (arch_section(bench), ["mf.exe=/exit:0"]),
                     ("Apps", ["mf.exe=" + running_name]), (running_name, ["MarrowfenDesktop12"]))

    trace = Trace(bench).begin()
    trace.arch()
    yield "window found, Harborlens cannot be ended", setup(
        window_ini, "full", {"isrun": 1, "terminate": 0}, windows=(FAMILIES[0][2],)), Expect(
        log=trace.end(), boxes=[close_request(CAPTION, [running_name, "Harborlens 11"])],
        util_calls=["load", "fnIsRunInsofHL 1", "fnTerminateHL 0"])

    trace = Trace(bench).begin()
    trace.arch()
    yield "window found, Harborlens ended", setup(
        window_ini, "full", {"isrun": 1, "terminate": 1}, windows=(FAMILIES[0][2],)), Expect(
        log=trace.end(), boxes=[close_request(CAPTION, [running_name])],
        util_calls=["load", "fnIsRunInsofHL 1", "fnTerminateHL 1"])

    trace = Trace(bench).begin()
    trace.arch()
    trace.installed("marrowfen 9", [True])
    yield "installed, Harborlens cannot be ended", setup(
        one, "full", {"isrun": 1, "terminate": 0}), Expect(
        log=trace.end(), boxes=[close_request(CAPTION, ["Harborlens 11"])],
        util_calls=["load", "fnIsRunInsofHL 1", "fnTerminateHL 0"])

    trace = Trace(bench).begin()
    trace.arch()
    trace.installed("marrowfen 9", [True])
    trace.installed("marrowfen 9", [True])
    yield "two entries ask twice", setup(two, "full", {"isrun": 1, "terminate": 0}), Expect(
        log=trace.end(), boxes=[close_request(CAPTION, ["Harborlens 11", "Harborlens 11"])],
        util_calls=["load", "fnIsRunInsofHL 1", "fnTerminateHL 0", "fnIsRunInsofHL 1",
                    "fnTerminateHL 0"])

    for name, util, calls in [("library without fnTerminateHL", "noterm", ["load"]),
                              ("no library", None, []),
                              ("a file that is no library", "invalid", [])]:
        trace = Trace(bench).begin()
        trace.arch()
        trace.installed("marrowfen 9", [True])
        trace.patches_begin()
        trace.launch("mf.exe", "/exit:0", OK_LINE)
        yield name, setup(one, util, {"isrun": 1, "terminate": 0}), Expect(
            log=trace.end(), boxes=[summary(CAPTION, ["Marrowfen 9"])],
            starts=[("mf.exe", "/exit:0")], util_calls=calls)

    trace = Trace(bench).begin()
    trace.arch()
    trace.installed("marrowfen 9", [False])
    trace.patches_begin()
    yield "not installed, library not asked", setup(
        one, "full", {"isrun": 1, "terminate": 0}, registry=()), Expect(
        log=trace.end(), boxes=[nothing_found(CAPTION, BRANDING)], util_calls=["load"])


@scenario()
def registry_views(bench):
    """On 64-bit Windows names with "pdf" or "quadrel" are looked for in the
    64-bit view only, all others in the 32-bit view only; a 32-bit Windows has
    one view, where every key is found."""
    cases = [
        # (patch, Apps name, uninstall key, view the key is made in)
        ("pdf64.exe", "PDF Writer 5", "PdfWriter5", "64"),
        ("pdf32.exe", "PDF Viewer 5", "PdfViewer5", "32"),
        ("ts64.exe", "Tessaline 17", "TessalineCore17", "64"),
        ("tq64.exe", "Tessaline Quadrel 3", "TessalineQuadrel3", "64"),
        ("mf32.exe", "Marrowfen 9", "MarrowfenSuite9", "32"),
    ]
    text = ini(MAIN, (arch_section(bench), ["%s=/exit:0" % patch for patch, _, _, _ in cases]),
               ("Apps", ["%s=%s" % (patch, name) for patch, name, _, _ in cases]),
               *[(name, [key]) for _, name, key, _ in cases])
    trace = Trace(bench).begin()
    trace.arch()
    found = []
    for patch, name, key, view in cases:
        opened = not bench.os64 or view == _view_for(bench, name)
        trace.installed(name.lower(), [opened])
        if opened:
            found.append((patch, name))
    trace.patches_begin()
    for patch, _ in found:
        trace.launch(patch, "/exit:0", OK_LINE)
    yield "views", Setup(ini=text, patches=[c[0] for c in cases],
                         registry=[(key, view) for _, _, key, view in cases]), Expect(
        log=trace.end(), boxes=[summary(CAPTION, [name for _, name in found])],
        starts=[(patch, "/exit:0") for patch, _ in found])


@scenario()
def all_entries_dropped(bench):
    """Marked entries that are not installed leave the list - keys that do
    not open (also names that are no valid registry path), no section, a
    section of "=1" only - and the summary says that nothing was found."""
    long_name = "Marrowfen" + "X" * 300
    text = ini(MAIN,
               (arch_section(bench), ["mf.exe=/exit:0", "ts.exe=/exit:0", "pdf.exe=/exit:0",
                                      "bad.exe=/exit:0"]),
               ("Apps", ["mf.exe=Marrowfen 9", "ts.exe=Tessaline 17", "pdf.exe=PDF Writer 5",
                         "bad.exe=Marrowfen 8"]),
               ("Marrowfen 9", ["MarrowfenSuite9", "MarrowfenViewer9"]),
               ("PDF Writer 5", ["=1"]),
               ("Marrowfen 8", ["Bad\\\\Name", long_name]))
    trace = Trace(bench).begin()
    trace.arch()
    trace.installed("marrowfen 9", [False, False])
    trace.no_section("tessaline 17")
    trace.no_section("pdf writer 5")
    trace.installed("marrowfen 8", [False, False])
    trace.patches_begin()
    yield "all dropped", Setup(ini=text, patches=("mf.exe", "ts.exe", "pdf.exe", "bad.exe"),
                               util="full", util_answers={"isrun": 1, "terminate": 0},
                               registry=[("MarrowfenSuite9", "64")] if bench.os64 else []), Expect(
        log=trace.end(), boxes=[nothing_found(CAPTION, BRANDING)], util_calls=["load"])


# --- Planted libraries and a second launcher ------------------------------------

# System libraries that a run of the launcher loaded from the bundle folder
# when the folder was searched first (each planted alone, its bundle copy
# preferred to the system's).  Not listed: ole32.dll and what it imports
# (combase.dll, rpcrt4.dll), which imm32 loads as a delayed import when the
# first box comes up; Wine resolves its own libraries' delayed imports with
# the process's original search path, whatever SetDefaultDllDirectories set,
# whereas Windows resolves them with the restricted one.
PLANTED = ("version.dll", "uxtheme.dll", "imm32.dll", "shcore.dll", "shlwapi.dll", "sechost.dll",
           "gdi32.dll", "win32u.dll", "ucrtbase.dll")


def _harborlens_asked_trace(bench):
    trace = Trace(bench).begin()
    trace.arch()
    trace.installed("marrowfen 9", [True])
    trace.patches_begin()
    trace.launch("mf.exe", "/exit:0", OK_LINE)
    return trace.end()


@scenario()
def planted_libraries(bench):
    """Libraries planted in the bundle folder under the names of system
    libraries are not loaded into the launcher, also where copies beside the
    executable are preferred: it imports only kernel32 (and the C run-time
    library) and restricts every later search to the system folder.
    Util.dll is still loaded from the bundle folder, and so is the library
    beside it that it needs."""
    text = ini(MAIN, (arch_section(bench), ["mf.exe=/exit:0"]), ("Apps", ["mf.exe=Marrowfen 9"]),
               ("Marrowfen 9", ["MarrowfenSuite9"]))
    yield "planted system libraries", Setup(
        ini=text, patches=("mf.exe",), util="part", util_answers={"isrun": 0},
        registry=[("MarrowfenSuite9", "32")], planted=PLANTED), Expect(
        log=_harborlens_asked_trace(bench), boxes=[summary(CAPTION, ["Marrowfen 9"])],
        starts=[("mf.exe", "/exit:0")], util_calls=["part load", "load", "fnIsRunInsofHL 0"],
        planted_calls=[], bundle_loads=["launcher.exe", "mf.exe", "util.dll", "utilpart.dll"])


@scenario()
def util_imports_a_system_dll(bench):
    """What the guide says of a Util.dll that imports a system DLL which is
    no known DLL: the copy of that DLL in the bundle folder is the one
    loaded, and runs inside the launcher (the bundle check reports such a
    copy as an error).  Nothing else of the run changes."""
    text = ini(MAIN, (arch_section(bench), ["mf.exe=/exit:0"]), ("Apps", ["mf.exe=Marrowfen 9"]),
               ("Marrowfen 9", ["MarrowfenSuite9"]))
    yield "version.dll beside a Util.dll that imports it", Setup(
        ini=text, patches=("mf.exe",), util="version", util_answers={"isrun": 0},
        registry=[("MarrowfenSuite9", "32")], planted=("version.dll",)), Expect(
        log=_harborlens_asked_trace(bench), boxes=[summary(CAPTION, ["Marrowfen 9"])],
        starts=[("mf.exe", "/exit:0")], util_calls=["load", "fnIsRunInsofHL 0"],
        planted_calls=["Launcher.exe loaded VERSION.dll"],
        bundle_loads=["launcher.exe", "mf.exe", "util.dll", "version.dll"])


SECOND_BUNDLE_WINDOWS_DIR = "C:\\Patch Bundle 2\\"
RELEASE = "release-slow-patch"


class _Bundle:
    """What a Trace needs to know of a bundle other than the bench's own."""

    def __init__(self, bench, windows_dir):
        self.os64 = bench.os64
        self.bundle_windows_dir = windows_dir


def _second_launcher(other_folder, same_bundle_from=None):
    """Once the first launcher's patch has started (it then waits for the
    release file), runs a second launcher to its end: of the same bundle, or
    of a second bundle folder with one quick patch.  same_bundle_from(bench):
    the folder the same bundle's second launcher is started from, when not
    the bundle folder itself.  Returns the second one's result and the
    patches that its bundle started."""
    def during(bench):
        try:
            record = bench.bundle / "slow.exe.record"
            deadline = time.monotonic() + 60
            while not (record.exists() and record.read_text().startswith("start")):
                if time.monotonic() > deadline:
                    return ("the first patch never started", [])
                time.sleep(0.02)
            folder = bench.bundle
            if other_folder:
                folder = bench.drive_c / SECOND_BUNDLE_WINDOWS_DIR[3:-1]
                if folder.exists():
                    shutil.rmtree(folder)
                folder.mkdir(parents=True)
                shutil.copy(bench.launcher, folder / "Launcher.exe")
                shutil.copy(bench.helpers / "stand_in_patch.exe", folder / "quick.exe")
                text = ini(MAIN, (arch_section(bench), ["quick.exe=/exit:0"]),
                           ("Apps", ["quick.exe=App Q"]))
                (folder / "Launcher.ini").write_bytes(text.replace("\n", "\r\n").encode("cp1252"))
            windows_dir = (SECOND_BUNDLE_WINDOWS_DIR if other_folder else
                           same_bundle_from(bench) if same_bundle_from else
                           bench.bundle_windows_dir)
            bench.run_helper("runner.exe", "/out:%sresult2" % CONTROL_WINDOWS_DIR, "/timeout:30000",
                             windows_dir + "Launcher.exe", timeout=60)
            result = bench.control / "result2"
            starts = []
            quick = folder / "quick.exe.record"
            if other_folder and quick.exists():
                starts = [line.split("\t")[4] for line in quick.read_text().splitlines()
                          if line.startswith("start")]
            return (result.read_text().strip() if result.exists() else "no result", starts)
        finally:
            (bench.control / RELEASE).write_bytes(b"")
    return during


@scenario()
def second_launcher(bench):
    """A second launcher of the same bundle folder, started while the first
    one waits for its patch, writes one line between its enter and leave
    lines and ends with exit code 0, without a box and without a patch: one
    patch phase.  The same holds whatever path each of them was started
    from: the bundle folder, a folder link to it, or Wine's Z: drive.  A
    launcher of another bundle folder runs beside it as always: both patch,
    both show their summary."""
    slow = "/exit:0 /wait:%s%s" % (CONTROL_WINDOWS_DIR, RELEASE)
    text = ini(MAIN, (arch_section(bench), ["slow.exe=" + slow]), ("Apps", ["slow.exe=App S"]))

    def z_drive(bench):
        return bench.z_bundle_windows_dir

    for name, first_from, second_from in [
            ("same bundle", None, None),
            ("same bundle, the second through a folder link", None, lambda bench: LINK_WINDOWS_DIR),
            ("same bundle, the second through Z:", None, z_drive),
            ("same bundle, the first through a folder link, the second through Z:",
             LINK_WINDOWS_DIR, z_drive)]:
        trace = Trace(_Bundle(bench, first_from) if first_from else bench).begin()
        trace.arch()
        trace.patches_begin()
        trace.launch("slow.exe", slow)
        trace.lines += [">> wWinMain",
                        "      Another launcher is running for this bundle, exiting...",
                        "<< wWinMain"]
        trace.msg(OK_LINE)
        yield name, Setup(ini=text, patches=("slow.exe",), launch_from=first_from,
                          during_run=_second_launcher(False, second_from)), Expect(
            log=trace.end(), boxes=[summary(CAPTION, ["App S"])], starts=[("slow.exe", slow)],
            during=("exit 0", []))

    other = Trace(_Bundle(bench, SECOND_BUNDLE_WINDOWS_DIR)).begin()
    other.arch()
    other.patches_begin()
    other.launch("quick.exe", "/exit:0", OK_LINE)
    trace = Trace(bench).begin()
    trace.arch()
    trace.patches_begin()
    trace.launch("slow.exe", slow)
    trace.lines += other.end()
    trace.msg(OK_LINE)
    yield "another bundle", Setup(ini=text, patches=("slow.exe",),
                                  during_run=_second_launcher(True)), Expect(
        log=trace.end(), boxes=[summary(CAPTION, ["App Q"]), summary(CAPTION, ["App S"])],
        starts=[("slow.exe", slow)], during=("exit 0", ["/exit:0"]))


@scenario("w64", "w32")
def launchers_together(bench):
    """Ten launchers of one bundle started at the same moment, twenty times:
    every line of every launcher stands whole in the log.  Whichever gets
    the bundle first runs (way out B, no run key), each of the others writes
    its one line of a second launcher; their lines interleave."""
    copies = 10
    text = ini(MAIN, (arch_section(bench), []))
    ran = way_out_b_log(bench)
    stood_aside = [">> wWinMain", "      Another launcher is running for this bundle, exiting...",
                   "<< wWinMain"]

    def check(data):
        lines = data.decode("latin-1").split("\r\n")
        if lines[-1] != "":
            return "the log does not end with a whole line: %r" % lines[-1]
        found = Counter(lines[:-1])
        aside = found[stood_aside[1]]
        expected = Counter(ran * (copies - aside) + stood_aside * aside)
        if aside >= copies or found != expected:
            return ("%d launcher(s) ran and %d stood aside, but the log's lines are not "
                    "theirs:\n  missing %r\n  not expected %r\n%s" % (
                        copies - aside, aside, dict(expected - found), dict(found - expected),
                        data.decode("latin-1")))
        return None

    for round_number in range(1, 21):
        yield "round %d" % round_number, Setup(ini=text, launchers=copies), Expect(
            log=None, log_check=check)


@scenario()
def planted_log_link(bench):
    """A launcher.log planted as a link, symbolic or hard, to another file is
    not written through: that file keeps every byte, its end-of-file mark
    included, and the run is otherwise the same (its box, its patch).  A
    link that leads nowhere makes no file where it points."""
    text = ini(MAIN, (arch_section(bench), ["a.exe=/exit:0"]), ("Apps", ["a.exe=App A"]))
    run = dict(boxes=[summary(CAPTION, ["App A"])], starts=[("a.exe", "/exit:0")])
    for kind in ("symbolic", "hard"):
        yield "a %s link to another file" % kind, Setup(
            ini=text, patches=("a.exe",), log_link=kind), Expect(
            log=[], log_before=VICTIM_BYTES, victim=VICTIM_BYTES, fallback=[], **run)
    # Its final path lies in the log's own folder: only its name tells.
    yield "a symbolic link to a file beside it", Setup(
        ini=text, patches=("a.exe",), log_link="symbolic", victim_beside=True), Expect(
        log=[], log_before=VICTIM_BYTES, victim=VICTIM_BYTES, fallback=[], **run)
    yield "a symbolic link that leads nowhere", Setup(
        ini=text, patches=("a.exe",), log_link="dangling"), Expect(
        log=None, victim=NO_FILE, fallback=[], **run)


# --- Checking ------------------------------------------------------------------

def _log_lines(data):
    return data.decode("latin-1").split("\r\n")


def _matches(expected, actual):
    if isinstance(expected, re.Pattern):
        return isinstance(actual, str) and expected.fullmatch(actual) is not None
    return expected == actual


def _box_matches(expected, actual):
    return all(_matches(getattr(expected, name), getattr(actual, name))
               for name in ("caption", "text", "buttons", "pressed"))


def _shown(item):
    return item.pattern if isinstance(item, re.Pattern) else item


def _diff(expected, actual, what):
    return "\n".join(difflib.unified_diff(expected, actual, "expected " + what, "actual " + what,
                                          lineterm=""))


def compare(outcome, expect, name):
    """Returns the failures of one run, each with a line-by-line diff.  An
    expected line or box field may be a pattern where Windows decides the
    text (an error code, say)."""
    failures = []
    patterned = expect.log is not None and any(isinstance(line, re.Pattern) for line in expect.log)
    if expect.log_check is not None:
        wrong = ("no launcher.log was written" if outcome.log is None else
                 expect.log_check(outcome.log))
        if wrong:
            failures.append(wrong)
    elif expect.log is None:
        if outcome.log is not None:
            failures.append("a launcher.log was written: %r" % outcome.log)
    elif outcome.log is None:
        failures.append("no launcher.log was written")
    else:
        if patterned:
            actual_lines = _log_lines(outcome.log)
            expected_lines = list(expect.log) + [""]
            same = (len(actual_lines) == len(expected_lines) and
                    all(_matches(e, a) for e, a in zip(expected_lines, actual_lines)))
        else:
            expected_bytes = expect.log_before + "".join(
                line + "\r\n" for line in expect.log).encode("latin-1")
            same = outcome.log == expected_bytes
            expected_lines = _log_lines(expected_bytes)
        if not same:
            failures.append("launcher.log differs (lines split at CR LF, shown quoted):\n" + _diff(
                [repr(_shown(line)) for line in expected_lines],
                [repr(line) for line in _log_lines(outcome.log)], "launcher.log"))
    if (len(outcome.boxes) != len(expect.boxes) or
            not all(_box_matches(e, a) for e, a in zip(expect.boxes, outcome.boxes))):
        failures.append("message boxes differ:\n" + _diff(
            [repr(Box(*(_shown(getattr(b, n)) for n in ("caption", "text", "buttons", "pressed"))))
             for b in expect.boxes], [repr(b) for b in outcome.boxes], "boxes"))
    if outcome.foreign_boxes:
        failures.append("boxes of other programs appeared: %r" % outcome.foreign_boxes)
    if outcome.starts != list(expect.starts):
        failures.append("patches started differ:\n" + _diff(
            [repr(s) for s in expect.starts], [repr(s) for s in outcome.starts], "patch starts"))
    shown_otherwise = [(patch, show) for patch, show in outcome.shows if show != expect.show]
    if shown_otherwise:
        failures.append("patches started with a show state other than %s: %r" %
                        (expect.show, shown_otherwise))
    if (outcome.util_error_mode is not None and
            outcome.util_error_mode & UTIL_LOAD_ERROR_MODE != UTIL_LOAD_ERROR_MODE):
        failures.append("Util.dll was loaded with the error mode 0x%x, without 0x%x" %
                        (outcome.util_error_mode, UTIL_LOAD_ERROR_MODE))
    for patch in expect.crashed:
        kinds = [line.split("\t")[0] for line in outcome.records.get(patch, [])]
        if kinds != ["start", "crash"]:
            failures.append("%s did not crash as asked: record %r" % (patch, kinds))
    if expect.util_calls is not None and outcome.util_calls != expect.util_calls:
        failures.append("Util.dll calls: expected %r, actual %r" %
                        (expect.util_calls, outcome.util_calls))
    if expect.planted_calls is not None and outcome.planted_calls != expect.planted_calls:
        failures.append("planted libraries were loaded: %r" % outcome.planted_calls)
    if expect.bundle_loads is not None:
        loaded = sorted(path.rsplit("\\", 1)[-1].lower() for path in outcome.bundle_loads)
        if loaded != sorted(expect.bundle_loads):
            failures.append("loaded from the bundle folder: expected %r, actual %r" %
                            (sorted(expect.bundle_loads), loaded))
    if expect.victim is not None and outcome.victim != expect.victim:
        failures.append("the file a planted launcher.log leads to changed: %r, now %r" %
                        (expect.victim, outcome.victim))
    if expect.fallback is not None:
        names = sorted(outcome.fallbacks)
        if not expect.fallback:
            if names:
                failures.append("a fallback log was written: %r" % outcome.fallbacks)
        elif len(names) != 1 or not re.fullmatch(r"launcher-\d{8}-\d{6}-\d+\.log", names[0]):
            failures.append("not one fallback log launcher-YYYYMMDD-HHMMSS-PID.log: %r" % names)
        else:
            actual_lines = _log_lines(outcome.fallbacks[names[0]])
            expected_lines = list(expect.fallback) + [""]
            if (len(actual_lines) != len(expected_lines) or
                    not all(_matches(e, a) for e, a in zip(expected_lines, actual_lines))):
                failures.append("%s differs:\n%s" % (names[0], _diff(
                    [repr(_shown(line)) for line in expected_lines],
                    [repr(line) for line in actual_lines], names[0])))
    if expect.during is not None and outcome.during != expect.during:
        failures.append("while the launcher ran: expected %r, actual %r" %
                        (expect.during, outcome.during))
    if outcome.result != expect.result:
        failures.append("launcher result: expected %r, actual %r%s" % (
            expect.result, outcome.result,
            "; Wine's output meanwhile:\n" + outcome.wine_log if outcome.wine_log else ""))
    return ["[%s] %s" % (name, failure) for failure in failures]

# The quiet runs of deployment engines, in a module of their own.
import unattended_scenarios  # noqa: E402,F401
# Where the launcher meets the machine beyond its bundle.
import machine_scenarios  # noqa: E402,F401
