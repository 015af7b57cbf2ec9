"""Where the launcher meets the machine beyond its bundle, under Wine: names
compared without regard to case by Windows' own table (window classes and
titles, file names beyond Latin-1), /log into any folder the machine has
and into none, the launcher among the running processes, a key that leaves
the bundle folder, and a run section whose first key has an empty name.
Their twins in the preview must agree (../preview/preview_twin.py).

Imported by scenarios.py, whose registry and checks these scenarios use.
"""

import re

from bench import Box, Setup, Window
from scenarios import (CAPTION, ERROR_LINE, FAMILIES, MAIN, OK_LINE, Expect, Trace, _view_for,
                       arch_section, close_request, ini, scenario, summary, way_out_b_log)
from unattended_scenarios import CLOSE_TEXT, QuietTrace, _marrowfen

# The shell's own box: its text is Windows'.
ANY_TEXT = re.compile(r"(?s).*")


@scenario()
def names_in_any_case(bench):
    """A window's class and title are found in any case, and so is an
    uninstall key beyond ASCII; a key finds its file in any case, Cyrillic,
    Greek and Armenian letters too (the file system's table, not ASCII's)."""
    for name, key, window in [
            (FAMILIES[0][0], FAMILIES[0][1], Window(window_class="fenward$main")),
            (FAMILIES[2][0], FAMILIES[2][1], Window(title="glyphmill enterprise 7.3"))]:
        text = ini(MAIN, (arch_section(bench), ["app.exe=/exit:0"]), ("Apps", ["app.exe=" + name]),
                   (name, [key]))
        trace = Trace(bench).begin()
        trace.arch()
        yield "window " + (window.window_class or window.title), Setup(
            ini=text, patches=("app.exe",), registry=[(key, _view_for(bench, name))],
            windows=(window,)), Expect(log=trace.end(), boxes=[close_request(CAPTION, [name])])
    # An uninstall key name in capitals beyond ASCII finds the key in small
    # letters: the registry folds every letter.
    name = "Tessaline 17"
    text = ini(MAIN, (arch_section(bench), ["ed.exe=/exit:0"]), ("Apps", ["ed.exe=" + name]),
               (name, ["\u00c9DITEUR17"]))
    trace = Trace(bench).begin()
    trace.arch()
    trace.installed(name.lower(), [True])
    trace.patches_begin()
    trace.launch("ed.exe", "/exit:0", OK_LINE)
    yield "uninstall key \u00e9diteur17", Setup(
        ini=text, ini_encoding="utf-16", patches=("ed.exe",),
        registry=[("\u00e9diteur17", _view_for(bench, name))]), Expect(
        log=trace.end(), boxes=[summary(CAPTION, [name])], starts=[("ed.exe", "/exit:0")])
    for key, file in [("\u0416\u0423\u041a.exe", "\u0436\u0443\u043a.exe"),
                      ("\u0393\u039b\u03a5\u03a6.exe", "\u03b3\u03bb\u03c5\u03c6.exe"),
                      ("\u0531\u0532.exe", "\u0561\u0562.exe")]:
        text = ini(MAIN, (arch_section(bench), [key + "=/exit:0"]), ("Apps", [key + "=App K"]))
        trace = Trace(bench).begin()
        trace.arch()
        trace.patches_begin()
        # The log holds "?" for every character above 255.
        trace.launch("?" * (len(key) - 4) + ".exe", "/exit:0", OK_LINE)
        yield "file " + file, Setup(ini=text, ini_encoding="utf-16", patches=(file,)), Expect(
            log=trace.end(), boxes=[summary(CAPTION, ["App K"])], starts=[(file, "/exit:0")])


