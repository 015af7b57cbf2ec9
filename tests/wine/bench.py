"""The Wine test bench: prefixes, a private X display, the bundle folder and
one run of the real Launcher.exe with its helpers around it.

Only the Python standard library is used.  Every Wine process writes its
output to a log file beside the prefix, never to a pipe: wineserver and the
prefix's service processes outlive the command that started them and would
keep a pipe open for as long as they live.
"""

import json
import os
import re
import pwd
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
# Control files of the helpers (ready and stop signals, records).
CONTROL_WINDOWS_DIR = "C:\\pl-bench\\"
CONTROL_DIR_NAME = "pl-bench"

RUN_TIMEOUT_MS = 30000


class BenchError(Exception):
    """The bench itself could not do its part (as opposed to a failed check)."""


def _state_path(prefix):
    return Path(str(prefix) + ".state.json")


def _wine_log_path(prefix):
    return Path(str(prefix) + ".wine.log")


def _user_name():
    return pwd.getpwuid(os.getuid()).pw_name


def wine_environment(prefix, display=None, arch=None):
    env = dict(os.environ)
    # The launcher's temporary directory must be the prefix's own, whatever
    # the calling shell has set.
    for name in ("TEMP", "TMP"):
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


def _run_logged(args, env, log_path, timeout):
    with open(log_path, "ab") as log:
        return subprocess.run(args, env=env, stdin=subprocess.DEVNULL, stdout=log,
                              stderr=subprocess.STDOUT, timeout=timeout).returncode


def _popen_logged(args, env, log_path):
    with open(log_path, "ab") as log:
        return subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT)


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


def _registry_batch(prefix, lines, env, log_path):
    control = Path(prefix) / "drive_c" / CONTROL_DIR_NAME
    control.mkdir(parents=True, exist_ok=True)
    (control / "registry.bat").write_bytes(("\r\n".join(lines) + "\r\n").encode("ascii"))
    rc = _run_logged(["wine", "cmd", "/c", CONTROL_WINDOWS_DIR + "registry.bat"], env,
                     log_path, 60)
    if rc != 0:
        raise BenchError("registry batch failed (rc %d, see %s)" % (rc, log_path))


def setup_prefix(prefix, arch, display=None):
    """Fixture set-up: a display of its own (or the running one given), and
    the prefix created or reused with the settings the tests rely on."""
    prefix = Path(prefix)
    log_path = _wine_log_path(prefix)
    prefix.parent.mkdir(parents=True, exist_ok=True)
    cleanup_prefix(prefix)
    pid = 0
    if display is None:
        pid, display = start_display(log_path)
    # Written before anything else can fail, so that the clean-up finds the
    # display even when the set-up does not get to its end.
    state = {"xvfb_pid": pid, "display": display, "arch": arch}
    _state_path(prefix).write_text(json.dumps(state))
    try:
        env = wine_environment(prefix, display, arch)
        # Nothing of an earlier run may keep talking to an old display.
        _run_logged(["wineserver", "-k"], env, log_path, 60)
        if not (prefix / "system.reg").exists():
            if _run_logged(["wineboot", "-i"], env, log_path, 240) != 0:
                raise BenchError("wineboot failed for %s (see %s)" % (prefix, log_path))
        if _native_architecture(prefix) != str(arch):
            raise BenchError("%s is not a %d-bit prefix" % (prefix, arch))
        _registry_batch(prefix, [
            # Boxes close at once without a window manager.
            r'reg add "HKCU\Software\Wine\X11 Driver" /v Managed /d N /f',
            # A crashing stand-in patch must not bring up a crash report.
            r'reg add "HKCU\Software\Wine\WineDbg" /v ShowCrashDialog /t REG_DWORD /d 0 /f',
        ], env, log_path)
    except BaseException:
        cleanup_prefix(prefix)
        raise


def _native_architecture(prefix):
    # Only a 64-bit Windows has a folder for its 32-bit system files.
    return "64" if (Path(prefix) / "drive_c" / "windows" / "syswow64").is_dir() else "32"


def cleanup_prefix(prefix):
    """Fixture clean-up: the prefix's processes ended, its display stopped."""
    prefix = Path(prefix)
    state_path = _state_path(prefix)
    if state_path.exists():
        state = json.loads(state_path.read_text())
        stop_display(state.get("xvfb_pid", 0))
        state_path.unlink()
    if prefix.exists():
        _run_logged(["wineserver", "-k"], wine_environment(prefix), _wine_log_path(prefix), 60)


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


@dataclass(frozen=True)
class Box:
    caption: str
    text: str
    buttons: str  # "OK" or "OK,Cancel"
    pressed: str  # "OK" or "Cancel"


@dataclass(frozen=True)
class Window:
    window_class: str = None
    title: str = None


@dataclass
class Setup:
    """What a run finds in the prefix before the launcher starts."""
    ini: object = None           # text of Launcher.ini, None for none, DIRECTORY for a folder
    ini_encoding: str = "ansi"   # "ansi" (cp1252) or "utf-16" (UTF-16LE with BOM)
    patches: tuple = ()          # file names the stand-in patch is copied to
    broken_patches: tuple = ()   # file names given a text that is no program
    util: str = None             # None, "full", "noterm" or "invalid"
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
    util_error_mode: int = None  # the error mode in force while Util.dll loaded


