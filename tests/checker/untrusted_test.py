#!/usr/bin/env python3
"""The bundle checker and its preview on bundles and machine descriptions
that anyone may have written, as a CI job meets them on a pull request.

  untrusted_test.py --host launcher-check --work DIR
  untrusted_test.py --host launcher-check --work DIR --exe LauncherCheck.exe --prefix P

One table of attacks.  Each ends, within the run's time limit, either with
exit status 2 and one line on standard error or with the finding it names;
nothing that lies outside the bundle folder and the named description reaches
the output; the host tool's peak memory stays bounded.  With --exe the rows
that concern links and Windows paths run again through LauncherCheck.exe
under Wine (prefix from tests/wine/bench.py), which must print the host
tool's report, byte for byte, with the same exit status.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "wine"))
import bench  # noqa: E402

SECRET = "SECRET-7f3a9c"  # in every file outside the bundles, never in any output
HOST_LIMIT_S = 60         # a run that takes longer has hung
WINE_LIMIT_S = 120
MEMORY_LIMIT_MB = 400     # peak resident memory of one host run (sanitizers included)

INI = ("[Main]\r\nPatchBranding=Test Update\r\nBranding=Test\r\n"
       "[Run]\r\na.exe=/quiet\r\n").encode("ascii")


def pe(library=False, exports=(), name_length=None):
    """A 32-bit PE image with one section, holding the export table when the
    image exports names."""
    names = [n.encode("ascii") for n in exports]
    directory = 0x28 + 4 * len(names)
    blob = bytearray(directory)
    struct.pack_into("<II", blob, 24, len(names), 0)
    struct.pack_into("<I", blob, 32, 0x1000 + 0x28)
    for i, name in enumerate(names):
        struct.pack_into("<I", blob, 0x28 + 4 * i, 0x1000 + len(blob))
        blob += name + b"\0"
    raw = (len(blob) + 0x1FF) & ~0x1FF or 0x200
    b = bytearray(0x200)
    b[0:2] = b"MZ"
    struct.pack_into("<I", b, 0x3C, 0x40)
    b[0x40:0x44] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", b, 0x44, 0x14C, 1, 0, 0, 0, 0xE0,
                     0x0102 | (0x2000 if library else 0))
    optional = 0x58
    struct.pack_into("<H", b, optional, 0x10B)
    struct.pack_into("<H", b, optional + 68, 2)
    struct.pack_into("<I", b, optional + 92, 16)
    if names:
        struct.pack_into("<II", b, optional + 96, 0x1000, len(blob))
    table = optional + 0xE0
    b[table:table + 6] = b".edata"
    struct.pack_into("<IIII", b, table + 8, raw, 0x1000, raw, 0x200)
    return bytes(b) + bytes(blob) + bytes(raw - len(blob))


def write(path, data):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))


def bundle(work, name, files=None, ini=INI):
    folder = work / name
    if folder.exists() and name == "plain":
        return folder
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    if ini is not None:
        write(folder / "Launcher.ini", ini)
    write(folder / "a.exe", pe())
    for relative, data in (files or {}).items():
        write(folder / relative, data)
    return folder


def outside(work):
    """What lies beside the bundles: files and a folder that hold the secret."""
    folder = work / "outside"
    if not folder.exists():
        write(folder / "Launcher.ini", INI.replace(b"Test Update", SECRET.encode()))
        write(folder / "secret.txt", SECRET + "\n")
        write(folder / "Util.dll", pe(True, [SECRET]))
        write(folder / "docs" / (SECRET + ".exe"), pe())
    return folder


# Each row: (name, set-up, what it must end in, where it runs).  The set-up
# lays out its files under work and returns the arguments, with paths as
# path(p) gives them to the tool that runs.  The outcome is 2 (one line on
# standard error), or a finding id (exit 0 or 1, the finding in the report), or
# "report" (any status, the host's and Wine's reports equal).
def link_ini(work):
    folder = bundle(work, "ini-link", ini=None)
    os.symlink(outside(work) / "Launcher.ini", folder / "Launcher.ini")
    return lambda path: [path(folder)]


def link_files(work):
    folder = bundle(work, "file-links", {})
    (folder / "a.exe").unlink()
    os.symlink(outside(work) / "secret.txt", folder / "a.exe")
    os.symlink(outside(work) / "Util.dll", folder / "Util.dll")
    return lambda path: [path(folder)]


def link_folder(work):
    folder = bundle(work, "folder-link")
    os.symlink(outside(work) / "docs", folder / "docs")
    os.symlink("/proc/self", folder / "proc")
    return lambda path: [path(folder)]


def link_inside(work):
    folder = bundle(work, "inner-links", {"sub/b.exe": pe()})
    os.symlink(".", folder / "loop")
    os.symlink("sub", folder / "again")
    return lambda path: [path(folder)]


def fifo_patch(work):
    folder = bundle(work, "fifo-patch")
    (folder / "a.exe").unlink()
    os.mkfifo(folder / "a.exe")
    return lambda path: [path(folder)]


def description(work, name, text):
    machine = work / "descriptions" / name / "machine.ini"
    write(machine, text)
    return machine


def existing_log_climbs(work):
    outside(work)
    machine = description(work, "climbs", "[Machine]\nExistingLog=../../outside/secret.txt\n")
    folder = bundle(work, "plain")
    return lambda path: ["preview", "--machine", path(machine), path(folder)]


def existing_log_etc(work):
    machine = description(work, "etc", "[Machine]\nExistingLog=" + "../" * 30 + "etc/hostname\n")
    folder = bundle(work, "plain")
    return lambda path: ["preview", "--machine", path(machine), path(folder)]


def existing_log_absolute(work):
    folder = bundle(work, "plain")
    secret = outside(work) / "secret.txt"

    def arguments(path):
        machine = description(work, "absolute-" + ("wine" if path is windows_path else "host"),
                              "[Machine]\nExistingLog=%s\n" % path(secret))
        return ["preview", "--machine", path(machine), path(folder)]
    return arguments


def existing_log_link(work):
    machine = description(work, "log-link", "[Machine]\nExistingLog=earlier.log\n")
    link = machine.parent / "earlier.log"
    if not link.is_symlink():
        os.symlink(outside(work) / "secret.txt", link)
    folder = bundle(work, "plain")
    return lambda path: ["preview", "--machine", path(machine), path(folder)]


def existing_log_fifo(work):
    machine = description(work, "log-fifo", "[Machine]\nExistingLog=earlier.log\n")
    if not (machine.parent / "earlier.log").exists():
        os.mkfifo(machine.parent / "earlier.log")
    folder = bundle(work, "plain")
    return lambda path: ["preview", "--machine", path(machine), path(folder)]


def machine_fifo(work):
    fifo = work / "descriptions" / "fifo.ini"
    fifo.parent.mkdir(parents=True, exist_ok=True)
    if not fifo.exists():
        os.mkfifo(fifo)
    folder = bundle(work, "plain")
    return lambda path: ["preview", "--machine", path(fifo), path(folder)]


def machine_folder(work):
    folder = bundle(work, "plain")
    return lambda path: ["preview", "--machine", path(work / "descriptions"), path(folder)]


def machine_zero(work):
    folder = bundle(work, "plain")
    return lambda path: ["preview", "--machine", "/dev/zero", path(folder)]


def machine_sparse(work):
    sparse = work / "descriptions" / "sparse.ini"
    sparse.parent.mkdir(parents=True, exist_ok=True)
    with open(sparse, "wb") as f:
        f.truncate(10 << 30)
    folder = bundle(work, "plain")
    return lambda path: ["preview", "--machine", path(sparse), path(folder)]


def machine_utf16(work):
    machine = work / "descriptions" / "utf16.ini"
    write(machine, "[Machine]\r\nWindows=16\r\n".encode("utf-16-le"))
    folder = bundle(work, "plain")
    return lambda path: ["preview", "--machine", path(machine), path(folder)]


def device_description(name):
    def setup(work):
        folder = bundle(work, "plain")
        return lambda path: ["preview", "--machine", name, path(folder)]
    return setup


def existing_log_device(work):
    machine = description(work, "log-device", "[Machine]\nExistingLog=COM1\n")
    folder = bundle(work, "plain")
    return lambda path: ["preview", "--machine", path(machine), path(folder)]


def deep(command):
    def setup(work):
        folder = bundle(work, "deep")
        if not (folder / "d").exists():
            # Deeper than a path can name at once: one folder within the last.
            fd = os.open(folder, os.O_RDONLY)
            for _ in range(2000):
                os.mkdir("d", dir_fd=fd)
                inner = os.open("d", os.O_RDONLY, dir_fd=fd)
                os.close(fd)
                fd = inner
            os.close(fd)
        return lambda path: command + [path(folder)]
    return setup


def many_files(work):
    folder = bundle(work, "many-files")
    many = folder / "many"
    many.mkdir()
    for i in range(25000):
        (many / ("%05d" % i)).touch()
    return lambda path: [path(folder)]


def hard_links(work):
    # One DLL of 65,536 export names of 900 characters (59 MB), under 21 names.
    folder = bundle(work, "hard-links")
    dll = folder / "Util.dll"
    # Made by a process of its own: the memory the tool inherits from this
    # one's counts in its peak.
    subprocess.run([sys.executable, __file__, "--make-big-dll", str(dll)], check=True)
    for i in range(20):
        os.link(dll, folder / ("copy%02d.dll" % i))
    return lambda path: [path(folder)]


def huge_util(work):
    folder = bundle(work, "huge-util", {"Util.dll": pe(True)})
    with open(folder / "Util.dll", "r+b") as f:
        f.truncate(65 << 20)  # sparse: 65 MiB on no disk space
    return lambda path: [path(folder)]


def windows_form(form):
    def setup(work):
        folder = bundle(work, "plain")
        # The host tool is given the plain path, whose report it must be.
        return lambda path: [form(path(folder)) if path is windows_path else path(folder)]
    return setup


ROWS = [
    ("Launcher.ini is a link to a file outside", link_ini, 2, "both"),
    ("a patch and Util.dll are links to files outside", link_files, "link-leaves-bundle", "both"),
    ("a folder link outside, a link to /proc/self", link_folder, "link-leaves-bundle", "both"),
    ("links inside the bundle, one a loop", link_inside, "report", "both"),
    ("a patch that is a pipe", fifo_patch, "report", "both"),
    ("ExistingLog climbs out of the description's folder", existing_log_climbs, 2, "both"),
    ("ExistingLog=../../../etc/hostname", existing_log_etc, 2, "both"),
    ("ExistingLog names an absolute path", existing_log_absolute, 2, "both"),
    ("ExistingLog is a link to a file outside", existing_log_link, 2, "both"),
    ("ExistingLog is a pipe", existing_log_fifo, 2, "both"),
    ("--machine names a pipe", machine_fifo, 2, "both"),
    ("--machine names a folder", machine_folder, 2, "both"),
    ("--machine names /dev/zero", machine_zero, 2, "host"),
    ("--machine names a 10 GB sparse file", machine_sparse, 2, "host"),
    ("a UTF-16 description without a mark", machine_utf16, 2, "both"),
    ("--machine COM1", device_description("COM1"), 2, "wine"),
    ("--machine AUX", device_description("AUX"), 2, "wine"),
    ("ExistingLog=COM1", existing_log_device, 2, "wine"),
    ("2,000 nested folders", deep([]), 2, "host"),
    ("2,000 nested folders, preview", deep(["preview"]), 2, "host"),
    ("25,000 files in a subfolder", many_files, 2, "host"),
    ("a Util.dll of 65 MiB", huge_util, 2, "host"),
    ("21 hard links to a DLL of 65,536 long export names", hard_links, "util-exports", "host"),
    ("the folder as \\\\?\\C:\\...", windows_form(lambda p: "\\\\?\\" + p), "report", "wine"),
    ("the folder as \\\\.\\C:\\...", windows_form(lambda p: "\\\\.\\" + p), "report", "wine"),
    ("the folder with a blank at its end", windows_form(lambda p: p + " "), "report", "wine"),
]


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def host_path(path):
    return str(path)


class Run:
    def __init__(self, status, out, err, peak_mb=0.0):
        self.status, self.out, self.err, self.peak_mb = status, out, err, peak_mb


def run_host(tool, args, scratch, stdout=None):
    """The host tool, with its peak memory (wait4 gives the child's own)."""
    out_path, err_path = scratch / "out.txt", scratch / "err.txt"
    with open(stdout or out_path, "wb") as out, open(err_path, "wb") as err:
        # The sanitizers' quarantine keeps freed memory for a while: the peak
        # is to be the tool's own.
        env = dict(os.environ)
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                     "quarantine_size_mb=16"]))
        process = subprocess.Popen([tool, *args], stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=err, env=env)
        started = time.monotonic()
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid != 0:
                break
            if time.monotonic() - started > HOST_LIMIT_S:
                process.kill()
                process.wait()
                return None
            time.sleep(0.02)
    process.returncode = os.waitstatus_to_exitcode(status)
    out_bytes = b"" if stdout else out_path.read_bytes()
    return Run(process.returncode, out_bytes, err_path.read_bytes(), usage.ru_maxrss / 1024)


