"""Faults of the launcher's surroundings: its temporary directory, its log
file, a patch and Util.dll.  None of them may stop the run before its time,
hang it, bring up a dialog or change what earlier runs wrote to the log.
"""

import subprocess
import time

from bench import CONTROL_WINDOWS_DIR, BenchError, Setup
from robust_bench import Case, make_read_only
from scenarios import (CAPTION, ERROR_LINE, MAIN, OK_LINE, REBOOT_LINE, Expect, Trace,
                       arch_section, ini, summary)

HOLDER_TIMEOUT_MS = 120000

# launcher.log as an earlier run left it, closed by an end-of-file mark that
# a run able to append drops before its first line.
EARLIER_LOG = (b">> wWinMain\r\n"
               b"      Ini file path : C:\\Earlier\\Launcher.ini\r\n"
               b"      Util dll file path : C:\\Earlier\\Util.dll\r\n"
               b"      There is no INI-file, or the program cannot access it: "
               b"C:\\Earlier\\Launcher.ini\r\n"
               b"<< wWinMain\r\n\x1a")


def _bundle(bench):
    """A marked application that is installed and an unmarked one, each
    patched; the first patch is told where the temporary directory is."""
    text = ini(MAIN, (arch_section(bench), [r"mf.exe=/exit:0 /log __TEMP__\mf.log",
                                            "rt.exe=/exit:3010"]),
               ("Apps", ["mf.exe=Marrowfen 9", "rt.exe=Shared Runtime 3"]),
               ("Marrowfen 9", ["MarrowfenSuite9"]))
    parameters = r"/exit:0 /log %s\mf.log" % bench.temp_windows_dir
    trace = Trace(bench).begin()
    trace.arch()
    trace.installed("marrowfen 9", [True])
    trace.patches_begin()
    trace.launch("mf.exe", parameters, OK_LINE)
    trace.launch("rt.exe", "/exit:3010", REBOOT_LINE)
    setup = Setup(ini=text, patches=("mf.exe", "rt.exe"), registry=[("MarrowfenSuite9", "32")])
    expect = Expect(log=trace.end(), boxes=[summary(CAPTION, ["Marrowfen 9", "Shared Runtime 3"])],
                    starts=[("mf.exe", parameters), ("rt.exe", "/exit:3010")])
    return setup, expect


def _unwritten(expect):
    """The same run, of which the log receives nothing."""
    return Expect(log=[], boxes=expect.boxes, starts=expect.starts,
                  util_calls=expect.util_calls, crashed=expect.crashed)


# --- The temporary directory -------------------------------------------------

def temp_missing(bench):
    """The directory that GetTempPathW names does not exist (or is a file):
    the run goes on as ever, its patches still get the path, and nothing
    creates the directory or writes anywhere else."""
    setup, expect = _bundle(bench)

    def restore(bench, state):
        found = bench.prefix.restore_temp_dir()
        if state is not None:
            state["left"] = found

    for name, replacement, left in [
            ("removed", None, "nothing"),
            ("a file in its place", b"not a directory",
             "a file holding %r" % b"not a directory")]:
        def take_away(bench, replacement=replacement):
            bench.prefix.take_temp_dir_away(replacement)
            return {}

        def check(bench, outcome, state, left=left):
            if state.get("left") != left:
                return ["in the temporary directory's place after the run: expected %s, "
                        "actual %s" % (left, state.get("left"))]
            return []

        yield Case("temporary directory " + name, setup, expect=_unwritten(expect),
                   log_written=False, before_launch=take_away, after_run=restore,
                   check=check)


# --- launcher.log that cannot be written ------------------------------------

def log_read_only(bench):
    """A read-only launcher.log: not a byte of it changes, and the run goes
    on as ever."""
    setup, expect = _bundle(bench)
    yield Case("launcher.log read-only", setup, expect=_unwritten(expect),
               earlier_log=EARLIER_LOG, log_written=False,
               before_launch=lambda bench: make_read_only(bench.log_file))