class Bench:
    """One prefix with its display, ready for runs of one Launcher.exe."""

    def __init__(self, prefix, launcher, helpers):
        self.prefix = Path(prefix)
        state_path = _state_path(self.prefix)
        if not state_path.exists():
            raise BenchError("%s is not set up (no %s)" % (self.prefix, state_path))
        self.state = json.loads(state_path.read_text())
        self.arch = self.state["arch"]
        self.launcher = Path(launcher)
        self.helpers = Path(helpers)
        if not self.launcher.is_file():
            raise BenchError("no launcher at %s" % self.launcher)
        for name in ("runner.exe", "box_answerer.exe", "window_owner.exe", "stand_in_patch.exe"):
            if not (self.helpers / name).is_file():
                raise BenchError("no helper %s in %s" % (name, self.helpers))
        self.launcher_bits = 64 if _pe_machine(self.launcher) == 0x8664 else 32
        self.env = wine_environment(self.prefix, self.state["display"])
        self.log_path = _wine_log_path(self.prefix)
        self.drive_c = self.prefix / "drive_c"
        self.bundle = self.drive_c / BUNDLE_DIR_NAME
        self.control = self.drive_c / CONTROL_DIR_NAME
        self.user = _user_name()
        self.temp_dir = self.drive_c / "users" / self.user / "Temp"

    # What the launcher sees.
    @property
    def os64(self):
        return self.arch == 64

    @property
    def bundle_windows_dir(self):
        return BUNDLE_WINDOWS_DIR

    @property
    def temp_windows_dir(self):
        return "C:\\users\\%s\\Temp" % self.user

    # The uninstall keys the bench made live as long as the prefix, across
    # test runs, so their list is kept in the prefix itself.
    @property
    def _registry_record(self):
        return self.prefix / "bench-registry-keys.json"

    def _made_keys(self):
        if not self._registry_record.exists():
            return []
        return [tuple(item) for item in json.loads(self._registry_record.read_text())]

    def _note_keys(self, keys):
        self._registry_record.write_text(json.dumps(sorted(keys)))

    def _wine(self, exe, *args, timeout=60):
        return _run_logged(["wine", str(exe)] + list(args), self.env, self.log_path, timeout)

    def _spawn(self, exe, *args):
        return _popen_logged(["wine", str(exe)] + list(args), self.env, self.log_path)

    def run_helper(self, exe_name, *args, timeout=60):
        """Runs a helper program to its end; returns the exit status wine gives."""
        return self._wine(self.helpers / exe_name, *args, timeout=timeout)

    def set_registry(self, wanted):
        """Makes exactly the wanted uninstall keys exist, of all those the
        bench ever created in this prefix."""
        wanted = [(name, view) for name, view in wanted]
        present = self._made_keys()
        lines = []
        for name, view in present:
            if (name, view) not in wanted:
                lines.append('reg delete "%s\\%s" /reg:%s /f' % (UNINSTALL_KEY, name, view))
        for name, view in wanted:
            if (name, view) not in present:
                lines.append('reg add "%s\\%s" /reg:%s /f' % (UNINSTALL_KEY, name, view))
        if lines:
            # Every key is remembered before it is made, so that a failed batch
            # is still cleaned up by the next run.
            self._note_keys(set(present) | set(wanted))
            _registry_batch(self.prefix, lines, self.env, self.log_path)
            self._note_keys(set(wanted))

    def _lay_out_bundle(self, setup):
        if self.bundle.exists():
            shutil.rmtree(self.bundle)
        self.bundle.mkdir(parents=True)
        shutil.copy(self.launcher, self.bundle / "Launcher.exe")
        if setup.ini is DIRECTORY:
            (self.bundle / "Launcher.ini").mkdir()
        elif setup.ini is not None:
            text = setup.ini.replace("\r\n", "\n").replace("\n", "\r\n")
            data = (b"\xff\xfe" + text.encode("utf-16-le") if setup.ini_encoding == "utf-16"
                    else text.encode("cp1252"))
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

    def run(self, setup):
        """Lays out the bundle, resets what an earlier run changed, runs the
        launcher through the runner with the box answerer beside it, and
        collects everything the run left."""
        self._lay_out_bundle(setup)
        if self.control.exists():
            shutil.rmtree(self.control)
        self.control.mkdir(parents=True)
        log_file = self.temp_dir / "launcher.log"
        if log_file.exists():
            log_file.unlink()
        if setup.existing_log is not None:
            log_file.write_bytes(setup.existing_log)
        self.set_registry(setup.registry)
        moved_temp = Path(str(self.temp_dir) + ".away")
        if moved_temp.exists():  # left by a run that was cut short
            if self.temp_dir.exists():
                shutil.rmtree(moved_temp)
            else:
                moved_temp.rename(self.temp_dir)
        if setup.no_temp_dir:
            self.temp_dir.rename(moved_temp)
        try:
            self._run_launcher(setup)
            log = log_file.read_bytes() if log_file.exists() else None
        finally:
            if setup.no_temp_dir:
                if self.temp_dir.exists():
                    shutil.rmtree(self.temp_dir)
                moved_temp.rename(self.temp_dir)
        return self._collect(setup, log)

    def _run_launcher(self, setup):
        owners = []
        ready_files = []
        for index, window in enumerate(setup.windows):
            args = []
            if window.window_class is not None:
                args.append("/class:" + window.window_class)
            if window.title is not None:
                args.append("/title:" + window.title)
            ready = "ready-%d" % index
            args += ["/ready:" + CONTROL_WINDOWS_DIR + ready,
                     "/stop:" + CONTROL_WINDOWS_DIR + "stop-windows", "/timeout:120000"]
            owners.append(self._spawn(self.helpers / "window_owner.exe", *args))
            ready_files.append(self.control / ready)
        try:
            self._wait_for_files(ready_files, owners, 60)
            answerer = self._spawn(self.helpers / "box_answerer.exe",
                                   "/out:" + CONTROL_WINDOWS_DIR + "boxes",
                                   "/stop:" + CONTROL_WINDOWS_DIR + "stop-boxes",
                                   "/answers:" + setup.answers, "/timeout:120000")
            try:
                args = ["wine", str(self.helpers / "runner.exe"),
                        "/out:" + CONTROL_WINDOWS_DIR + "result", "/timeout:%d" % RUN_TIMEOUT_MS,
                        BUNDLE_WINDOWS_DIR + "Launcher.exe"]
                env = self.env
                if setup.planted:
                    env = dict(self.env, WINEDEBUG="+loaddll", WINEDLLOVERRIDES=";".join(
                        [self.env["WINEDLLOVERRIDES"]] +
                        ["%s=n,b" % name[:-4] for name in setup.planted]))
                self._trace_start = self.log_path.stat().st_size if self.log_path.exists() else 0
                runner = _popen_logged(args, env, self.log_path)
                try:
                    self._during = setup.during_run(self) if setup.during_run else None
                finally:
                    runner.wait(timeout=RUN_TIMEOUT_MS / 1000 + 30)
            finally:
                (self.control / "stop-boxes").write_bytes(b"")
                answerer.wait(timeout=60)
        finally:
            (self.control / "stop-windows").write_bytes(b"")
            for owner in owners:
                owner.wait(timeout=60)

    def _collect(self, setup, log):
        result_file = self.control / "result"
        result = result_file.read_text().strip() if result_file.exists() else "no result"
        boxes, foreign = self._read_boxes()
        records = {}
        starts = []
        for name in setup.patches:
            record = self.bundle / (name + ".record")
            lines = record.read_text(encoding="utf-8").splitlines() if record.exists() else []
            records[name] = lines
            for line in lines:
                fields = line.split("\t")
                if fields[0] == "start":
                    starts.append((int(fields[1]), name, _unescape(fields[4]), fields[5]))
        starts.sort()
        calls_file = self.bundle / "Util.calls"
        util_calls = calls_file.read_text().splitlines() if calls_file.exists() else []
        planted_file = self.bundle / "Planted.calls"
        planted_calls = planted_file.read_text().splitlines() if planted_file.exists() else []
        mode_file = self.bundle / "Util.errormode"
        util_error_mode = int(mode_file.read_text()) if mode_file.exists() else None
        return Outcome(result=result, log=log,
                       boxes=boxes, foreign_boxes=foreign,
                       starts=[(name, parameters) for _, name, parameters, _ in starts],
                       records=records, util_calls=util_calls, planted_calls=planted_calls,
                       bundle_loads=self._bundle_loads() if setup.planted else [],
                       during=getattr(self, "_during", None),
                       shows=[(name, show) for _, name, _, show in starts],
                       util_error_mode=util_error_mode)

    def _bundle_loads(self):
        """The +loaddll lines the run added to the Wine log: the libraries
        loaded from the bundle folder (the executables included)."""
        with open(self.log_path, "rb") as log:
            log.seek(self._trace_start)
            text = log.read().decode("utf-8", "replace")
        loads = []
        for match in re.finditer(r'Loaded L"((?:[^"\\]|\\.)*)"', text):
            path = match.group(1).replace("\\\\", "\\")
            if path.lower().startswith(BUNDLE_WINDOWS_DIR.lower()):
                loads.append(path)
        return loads

    def _read_boxes(self):
        path = self.control / "boxes"
        if not path.exists():
            raise BenchError("the box answerer left no record")
        boxes, foreign = [], []
        lines = path.read_text(encoding="utf-8").splitlines()
        if not lines or lines[-1] != "done":
            raise BenchError("the box answerer did not end by its stop signal")
        for line in lines[:-1]:
            kind, caption, text, buttons, pressed = line.split("\t")
            box = Box(_unescape(caption), _unescape(text), buttons, pressed)
            (boxes if kind == "box" else foreign).append(box)
        return boxes, foreign


def _pe_machine(path):
    data = Path(path).read_bytes()[:4096]
    offset = int.from_bytes(data[0x3C:0x40], "little")
    return int.from_bytes(data[offset + 4:offset + 6], "little")