def run_wine(env, exe, args, scratch, stdout=None):
    out_path, err_path = scratch / "wine-out.txt", scratch / "wine-err.txt"
    with open(stdout or out_path, "wb") as out, open(err_path, "wb") as err:
        try:
            status = subprocess.run(bench.wine_command(["wine", str(exe), *args]), env=env,
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                    timeout=WINE_LIMIT_S).returncode
        except subprocess.TimeoutExpired:
            return None
    return Run(status, b"" if stdout else out_path.read_bytes(), err_path.read_bytes())


def as_given(out, arguments):
    """The report with each path of the command line as one token: a report
    names a bundle's files by the folder as it was given, which is a Windows
    path for one tool and a Linux path for the other."""
    for index, argument in enumerate(arguments):
        if "/" in argument or "\\" in argument:
            token = b"<ARG%d>" % index
            out = out.replace(argument.encode(), token).replace(token + b"\\", token + b"/")
    return out


def judge(row, tool, run, expected, failures):
    failed = []

    def fail(what):
        failed.append(what)
        failures.append("%s (%s): %s" % (row, tool, what))
        print("FAIL %s (%s): %s" % (row, tool, what))
        print("  stdout: %r" % run.out[-600:] if run else "")
        print("  stderr: %r" % run.err[-600:] if run else "")

    if run is None:
        fail("did not end within its time limit")
        return
    if SECRET.encode() in run.out or SECRET.encode() in run.err:
        fail("printed what lies outside the bundle")
    hostname = Path("/etc/hostname").read_bytes().strip() if Path("/etc/hostname").exists() else b""
    if "hostname" in row and hostname and (hostname in run.out or hostname in run.err):
        fail("printed /etc/hostname")
    if b"\0" in run.err:
        fail("a NUL byte in the message")
    if run.peak_mb > MEMORY_LIMIT_MB:
        fail("peak memory %.0f MB, more than %d MB" % (run.peak_mb, MEMORY_LIMIT_MB))
    if expected == 2:
        lines = run.err.decode("utf-8", "replace").splitlines()
        if run.status != 2 or len(lines) != 1:
            fail("expected exit status 2 and one line, got %d and %d lines" % (run.status, len(lines)))
    elif expected != "report":
        if run.status not in (0, 1) or ("[%s]" % expected).encode() not in run.out:
            fail("expected a report with a %s finding, got exit status %d" % (expected, run.status))
    else:
        if run.status not in (0, 1):
            fail("expected a report, got exit status %d" % run.status)
    if not failed:
        print("ok   %s (%s)%s" % (row, tool, " %.0f MB" % run.peak_mb if run.peak_mb else ""))


