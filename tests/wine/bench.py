"""The Wine bench: the one place that owns a Wine prefix (made once, reused,
reset between runs, ended), its X display, the Windows helper programs around
a run of Launcher.exe and the parsing of the records they leave.  The
scenario suite, the robustness suite, `make bench` and `make demo` all use it.

Only the Python standard library is used.  Every Wine process writes its
output to a log file beside the prefix, never to a pipe: wineserver and the
prefix's service processes outlive the command that started them and would
keep a pipe open for as long as they live.
"""

import json
import os
import pwd
import re
import shutil
import signal
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path

UNINSTALL_KEY = r"HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall"

# Where a scenario's bundle lies, as the launcher sees it.  The blank in the
# name makes every path the launcher builds one that needs quoting.
BUNDLE_WINDOWS_DIR = "C:\\Patch Bundle\\"
BUNDLE_DIR_NAME = "Patch Bundle"
# A folder link to the bundle folder, laid out with every bundle, for the
# runs that reach the bundle through it.
LINK_WINDOWS_DIR = "C:\\Link Bundle\\"
LINK_DIR_NAME = "Link Bundle"
# Control files of the helpers (ready and stop signals, records).
CONTROL_WINDOWS_DIR = "C:\\pl-bench\\"
CONTROL_DIR_NAME = "pl-bench"
# The file that a launcher.log planted as a link leads to (Setup.log_link),
# and what it holds before the run: an end-of-file mark at its end, which
# an append would cut.
VICTIM_WINDOWS_PATH = CONTROL_WINDOWS_DIR + "victim.txt"
VICTIM_BYTES = b"Another file, not the launcher's log.\r\n\x1a"
NO_FILE = "no file"
# The folder of the /log files of the scenarios, made afresh for each run.
LOGS_WINDOWS_DIR = "C:\\pl-logs\\"
LOGS_DIR_NAME = "pl-logs"
# The program that holds a session's desktop open (Bench.keep_session): a
# window owner under an image name and a window class of its own.
SESSION_WINDOWS_DIR = "C:\\pl-session\\"
SESSION_DIR_NAME = "pl-session"
SESSION_IMAGE = "pl-session.exe"
SESSION_CLASS = "PlBenchSessionKeeper"

# A bound that only a hung run reaches: the longest scenario (100 patches)
# takes about 10 s alone and three times that on a busy machine.
RUN_TIMEOUT_MS = 120000

# Prefix.make(display=...): an Xvfb of the prefix's own, or none at all (then
# every message box returns at once instead of waiting for a user).
OWN_DISPLAY = "own"
NO_DISPLAY = None


class BenchError(Exception):
    """The bench itself could not do its part (as opposed to a failed check)."""


def wine_environment(prefix, display=None, arch=None):
    env = dict(os.environ)
    # The launcher's temporary directory must be the prefix's own, whatever
    # the calling shell has set; and no display but the one given.
    for name in ("TEMP", "TMP", "DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    env["WINEPREFIX"] = str(prefix)
    env["WINEDEBUG"] = "-all"
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml="
    if arch == 32:
        env["WINEARCH"] = "win32"
    else:
        env.pop("WINEARCH", None)
    if display is not None:
        env["DISPLAY"] = display
    return env


# Every Wine process runs without address space randomization; its children
# inherit that.  The 64-bit Wine loader is linked at a fixed address low in
# memory and has no preloader to keep the places Wine needs free, and the
# kernel puts the loader's heap anywhere in the gigabyte above it.  About one
# start in 8,000 (18 of 140,000 measured here, none of 140,000 without
# randomization) finds its heap on the page where Wine maps the shared user
# data, 0x7ffe0000: that process ends before it has started ("failed to map
# the shared user data: c0000018", hidden by WINEDEBUG=-all), and a program
# that started it sees CreateProcessW fail with error 1359.  32-bit processes
# are not concerned: their heap is placed within 32 MB of the loader.
NO_RANDOMIZATION = ["setarch", "--addr-no-randomize"]


def wine_command(args):
    """A Wine command line (wine, wineboot, wineserver) as every harness
    runs it."""
    return NO_RANDOMIZATION + [str(arg) for arg in args]


def _run_logged(args, env, log_path, timeout):
    with open(log_path, "ab") as log:
        return subprocess.run(wine_command(args), env=env, stdin=subprocess.DEVNULL, stdout=log,
                              stderr=subprocess.STDOUT, timeout=timeout).returncode


def _popen_logged(args, env, log_path, cwd=None, detached=False):
    with open(log_path, "ab") as log:
        return subprocess.Popen(wine_command(args), env=env, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, cwd=cwd, start_new_session=detached)


def start_display(log_path):
    """Starts an Xvfb on a display number that it picks itself, so that runs
    on the same machine never collide.  Returns (pid, ":N")."""
    read_end, write_end = os.pipe()
    with open(log_path, "ab") as log:
        process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log,
            stderr=subprocess.STDOUT, start_new_session=True)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    if not number.strip().isdigit():
        process.kill()
        raise BenchError("Xvfb did not report a display number (see %s)" % log_path)
    return process.pid, ":" + number.strip().decode()