def _hold(share):
    def before(bench):
        ready = bench.control / "holder-ready"
        holder = bench.spawn_helper("log_holder.exe",
                              "/file:%s\\launcher.log" % bench.temp_windows_dir,
                              "/share:" + share, "/ready:" + CONTROL_WINDOWS_DIR + "holder-ready",
                              "/stop:" + CONTROL_WINDOWS_DIR + "holder-stop",
                              "/timeout:%d" % HOLDER_TIMEOUT_MS)
        deadline = time.monotonic() + 60
        while not ready.exists():
            if holder.poll() is not None or time.monotonic() > deadline:
                holder.kill()
                raise BenchError("the log holder did not get hold of launcher.log")
            time.sleep(0.01)
        if ready.read_text().strip() != "held":
            holder.wait(timeout=60)
            raise BenchError("the log holder could not open launcher.log: %s" %
                             ready.read_text().strip())
        return holder

    def after(bench, holder):
        if holder is None:
            return
        (bench.control / "holder-stop").write_bytes(b"")
        try:
            holder.wait(timeout=60)
        except subprocess.TimeoutExpired:
            holder.kill()
            raise BenchError("the log holder did not end")
    return before, after


def log_held_open(bench):
    """Another process holds launcher.log open.  While it denies writing,
    the run writes nothing and changes nothing; once it shares writing, the
    run's lines follow the earlier ones."""
    setup, expect = _bundle(bench)
    for name, share, written in [("without sharing", "none", False),
                                 ("sharing reading only", "read", False),
                                 ("sharing reading and writing", "all", True)]:
        before, after = _hold(share)
        yield Case("launcher.log held open " + name, setup,
                   expect=expect if written else _unwritten(expect), earlier_log=EARLIER_LOG,
                   log_written=written, before_launch=before, after_run=after)


# --- A patch that crashes ----------------------------------------------------

def crashing_patch(bench):
    """A patch that dies of an access violation ends with a code outside the
    table: the run stops there with "Error occured, exiting...", no later
    patch starts and no summary is shown, wherever the crash comes."""
    section = arch_section(bench)
    apps = ("Apps", ["a.exe=App A", "b.exe=App B", "crash.exe=App Crash"])
    for name, entries in [
        ("the first patch", [("crash.exe", "/crash"), ("a.exe", "/exit:0"),
                             ("b.exe", "/exit:0")]),
        ("while the launcher waits, after a success",
         [("a.exe", "/exit:0"), ("crash.exe", "/sleep:400 /crash"), ("b.exe", "/exit:0")]),
        ("the last patch", [("a.exe", "/exit:3010"), ("b.exe", "/exit:0"),
                            ("crash.exe", "/crash")]),
    ]:
        trace = Trace(bench).begin()
        trace.arch()
        trace.patches_begin()
        starts = []
        for key, parameters in entries:
            line = (ERROR_LINE if key == "crash.exe" else
                    REBOOT_LINE if parameters == "/exit:3010" else OK_LINE)
            trace.launch(key, parameters, line)
            starts.append((key, parameters))
            if key == "crash.exe":
                break
        yield Case("a crashing patch: " + name, Setup(
            ini=ini(MAIN, (section, ["%s=%s" % entry for entry in entries]), apps),
            patches=[key for key, _ in entries]),
            expect=Expect(log=trace.end(), starts=starts, crashed=("crash.exe",)))


# --- Util.dll that is no library ---------------------------------------------

def util_invalid(bench):
    """A Util.dll that cannot be loaded is no Util.dll: no dialog, no call,
    and the run goes on.  Its answers say that Harborlens runs and cannot be
    ended, so a library that did load would refuse the run."""
    setup, expect = _bundle(bench)
    setup.util_answers = {"isrun": 1, "terminate": 0}
    expect.util_calls = []
    own = "util64" if bench.launcher_bits == 64 else "util32"
    other = "util32" if bench.launcher_bits == 64 else "util64"

    def library(folder):
        return (bench.helpers / folder / "Util.dll").read_bytes()

    for name, make in [
        ("a text file", lambda path: path.write_bytes(b"This is not a library.\r\n")),
        ("an empty file", lambda path: path.write_bytes(b"")),
        ("the first KB of a real one", lambda path: path.write_bytes(library(own)[:1024])),
        ("a library for the other machine", lambda path: path.write_bytes(library(other))),
        ("a directory", lambda path: path.mkdir()),
    ]:
        yield Case("Util.dll " + name, setup, expect=expect,
                   before_launch=lambda bench, make=make: make(bench.bundle / "Util.dll"))


GROUPS = {
    "temp_missing": temp_missing,
    "log_read_only": log_read_only,
    "log_held_open": log_held_open,
    "crashing_patch": crashing_patch,
    "util_invalid": util_invalid,
}