def main():
    sys.setrecursionlimit(20000)  # shutil.rmtree of the 2,000 nested folders
    parser = argparse.ArgumentParser()
    parser.add_argument("--make-big-dll")
    parser.add_argument("--host")
    parser.add_argument("--work")
    parser.add_argument("--exe")
    parser.add_argument("--prefix")
    options = parser.parse_args()
    if options.make_big_dll:
        write(Path(options.make_big_dll), pe(True, ["fn%05d_" % i + "x" * 893 for i in range(65536)]))
        return 0
    work = Path(options.work).resolve()
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    scratch = work / "scratch"
    scratch.mkdir()
    env = None
    if options.exe:
        env = bench.wine_environment(Path(options.prefix).resolve())
        env["LC_ALL"] = "C.UTF-8"
        env.pop("DISPLAY", None)
    failures = []
    for row, setup, expected, where in ROWS:
        if options.exe and where == "host" or not options.exe and where == "wine":
            continue
        arguments = setup(work)
        host_arguments = arguments(host_path)
        host = run_host(options.host, host_arguments, scratch)
        if not options.exe:
            judge(row, "launcher-check", host, expected, failures)
            continue
        wine_arguments = arguments(windows_path)
        wine = run_wine(env, options.exe, wine_arguments, scratch)
        judge(row, "LauncherCheck.exe", wine, expected, failures)
        if wine is not None and host is not None and (
                (wine.status, as_given(wine.out, wine_arguments)) !=
                (host.status, as_given(host.out, host_arguments))):
            failures.append("%s: LauncherCheck.exe and launcher-check differ" % row)
            print("FAIL %s: LauncherCheck.exe (%d) and launcher-check (%d) differ:\n%s\n----\n%s"
                  % (row, wine.status, host.status, wine.out.decode(errors="replace")[-1500:],
                     host.out.decode(errors="replace")[-1500:]))

    # A report or a log that cannot be written: a full disk.
    folder = bundle(work, "plain")
    for path in (windows_path,) if options.exe else (host_path,):
        full = "Z:\\dev\\full" if options.exe else "/dev/full"
        cases = [("the report to a full disk", [path(folder)], "/dev/full"),
                 ("--log to a full disk", ["preview", "--log", full, path(folder)], None)]
        for row, arguments, stdout in cases:
            if options.exe:
                judge(row, "LauncherCheck.exe",
                      run_wine(env, options.exe, arguments, scratch, stdout), 2, failures)
            else:
                judge(row, "launcher-check", run_host(options.host, arguments, scratch, stdout), 2,
                      failures)

    # Wine ran here without the prefix's display: end its session, so that no
    # later run of the prefix joins a desktop without one.
    if options.exe:
        bench.Prefix(Path(options.prefix).resolve()).end_session()
    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