def _is_xvfb(pid):
    try:
        return b"Xvfb" in Path("/proc/%d/cmdline" % pid).read_bytes()
    except OSError:
        return False


def stop_display(pid):
    if pid and _is_xvfb(pid):
        os.kill(pid, signal.SIGTERM)
        for _ in range(100):
            if not _is_xvfb(pid):
                return
            time.sleep(0.05)
        os.kill(pid, signal.SIGKILL)


def kernel_log():
    """The kernel's log lines, where this user may read them, else None.  A
    Wine process that dies before its own signal handlers are in place, or
    one the kernel ends for want of memory, leaves its only trace there."""
    try:
        done = subprocess.run(["dmesg"], stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=10)
    except (OSError, subprocess.SubprocessError):
        return None
    return done.stdout.decode("utf-8", "replace").splitlines() if done.returncode == 0 else None


def _native_architecture(prefix):
    # Only a 64-bit Windows has a folder for its 32-bit system files.
    return "64" if (Path(prefix) / "drive_c" / "windows" / "syswow64").is_dir() else "32"


class Prefix:
    """One Wine prefix: made once and reused across runs and test runs, with
    the display it was made with.  make() and end() may be called by
    different processes (the fixtures of ctest); what lies between them is
    kept in <prefix>.state.json."""

    def __init__(self, path):
        self.path = Path(path)
        self.log_path = Path(str(self.path) + ".wine.log")
        self._state_path = Path(str(self.path) + ".state.json")
        self.user = pwd.getpwuid(os.getuid()).pw_name

    # --- make, reuse, end --------------------------------------------------

    def make(self, arch, display=OWN_DISPLAY, copy_of=None):
        """Creates the prefix, or reuses it, with the settings the bench
        relies on; display is OWN_DISPLAY (an Xvfb of its own), NO_DISPLAY, or
        a running display such as ":3".  copy_of: a made prefix of the same
        kind, which nothing else uses meanwhile; a prefix not made yet is
        made as a copy of it, in seconds where wineboot takes half a minute
        and more."""
        self.path.parent.mkdir(parents=True, exist_ok=True)
        self.end()
        pid = 0
        if display == OWN_DISPLAY:
            pid, display = start_display(self.log_path)
        # Written before anything else can fail, so that end() finds the
        # display even when the set-up does not get to its end.
        self._state_path.write_text(json.dumps({"xvfb_pid": pid, "display": display,
                                                "arch": arch}))
        try:
            # Nothing of an earlier run may keep talking to an old display.
            self._run(["wineserver", "-k"], 60)
            if not (self.path / "system.reg").exists():
                if copy_of is not None and (Path(copy_of) / "system.reg").exists():
                    self._copy(Path(copy_of))
                elif self._run(["wineboot", "-i"], 240) != 0:
                    raise BenchError("wineboot failed for %s (see %s)" % (self.path,
                                                                          self.log_path))
            if _native_architecture(self.path) != str(arch):
                raise BenchError("%s is not a %d-bit prefix" % (self.path, arch))
            self.registry([
                # Boxes close at once without a window manager.
                r'reg add "HKCU\Software\Wine\X11 Driver" /v Managed /d N /f',
                # A crashing program must not bring up a crash report.
                r'reg add "HKCU\Software\Wine\WineDbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f',
            ])
        except BaseException:
            self.end()
            raise

    def _copy(self, source):
        # The source's session ended first: its wineserver writes the
        # registry to its files as it exits.  The links of dosdevices (to
        # ../drive_c and to /) lead where they must in the copy as well.
        env = wine_environment(source)
        for args in (["wineserver", "-k"], ["wineserver", "-w"]):
            _run_logged(args, env, self.log_path, 60)
        shutil.copytree(source, self.path, symlinks=True, dirs_exist_ok=True)

    def end(self):
        """The prefix's processes ended, its own display stopped; the prefix
        itself stays for the next run."""
        if self._state_path.exists():
            state = json.loads(self._state_path.read_text())
            stop_display(state.get("xvfb_pid", 0))
            self._state_path.unlink()
        if self.path.exists():
            _run_logged(["wineserver", "-k"], wine_environment(self.path), self.log_path, 60)

    def end_session(self):
        """Ends the prefix's Wine session (the wineserver and its service
        processes) and keeps the prefix and its display.  A program run here
        without the prefix's display leaves behind a session whose desktop
        has none, and a later run that joined it would get no windows and no
        message boxes: whoever runs Wine in a shared prefix without its
        display ends the session when done."""
        if self.path.exists():
            _run_logged(["wineserver", "-k"], wine_environment(self.path), self.log_path, 60)

    def start_session(self):
        """A wineserver for the prefix that stays until it is ended (end(),
        end_session()), however long no program runs.  Started by the first
        Wine program instead, as Debian's wineserver runs by default (-p0),
        the session winds down the moment its last program ends (its
        wineserver is gone two seconds later), and a program started
        meanwhile joins a session on its way out.  Nothing
        when the prefix's wineserver runs already."""
        if self.path.exists():
            self._run(["wineserver", "-p"], 60)

    def session_processes(self, image):
        """The Linux process ids of the prefix's Wine processes whose command
        line holds image."""
        marker = ("\0WINEPREFIX=%s\0" % self.path).encode()
        found = []
        for entry in Path("/proc").iterdir():
            if not entry.name.isdigit():
                continue
            try:
                if (marker in b"\0" + (entry / "environ").read_bytes() and
                        image.encode() in (entry / "cmdline").read_bytes()):
                    found.append(int(entry.name))
            except OSError:
                continue  # ended meanwhile, or not ours
        return found

    @property
    def state(self):
        if not self._state_path.exists():
            raise BenchError("%s is not set up (no %s)" % (self.path, self._state_path))
        return json.loads(self._state_path.read_text())

    @property
    def arch(self):
        return self.state["arch"]

    @property
    def display(self):
        return self.state["display"]

    @property
    def env(self):
        state = self.state
        return wine_environment(self.path, state["display"], state["arch"])

    # --- programs ----------------------------------------------------------

    def _run(self, args, timeout):
        state = json.loads(self._state_path.read_text()) if self._state_path.exists() else {}
        env = wine_environment(self.path, state.get("display"), state.get("arch"))
        return _run_logged(args, env, self.log_path, timeout)

    def wine(self, exe, *args, timeout=60):
        """Runs a Windows program to its end; returns the exit status wine
        gives (its low 8 bits only)."""
        return _run_logged(["wine", str(exe)] + [str(a) for a in args], self.env, self.log_path,
                           timeout)

    def spawn(self, exe, *args):
        return _popen_logged(["wine", str(exe)] + [str(a) for a in args], self.env, self.log_path)

    def log_size(self):
        return self.log_path.stat().st_size if self.log_path.exists() else 0

    def log_since(self, offset, lines=40):
        """The last lines Wine wrote to the prefix's log since offset: what a
        failed start of a program leaves to go by."""
        if not self.log_path.exists():
            return ""
        with open(self.log_path, "rb") as log:
            log.seek(offset)
            text = log.read().decode("utf-8", "replace")
        return "\n".join(text.splitlines()[-lines:] if lines else text.splitlines())

    def registry(self, lines):
        """Runs reg commands, one batch for all of them."""
        control = self.drive_c / CONTROL_DIR_NAME
        control.mkdir(parents=True, exist_ok=True)
        # Wine's cmd reads a batch file in the OEM code page, 437: key names
        # may hold its letters beyond ASCII ("\u00e9diteur").
        (control / "registry.bat").write_bytes(("\r\n".join(lines) + "\r\n").encode("cp437"))
        rc = self._run(["wine", "cmd", "/c", CONTROL_WINDOWS_DIR + "registry.bat"], 60)
        if rc != 0:
            raise BenchError("registry batch failed (rc %d, see %s)" % (rc, self.log_path))

    # --- places ------------------------------------------------------------

    @property
    def drive_c(self):
        return self.path / "drive_c"

    @property
    def temp_dir(self):
        return self.drive_c / "users" / self.user / "Temp"

    @property
    def temp_windows_dir(self):
        return "C:\\users\\%s\\Temp" % self.user

    # --- the temporary directory --------------------------------------------

    @property
    def _temp_away(self):
        return Path(str(self.temp_dir) + ".away")

    def take_temp_dir_away(self, replacement=None):
        """The temporary directory moved aside, so that GetTempPathW names a
        directory that does not exist; replacement, bytes, puts a file of
        that content in its place."""
        self.restore_temp_dir()
        self.temp_dir.rename(self._temp_away)
        if replacement is not None:
            self.temp_dir.write_bytes(replacement)

    def restore_temp_dir(self):
        """Puts the temporary directory back (also after a run that was cut
        short) and says what was found in its place: "nothing", "a directory"
        or "a file holding b'...'"; None when it was not away."""
        if not self._temp_away.exists():
            return None
        temp = self.temp_dir
        if not temp.exists():
            found = "nothing"
        elif temp.is_dir():
            found = "a directory"
            shutil.rmtree(temp)
        else:
            found = "a file holding %r" % temp.read_bytes()
            temp.unlink()
        self._temp_away.rename(temp)
        return found