@scenario()
def log_beyond_the_bundle(bench):
    """/log into Windows' own folders, relative to the current folder (the
    bundle folder, as Explorer starts it), with ".." and trailing dots and
    blanks; into a missing folder, and to a drive's root (no file part):
    no log at all, and the run goes on."""
    text = ini(MAIN, (arch_section(bench), ["p.exe=/exit:0"]), ("Apps", ["p.exe=App P"]))
    trace = Trace(bench).begin()
    trace.arch()
    trace.patches_begin()
    trace.launch("p.exe", "/exit:0", OK_LINE)
    log = trace.end()
    temp = "C:\\windows\\temp\\"
    for name, argument, read_from, written in [
            ("Windows' Temp", temp + "PatchBundle.log", temp + "PatchBundle.log", True),
            ("relative", "bundle-run.log", bench.bundle_windows_dir + "bundle-run.log", True),
            ("dot-dot, dots and blanks", temp + "..\\temp\\dots.log. .", temp + "dots.log",
             True),
            ("a missing folder", "C:\\No Such Folder\\a.log", "C:\\No Such Folder\\a.log", False),
            # Nothing can be read from a root: the file looked at is one no
            # run writes.
            ("the drive's root", "\\", temp + "root-never-written.log", False)]:
        yield name, Setup(ini=text, patches=("p.exe",), arguments=("/log", argument),
                          log_file=read_from), Expect(
            log=log if written else None, boxes=[summary(CAPTION, ["App P"])],
            starts=[("p.exe", "/exit:0")])


@scenario()
def launcher_among_processes(bench):
    """A quiet run whose [Processes] line names the launcher's own image
    finds itself running: the application counts as open, nothing is
    patched, exit code 1618."""
    arguments = ("/quiet",)
    trace = QuietTrace(bench, arguments).paths()
    trace.arch()
    trace.box(CLOSE_TEXT + "Marrowfen 9")
    yield "Launcher.exe listed", Setup(
        ini=_marrowfen(bench, "launcher.exe"), patches=("mf.exe",), arguments=arguments,
        registry=[("MarrowfenSuite9", "32")]), Expect(log=trace.finish(1618), result="exit 1618")


@scenario()
def key_outside_the_bundle(bench):
    """A key whose ".." climbs out of the bundle folder is joined to it as it
    stands: the program beside the bundle folder is started."""
    name = "../outside-bundle.exe"
    record = bench.drive_c / (name[3:] + ".record")
    if record.exists():
        record.unlink()
    key = "..\\outside-bundle.exe"
    text = ini(MAIN, (arch_section(bench), [key + "=/exit:0"]), ("Apps", [key + "=App O"]))
    trace = Trace(bench).begin()
    trace.arch()
    trace.patches_begin()
    trace.launch(key, "/exit:0", OK_LINE)
    yield "beside the bundle folder", Setup(ini=text, patches=(name,)), Expect(
        log=trace.end(), boxes=[summary(CAPTION, ["App O"])], starts=[(name, "/exit:0")])


@scenario()
def empty_first_key_name(bench):
    """Wine's reader lists no key for a run section whose first valued line
    has an empty name: the launcher takes [Run] instead, or, without keys
    there, ends by way out B."""
    section = arch_section(bench)
    trace = Trace(bench).begin()
    trace.arch()
    trace.patches_begin()
    trace.launch("a.exe", "", OK_LINE)
    yield "then [Run]", Setup(
        ini=ini(MAIN, (section, ["=x"]), ("Run", ["a.exe="]), ("Apps", ["a.exe=App A"])),
        patches=("a.exe",)), Expect(log=trace.end(), boxes=[summary(CAPTION, ["App A"])],
                                    starts=[("a.exe", "")])
    yield "after a line without a value", Setup(
        ini=ini(MAIN, (section, ["a.exe", "= ; note", "b.exe="]), ("Apps", ["b.exe=App B"])),
        patches=("a.exe", "b.exe")), Expect(log=way_out_b_log(bench))


@scenario()
def device_name_key(bench):
    """A key named like a device names the device in any folder, never a
    file: it is not passed over as missing, its start fails and the run
    stops there, with the shell's error box."""
    for key in ["nul.exe", "Com1.tar.exe"]:
        text = ini(MAIN, (arch_section(bench), ["first.exe=/exit:0", key + "=/exit:0",
                                                "never.exe=/exit:0"]),
                   ("Apps", ["first.exe=App First", key + "=App Device", "never.exe=App Never"]))
        trace = Trace(bench).begin()
        trace.arch()
        trace.patches_begin()
        trace.launch("first.exe", "/exit:0", OK_LINE)
        trace.launch(key, "/exit:0")
        # Windows reports error 2; Wine's shell, after its own box, none.
        trace.lines.append(
            re.compile(r"      The patch could not be started, Windows error code: \d+"))
        trace.msg(ERROR_LINE)
        yield key, Setup(ini=text, patches=("first.exe", "never.exe")), Expect(
            log=trace.end(), boxes=[Box(ANY_TEXT, ANY_TEXT, "OK", "OK")],
            starts=[("first.exe", "/exit:0")])