def setup_prefix(prefix, arch, display=None, copy_of=None):
    """Fixture set-up: a display of its own (or the running one given)."""
    Prefix(prefix).make(arch, OWN_DISPLAY if display is None else display, copy_of)


def cleanup_prefix(prefix):
    """Fixture clean-up: the prefix's processes ended, its display stopped."""
    Prefix(prefix).end()


def _unescape(text):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            out.append({"n": "\n", "r": "\r", "t": "\t", "\\": "\\"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


# --- The records of the helper programs ----------------------------------------

@dataclass(frozen=True)
class Box:
    caption: str
    text: str
    buttons: str  # "OK" or "OK,Cancel"
    pressed: str  # "OK" or "Cancel"; "user" when a user answered it


def read_box_record(path):
    """The boxes that the box answerer (or the demo's box watcher) wrote to
    path: (the launcher's boxes, the boxes of other programs), in the order
    they appeared."""
    path = Path(path)
    if not path.exists():
        raise BenchError("the box helper left no record")
    lines = path.read_text(encoding="utf-8").splitlines()
    if not lines or lines[-1] != "done":
        raise BenchError("the box helper did not end by its stop signal")
    boxes, foreign = [], []
    for line in lines[:-1]:
        kind, caption, text, buttons, pressed = line.split("\t")
        box = Box(_unescape(caption), _unescape(text), buttons, pressed)
        (boxes if kind == "box" else foreign).append(box)
    return boxes, foreign


@dataclass(frozen=True)
class PatchEvent:
    """One line of the record a patch keeps of its run (helper_common.h)."""
    time: int         # 100 ns steps since 1601, comparable across processes
    kind: str         # "start", "end" or "crash"
    patch: str        # the patch's file name
    detail: str = ""  # start: the parameters; end: the exit code
    show: str = None  # start: the show state it was started with
    folder: str = None  # start: its current folder


def record_path(folder, name):
    """A patch's record: named after the patch as it was started, which is
    the file in any case of its name (as a key may name it)."""
    path = Path(folder) / (name + ".record")
    if not path.exists() and path.parent.is_dir():
        wanted = path.name.upper()
        for other in path.parent.iterdir():
            if other.name.upper() == wanted:
                return other
    return path


def read_patch_records(folder, names):
    """The records of the named patches in folder, all events in time order."""
    events = []
    for name in names:
        path = record_path(folder, name)
        if not path.exists():
            continue
        for line in path.read_text(encoding="utf-8").splitlines():
            fields = line.split("\t")
            kind, time = fields[0], int(fields[1])
            if kind == "start":
                events.append(PatchEvent(time, kind, name, _unescape(fields[4]), fields[5],
                                         _unescape(fields[6])))
            elif kind == "end":
                events.append(PatchEvent(time, kind, name, fields[3]))
            else:
                events.append(PatchEvent(time, kind, name))
    events.sort(key=lambda event: event.time)
    return events


def run_watched(prefix, helpers, program, box_helper_args, timeout_ms, box_helper=None, env=None,
                during=None, copies=1, program_args=(), cwd=None):
    """Runs a Windows program through the runner, with a box helper beside it
    (the box answerer, or another program of the same command line) that is
    stopped once the program has ended.  env: the program's environment, if
    not the prefix's own; during(): called while the program runs; copies:
    how many copies of the program the runner starts at once.  Returns
    the runner's result ("exit N", "hang" or "error N"), the box record's
    (boxes, foreign boxes) and what during returned.  program_args: the
    program's own arguments; cwd: the Linux folder the runner, and so the
    program, starts in (Wine names it as a Windows folder)."""
    control = prefix.drive_c / CONTROL_DIR_NAME
    for name in ("result", "boxes", "stop-boxes"):
        if (control / name).exists():
            (control / name).unlink()
    helper = box_helper or Path(helpers) / "box_answerer.exe"
    answerer = _popen_logged(["wine", str(helper), "/out:" + CONTROL_WINDOWS_DIR + "boxes",
                              "/stop:" + CONTROL_WINDOWS_DIR + "stop-boxes"] +
                             list(box_helper_args), env or prefix.env, prefix.log_path)
    during_value = None
    try:
        # The runner's path stands whole: it runs in another folder than ours.
        runner = _popen_logged(["wine", str((Path(helpers) / "runner.exe").resolve()),
                                "/out:" + CONTROL_WINDOWS_DIR + "result",
                                "/timeout:%d" % timeout_ms, "/copies:%d" % copies,
                                str(program)] + list(program_args),
                               env or prefix.env, prefix.log_path, cwd=cwd)
        try:
            if during is not None:
                during_value = during()
        finally:
            runner.wait(timeout=timeout_ms / 1000 + 30)
    finally:
        (control / "stop-boxes").write_bytes(b"")
        answerer.wait(timeout=60)
    result_file = control / "result"
    result = result_file.read_text().strip() if result_file.exists() else "no result"
    return result, read_box_record(control / "boxes"), during_value


# --- One run of a scenario -------------------------------------------------------

@dataclass(frozen=True)
class Window:
    window_class: str = None
    title: str = None
    lifetime_ms: int = None  # the window closes by itself after this long
    desktop: str = None      # on this Wine desktop of its own (explorer /desktop=NAME), its
                             # process's image named after the window's owner_image
    owner_image: str = "window_owner.exe"


@dataclass
class Setup:
    """What a run finds in the prefix before the launcher starts."""
    ini: object = None           # text of Launcher.ini, None for none, DIRECTORY for a folder
    ini_encoding: str = "ansi"   # "ansi" (cp1252), "utf-16" (UTF-16LE with BOM), "utf-8"
                                 # (without BOM) or "utf-8-sig" (with one)
    patches: tuple = ()          # file names the stand-in patch is copied to
    broken_patches: tuple = ()   # file names given a text that is no program
    util: str = None             # None, "full", "noterm", "part" (with UtilPart.dll beside
                                 # it), "version" (importing version.dll) or "invalid"
    util_answers: dict = field(default_factory=dict)  # {"isrun": 1, "terminate": 0}
    registry: tuple = ()         # (uninstall key name, "32" or "64") pairs
    windows: tuple = ()          # Window records to open before the run
    answers: str = ""            # one letter per box: "o" OK, "c" Cancel
    existing_log: bytes = None   # launcher.log as an earlier run left it
    no_temp_dir: bool = False    # the temporary directory moved away for the run
    planted: tuple = ()          # system library names planted in the bundle folder; the
                                 # launcher's run then prefers native copies of them and
                                 # traces its loads (WINEDEBUG=+loaddll)
    during_run: object = None    # called with the bench while the launcher runs; what it
                                 # returns is the outcome's "during"
    launch_from: str = None      # the folder, as Windows names it, the launcher is started
                                 # from: None for the bundle folder, or LINK_WINDOWS_DIR or
                                 # Bench.z_bundle_windows_dir, which lead to it; its current
                                 # folder is the bundle folder, as when Explorer starts it
    launchers: int = 1           # copies of the launcher started at once
    log_link: str = None         # "symbolic" or "hard": launcher.log (or log_file) planted
                                 # as a link to the file at VICTIM_WINDOWS_PATH, which holds
                                 # VICTIM_BYTES; "dangling": a symbolic link to that path,
                                 # where no file is; "folder": a symbolic link to a folder;
                                 # "directory": a folder itself
    victim_beside: bool = False  # the victim lies beside the log, not in another folder
    log_folder_link: bool = False  # the folder of log_file is a symbolic link to a folder
                                   # that holds a file of its name
    arguments: tuple = ()        # the launcher's command line after its name
    log_file: str = None         # a Windows path: the trace read from there, not launcher.log
    no_display: bool = False     # the launcher (and the box watcher) run without a display,
                                 # in a session of their own
    processes: tuple = ()        # image names of windowless processes that run meanwhile
    current_folder: str = None   # a folder on drive C, as Windows names it, that the launcher
                                 # starts in; None: the bundle folder


DIRECTORY = object()


@dataclass
class Outcome:
    result: str                 # "exit N", "hang" or "error N" from the runner
    log: bytes                  # launcher.log, None when there is none
    boxes: list                 # Box records in the order they appeared
    foreign_boxes: list         # boxes of other programs (crash reports, ...)
    starts: list                # (patch file name, parameters) in start order
    records: dict               # patch file name -> list of record lines
    util_calls: list            # lines of Util.calls: "load", "fnIsRunInsofHL 1", ...
    planted_calls: list = field(default_factory=list)  # lines of Planted.calls
    bundle_loads: list = field(default_factory=list)   # +loaddll: libraries loaded from the
                                                       # bundle folder, as Windows paths
    during: object = None       # what Setup.during_run returned
    shows: list = field(default_factory=list)  # (patch file name, show state) in start order
    start_folders: list = field(default_factory=list)  # the current folder of each start
    util_error_mode: int = None  # the error mode in force while Util.dll loaded
    wine_log: str = ""          # Wine's own output of a run that did not end with an exit code,
                                # and the kernel's new lines (a crash before Wine's handlers)
    victim: object = None       # what the file a planted launcher.log leads to held after
                                # the run, or NO_FILE; None without such a link
    fallbacks: dict = field(default_factory=dict)  # launcher-*.log files left beside the log
                                                   # or in the temporary directory, by name


class Bench:
    """A prefix made by Prefix.make, ready for runs of one Launcher.exe."""

    def __init__(self, prefix, launcher, helpers):
        self.prefix = Prefix(prefix)
        self.arch = self.prefix.arch
        # Absolute: a run may start in a folder of its own (Setup.current_folder).
        self.launcher = Path(launcher).resolve()
        self.helpers = Path(helpers).resolve()
        if not self.launcher.is_file():
            raise BenchError("no launcher at %s" % self.launcher)
        for name in ("runner.exe", "box_answerer.exe", "window_owner.exe", "stand_in_patch.exe"):
            if not (self.helpers / name).is_file():
                raise BenchError("no helper %s in %s" % (name, self.helpers))
        self.launcher_bits = 64 if _pe_machine(self.launcher) == 0x8664 else 32
        self.drive_c = self.prefix.drive_c
        self.bundle = self.prefix.drive_c / BUNDLE_DIR_NAME
        self.control = self.prefix.drive_c / CONTROL_DIR_NAME
        self.temp_dir = self.prefix.temp_dir
        self.log_file = self.temp_dir / "launcher.log"
        self.keep_session()

    def keep_session(self, env=None):
        """The prefix's session made to last while runs follow each other: a
        wineserver without a time-out (Prefix.start_session) and a program
        that keeps a window on the desktop, the session keeper.  The desktop
        of a session is its explorer's; explorer quits a second after the
        last program with a window on it has ended, and every run used to
        begin about then, its window owners first.  A window owner started
        while the desktop closed (and under load the closing takes longer)
        got no window: it ended before its window was ready.  With the
        keeper the desktop stays open from one run to the next.  Started
        once for the session: later Bench objects, in other processes, find
        it running.  env: the environment of the session's programs (its
        display)."""
        self.prefix.start_session()
        # Without a display no program has a window, the keeper included.
        if self.prefix.display is None or self.prefix.session_processes(SESSION_IMAGE):
            return
        folder = self.drive_c / SESSION_DIR_NAME
        folder.mkdir(parents=True, exist_ok=True)
        for name in ("ready", "stop"):
            if (folder / name).exists():
                (folder / name).unlink()
        shutil.copy(self.helpers / "window_owner.exe", folder / SESSION_IMAGE)
        # Detached: it outlives this process, for the next test in the
        # prefix; the session's end (wineserver -k) ends it.
        keeper = _popen_logged(["wine", SESSION_WINDOWS_DIR + SESSION_IMAGE,
                                "/class:" + SESSION_CLASS, "/ready:" + SESSION_WINDOWS_DIR + "ready",
                                "/stop:" + SESSION_WINDOWS_DIR + "stop", "/timeout:4000000000"],
                               env or self.prefix.env, self.prefix.log_path, detached=True)
        deadline = time.monotonic() + 60
        while not (folder / "ready").exists():
            if keeper.poll() is not None or time.monotonic() > deadline:
                raise BenchError("the session keeper did not come up (see %s)" %
                                 self.prefix.log_path)
            time.sleep(0.01)

    # What the launcher sees.
    @property
    def os64(self):
        return self.arch == 64

    @property
    def bundle_windows_dir(self):
        return BUNDLE_WINDOWS_DIR

    @property
    def temp_windows_dir(self):
        return self.prefix.temp_windows_dir

    @property
    def z_bundle_windows_dir(self):
        """The bundle folder as Wine's Z: drive, the whole Linux file system,
        shows it."""
        return "Z:" + os.path.abspath(self.bundle).replace("/", "\\") + "\\"

    @property
    def victim(self):
        return self.drive_c / VICTIM_WINDOWS_PATH[3:].replace("\\", "/")

    def windows_path(self, path):
        """The Linux path of a path on drive C."""
        return self.drive_c / path[3:].replace("\\", "/")

    def _log_path(self, setup):
        return self.log_file if setup.log_file is None else self.windows_path(setup.log_file)

    def _victim_path(self, setup):
        if setup.log_folder_link:
            return self.control / self._log_path(setup).name
        return self._log_path(setup).parent / "victim.txt" if setup.victim_beside else self.victim

    def _fallback_folders(self, setup):
        return {self.temp_dir, self._log_path(setup).parent}

    def spawn_helper(self, exe_name, *args):
        return self.prefix.spawn(self.helpers / exe_name, *args)

    def run_helper(self, exe_name, *args, timeout=60):
        """Runs a helper program to its end; returns the exit status wine gives."""
        return self.prefix.wine(self.helpers / exe_name, *args, timeout=timeout)

    # The uninstall keys the bench made live as long as the prefix, across
    # test runs, so their list is kept in the prefix itself.
    @property
    def _registry_record(self):
        return self.prefix.path / "bench-registry-keys.json"

    def _made_keys(self):
        if not self._registry_record.exists():
            return []
        return [tuple(item) for item in json.loads(self._registry_record.read_text())]

    def _note_keys(self, keys):
        self._registry_record.write_text(json.dumps(sorted(keys)))

    def set_registry(self, wanted):
        """Makes exactly the wanted uninstall keys exist, of all those the
        bench ever created in this prefix.  Key names that differ only in
        the case of their letters name one key."""
        def same(item):
            return item[0].upper(), item[1]
        wanted = [(name, view) for name, view in wanted]
        present = self._made_keys()
        kept = {same(item) for item in wanted}
        found = {same(item) for item in present}
        lines = []
        for item in dict.fromkeys(present):
            if same(item) not in kept:
                lines.append('reg delete "%s\\%s" /reg:%s /f' % ((UNINSTALL_KEY,) + item))
                kept.add(same(item))  # deleted once
        for item in wanted:
            if same(item) not in found:
                lines.append('reg add "%s\\%s" /reg:%s /f' % ((UNINSTALL_KEY,) + item))
                found.add(same(item))
        if lines:
            # Every key is remembered before it is made, so that a failed batch
            # is still cleaned up by the next run.
            self._note_keys(set(present) | set(wanted))
            self.prefix.registry(lines)
        self._note_keys({item for item in present if same(item) in {same(w) for w in wanted}} |
                        set(wanted))

    def run(self, setup, before_launch=None):
        """One run of the launcher: the prefix reset to what setup asks for,
        the launcher run through the runner with the box answerer (and the
        window owners) beside it, and everything the run left collected.
        before_launch(bench), when given, is the last step before the start:
        the bundle is laid out, launcher.log as asked, the registry keys made
        and the temporary directory away if asked."""
        self._reset(setup)
        trace_start = self.prefix.log_size()
        kernel_before = kernel_log()
        try:
            if before_launch is not None:
                before_launch(self)
            result, boxes, during = self._run_launcher(setup)
            log_file = self._log_path(setup)
            log = log_file.read_bytes() if log_file.is_file() else None
            if setup.log_file is not None and self.log_file.exists():
                log = b"launcher.log was written too: " + self.log_file.read_bytes()
        finally:
            if setup.no_temp_dir:
                self.prefix.restore_temp_dir()
        outcome = self._collect(setup, result, boxes, log, during, trace_start)
        if not result.startswith("exit "):
            outcome.wine_log = self.prefix.log_since(trace_start)
            kernel_after = kernel_log()
            if kernel_before is not None and kernel_after is not None:
                seen = set(kernel_before)
                outcome.wine_log += "".join("\nkernel: " + line for line in kernel_after
                                            if line not in seen)
        return outcome

    def _reset(self, setup):
        self._lay_out_bundle(setup)
        if self.control.exists():
            shutil.rmtree(self.control)
        self.control.mkdir(parents=True)
        self.prefix.restore_temp_dir()  # after a run that was cut short
        # A link left by an earlier run may lead nowhere by now.
        if self.log_file.is_dir() and not self.log_file.is_symlink():
            shutil.rmtree(self.log_file)
        elif os.path.lexists(self.log_file):
            self.log_file.unlink()
        for folder in self._fallback_folders(setup):
            for old in folder.glob("launcher-*.log"):
                old.unlink()
        if (self.drive_c / LOGS_DIR_NAME).exists():
            shutil.rmtree(self.drive_c / LOGS_DIR_NAME)
        log = self._log_path(setup)
        if (setup.log_file is not None and log.is_dir() and not log.is_symlink() and
                LOGS_DIR_NAME in log.parts):
            shutil.rmtree(log)
        elif setup.log_file is not None and os.path.lexists(log):
            log.unlink()
        if setup.existing_log is not None:
            self.log_file.write_bytes(setup.existing_log)
        if setup.log_folder_link:
            log.parent.parent.mkdir(parents=True, exist_ok=True)
            log.parent.symlink_to(self.control, target_is_directory=True)
            (self.control / log.name).write_bytes(VICTIM_BYTES)
        if setup.log_link is not None:
            log.parent.mkdir(parents=True, exist_ok=True)
            victim = self._victim_path(setup)
            if setup.log_link not in ("dangling", "directory"):
                victim.write_bytes(VICTIM_BYTES)
            if setup.log_link == "hard":
                os.link(victim, log)
            elif setup.log_link == "directory":
                log.mkdir()
            elif setup.log_link == "folder":
                log.symlink_to(self.control, target_is_directory=True)
            else:
                log.symlink_to(victim)
        self.set_registry(setup.registry)
        if setup.no_temp_dir:
            self.prefix.take_temp_dir_away()

    def _lay_out_bundle(self, setup):
        if self.bundle.exists():
            shutil.rmtree(self.bundle)
        self.bundle.mkdir(parents=True)
        shutil.copy(self.launcher, self.bundle / "Launcher.exe")
        link = self.drive_c / LINK_DIR_NAME
        if not link.is_symlink():
            link.symlink_to(BUNDLE_DIR_NAME, target_is_directory=True)
        if setup.ini is DIRECTORY:
            (self.bundle / "Launcher.ini").mkdir()
        elif setup.ini is not None:
            text = setup.ini.replace("\r\n", "\n").replace("\n", "\r\n")
            data = {"utf-16": lambda: b"\xff\xfe" + text.encode("utf-16-le"),
                    "utf-8": lambda: text.encode("utf-8"),
                    "utf-8-sig": lambda: text.encode("utf-8-sig"),
                    "ansi": lambda: text.encode("cp1252")}[setup.ini_encoding]()
            (self.bundle / "Launcher.ini").write_bytes(data)
        for name in setup.patches:
            shutil.copy(self.helpers / "stand_in_patch.exe", self.bundle / name)
        for name in setup.broken_patches:
            (self.bundle / name).write_bytes(b"This is not a program.\r\n")
        util_folder = "util64" if self.launcher_bits == 64 else "util32"
        if setup.util == "full":
            shutil.copy(self.helpers / util_folder / "Util.dll", self.bundle / "Util.dll")
        elif setup.util == "noterm":
            shutil.copy(self.helpers / (util_folder + "-noterm") / "Util.dll",
                        self.bundle / "Util.dll")
        elif setup.util == "part":
            for name in ("Util.dll", "UtilPart.dll"):
                shutil.copy(self.helpers / (util_folder + "-part") / name, self.bundle / name)
        elif setup.util == "version":
            shutil.copy(self.helpers / (util_folder + "-version") / "Util.dll",
                        self.bundle / "Util.dll")
        elif setup.util == "invalid":
            (self.bundle / "Util.dll").write_bytes(b"This is not a library.\r\n")
        for name in setup.planted:
            shutil.copy(self.helpers / ("planted%d.dll" % self.launcher_bits), self.bundle / name)
        if setup.util_answers:
            (self.bundle / "Util.answers").write_bytes("".join(
                "%s=%d\n" % item for item in setup.util_answers.items()).encode())

    def _wait_for_files(self, paths, processes, timeout):
        deadline = time.monotonic() + timeout
        while not all(path.exists() for path in paths):
            for process in processes:
                if process.poll() is not None:
                    raise BenchError("a window owner ended before its window was ready")
            if time.monotonic() > deadline:
                raise BenchError("window owners not ready after %d s" % timeout)
            time.sleep(0.01)

    def _run_launcher(self, setup):
        owners = []
        ready_files = []
        # Wine's own errors of the run go to the prefix's log, so that a
        # start that fails (the runner's "error N") says why.
        env = dict(self.prefix.env, WINEDEBUG="err+all")
        if setup.no_display:
            # A session of its own without a display, for everything of the
            # run: the desktop of a session that has one would show the boxes.
            self.prefix.end_session()
            self.prefix.start_session()
            env.pop("DISPLAY", None)
        for index, window in enumerate(setup.windows):
            args = []
            if window.window_class is not None:
                args.append("/class:" + window.window_class)
            if window.title is not None:
                args.append("/title:" + window.title)
            ready = "ready-%d" % index
            args += ["/ready:" + CONTROL_WINDOWS_DIR + ready,
                     "/stop:" + CONTROL_WINDOWS_DIR + "stop-windows",
                     "/timeout:%d" % (window.lifetime_ms or RUN_TIMEOUT_MS + 60000)]
            if window.desktop is None:
                command = ["wine", str(self.helpers / "window_owner.exe")] + args
            else:
                shutil.copy(self.helpers / "window_owner.exe", self.control / window.owner_image)
                command = ["wine", "explorer", "/desktop=%s,640x480" % window.desktop,
                           CONTROL_WINDOWS_DIR + window.owner_image] + args
            owners.append(_popen_logged(command, env, self.prefix.log_path))
            ready_files.append(self.control / ready)
        for name in setup.processes:
            shutil.copy(self.helpers / "stand_in_patch.exe", self.control / name)
            owners.append(_popen_logged(["wine", CONTROL_WINDOWS_DIR + name,
                                         "/wait:" + CONTROL_WINDOWS_DIR + "stop-windows"],
                                        env, self.prefix.log_path))
            ready_files.append(self.control / (name + ".record"))
        try:
            self._wait_for_files(ready_files, owners, 60)
            if setup.planted:
                env = dict(env, WINEDEBUG="+loaddll", WINEDLLOVERRIDES=";".join(
                    [env["WINEDLLOVERRIDES"]] + ["%s=n,b" % name[:-4] for name in setup.planted]))
            during = (lambda: setup.during_run(self)) if setup.during_run else None
            return run_watched(self.prefix, self.helpers,
                               (setup.launch_from or BUNDLE_WINDOWS_DIR) + "Launcher.exe",
                               ["/answers:" + setup.answers, "/timeout:%d" % (RUN_TIMEOUT_MS + 60000)],
                               RUN_TIMEOUT_MS, env=env, during=during, copies=setup.launchers,
                               program_args=setup.arguments,
                               cwd=(self.bundle if setup.current_folder is None else
                                    self.windows_path(setup.current_folder)))
        finally:
            (self.control / "stop-windows").write_bytes(b"")
            for owner in owners:
                owner.wait(timeout=60)
            if setup.no_display:
                self.prefix.end_session()
                self.keep_session()

    def _collect(self, setup, result, boxes, log, during, trace_start):
        records = {}
        for name in setup.patches:
            record = record_path(self.bundle, name)
            records[name] = (record.read_text(encoding="utf-8").splitlines()
                             if record.exists() else [])
        starts = [event for event in read_patch_records(self.bundle, setup.patches)
                  if event.kind == "start"]
        calls_file = self.bundle / "Util.calls"
        util_calls = calls_file.read_text().splitlines() if calls_file.exists() else []
        mode_file = self.bundle / "Util.errormode"
        util_error_mode = int(mode_file.read_text()) if mode_file.exists() else None
        planted_file = self.bundle / "Planted.calls"
        planted_calls = planted_file.read_text().splitlines() if planted_file.exists() else []
        return Outcome(result=result, log=log, boxes=boxes[0], foreign_boxes=boxes[1],
                       starts=[(event.patch, event.detail) for event in starts],
                       records=records, util_calls=util_calls, planted_calls=planted_calls,
                       bundle_loads=self._bundle_loads(trace_start) if setup.planted else [],
                       during=during,
                       shows=[(event.patch, event.show) for event in starts],
                       start_folders=[event.folder for event in starts],
                       util_error_mode=util_error_mode,
                       victim=(None if setup.log_link in (None, "folder", "directory") and
                               not setup.log_folder_link else
                               self._victim_path(setup).read_bytes()
                               if self._victim_path(setup).exists() else NO_FILE),
                       fallbacks={path.name: path.read_bytes()
                                  for folder in self._fallback_folders(setup) if folder.is_dir()
                                  for path in folder.glob("launcher-*.log")})

    def _bundle_loads(self, trace_start):
        """The +loaddll lines the run added to the Wine log: the libraries
        loaded from the bundle folder (the executables included)."""
        text = self.prefix.log_since(trace_start, lines=None)
        loads = []
        for match in re.finditer(r'Loaded L"((?:[^"\\]|\\.)*)"', text):
            path = match.group(1).replace("\\\\", "\\")
            if path.lower().startswith(BUNDLE_WINDOWS_DIR.lower()):
                loads.append(path)
        return loads


def _pe_machine(path):
    data = Path(path).read_bytes()[:4096]
    offset = int.from_bytes(data[0x3C:0x40], "little")
    return int.from_bytes(data[offset + 4:offset + 6], "little")
