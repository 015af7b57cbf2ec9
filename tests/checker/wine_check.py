"""The bundle checker under Wine.

  wine_check.py reads --prefix P --probe checker_reads_probe.exe --ini-dir D --out FILE
                      [--check launcher-check --fixed-dir DIR]
      the launcher's reads of every D/*.ini through Wine's real INI reader, into FILE
      (compared with the simulated reader by checker_wine_reads_tests); with
      --fixed-dir, of DIR instead, which gets a copy of every D/*.ini and, for
      each that launcher-check --fix changes, the fixed file as NAME.fixed.ini

  wine_check.py reports --prefix P --exe LauncherCheck.exe --host launcher-check
                        --ini-dir D --examples D --win32 DIR --win64 DIR --work DIR
      lays out a bundle for every D/*.ini and a few more, in folders whose names
      hold a blank and letters beyond ASCII, and checks that LauncherCheck.exe
      under Wine prints the same report, byte for byte, with the same exit
      status, as launcher-check on the host; and that it calls itself
      LauncherCheck and takes /? for help

The prefix comes from the Wine bench (tests/wine/bench.py), made by the
fixture of a 64-bit prefix.  Exit status 0 when all agree.
"""

import argparse
import os
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "wine"))
import bench  # noqa: E402


def environment(prefix):
    env = bench.wine_environment(Path(prefix).resolve())
    # The reader decodes files without a byte-order mark in the ANSI code
    # page, which Wine takes from the locale (1252 under C.UTF-8); the
    # arguments are passed on in UTF-8.
    env["LC_ALL"] = "C.UTF-8"
    env.pop("DISPLAY", None)
    return env


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def run_wine(env, exe, args, out_path, timeout=120, cwd=None):
    """Runs exe under Wine with its output in files (never a pipe, which the
    prefix's service processes would keep open)."""
    err_path = Path(str(out_path) + ".err")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        status = subprocess.run(bench.wine_command(["wine", exe, *args]), env=env,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                timeout=timeout, cwd=cwd).returncode
    return status, Path(out_path).read_bytes(), err_path.read_bytes()


def command_reads(options):
    if not Path(options.probe).is_file():
        print(f"{options.probe} is missing: build the win32 preset first")
        return 1
    out = Path(options.out)
    out.parent.mkdir(parents=True, exist_ok=True)
    if out.exists():
        out.unlink()
    ini_dir = Path(options.ini_dir)
    if options.fixed_dir:
        ini_dir = lay_out_fixed(options)
    status, _, err = run_wine(environment(options.prefix), options.probe,
                              [windows_path(ini_dir), windows_path(out)],
                              str(out) + ".log")
    if status != 0 or not out.exists():
        print(f"the probe failed under Wine ({status}): {err.decode(errors='replace')[-2000:]}")
        return 1
    print(f"Wine read {out.read_text().count('== ')} bundles")
    return 0


def lay_out_fixed(options):
    """The fixtures, and what launcher-check --fix makes of each it changes."""
    fixed = Path(options.fixed_dir)
    if fixed.exists():
        shutil.rmtree(fixed)
    work = fixed / "bundles"
    work.mkdir(parents=True)
    for ini in sorted(Path(options.ini_dir).glob("*.ini")):
        shutil.copy(ini, fixed / ini.name)
        folder = work / ini.stem
        folder.mkdir()
        shutil.copy(ini, folder / "Launcher.ini")
        # The prefix's ANSI code page, which the ANSI fixtures are written in.
        subprocess.run([options.check, "--fix", "--unsafe-fixes", "--codepage", "1252", str(folder)],
                       stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=60)
        if (folder / "Launcher.ini").read_bytes() != ini.read_bytes():
            shutil.copy(folder / "Launcher.ini", fixed / f"{ini.stem}.fixed.ini")
    shutil.rmtree(work)
    return fixed


def lay_out(work, name, ini_bytes, files):
    folder = work / f"Bündel {name}"
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    if ini_bytes is not None:
        (folder / "Launcher.ini").write_bytes(ini_bytes)
    for relative, source in files.items():
        target = folder / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(source, bytes):
            target.write_bytes(source)
        else:
            shutil.copyfile(source, target)
    return folder


def without_base(sarif):
    import json
    try:
        log = json.loads(sarif)
        del log["runs"][0]["originalUriBaseIds"]
    except (ValueError, KeyError, IndexError):
        return sarif
    return json.dumps(log, indent=2, ensure_ascii=False).encode("utf-8")


def command_reports(options):
    win32 = Path(options.win32)
    program32 = win32 / "Launcher.exe"
    program64 = Path(options.win64) / "Launcher.exe"
    util32 = win32 / "helpers" / "util32" / "Util.dll"
    for needed in (options.exe, program32, program64, util32, options.host):
        if not Path(needed).is_file():
            print(f"{needed} is missing: make test builds it")
            return 1
    work = Path(options.work)
    work.mkdir(parents=True, exist_ok=True)
    patches = {"a.exe": program32, "b.exe": program32, "a32.exe": program32,
               "a64.exe": program64, "x86/a.exe": program32, "a.msp": b"not a program\n"}
    bundles = []  # (folder, extra arguments)
    for ini in sorted(Path(options.ini_dir).glob("*.ini")):
        extra = dict(patches)
        if ini.stem == "util":
            extra["Util.dll"] = util32
        bundles.append((lay_out(work, ini.stem, ini.read_bytes(), extra), []))
    example = (Path(options.examples) / "Launcher.ini").read_bytes()
    example_files = {name: program32 for name in
                     ("Launcher.exe", "mf9upd64.exe", "mf9upd32.exe", "sharedrt.exe")}
    folder = lay_out(work, "example", example, example_files)
    bundles += [(folder, []), (folder, ["--json"]), (folder, ["--windows", "32"])]
    folder = lay_out(work, "example util", example, {**example_files, "Util.dll": util32})
    bundles += [(folder, []), (folder, ["--json", "--windows", "64"])]
    folder = lay_out(work, "bad util", example, {**example_files, "Util.dll": b"MZ not a PE"})
    bundles += [(folder, ["--json"])]
    # A configuration file beside the bundle, a baseline the host wrote, the
    # explanation of a rule: each read and told alike.
    quotes = (Path(options.ini_dir) / "quotes_broken.ini").read_bytes()
    folder = lay_out(work, "configured", quotes, {**patches, ".launcher-check.toml":
                     b'windows = 64\n[severity]\nquotes-stripped = "info"\n'})
    bundles += [(folder, []), (folder, ["--json", "--help-uri", "https://x.example/"])]
    folder = lay_out(work, "baselined", quotes, patches)
    subprocess.run([options.host, "--write-baseline", "baseline.json", folder.name], cwd=work,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=True)
    (folder / "Launcher.ini").write_bytes(quotes.replace(b"/quiet", b"/passive"))
    bundles += [(folder, ["--baseline", "baseline.json"]), (folder, ["--explain", "name-near"])]
    bundles += [(lay_out(work, "no ini", None, {}), [])]
    # A repository of bundles in folders below folders: --recursive names
    # each by the root joined with the path below it, with "/" from both.
    tree = work / "tree"
    if tree.exists():
        shutil.rmtree(tree)
    for below, ini in (("teams/alpha/2026/q1", "temp_unquoted"), ("teams/alpha/2026/q2", "clean"),
                       ("teams/beta", "duplicate_key"), ("teams/beta/old x", "hash_line")):
        (tree / below).mkdir(parents=True)
        (tree / below / "Launcher.ini").write_bytes((Path(options.ini_dir) / f"{ini}.ini").read_bytes())
        for name, source in patches.items():
            target = tree / below / name
            target.parent.mkdir(parents=True, exist_ok=True)
            if isinstance(source, bytes):
                target.write_bytes(source)
            else:
                shutil.copyfile(source, target)
    for form in ([], ["--json"], ["--format", "sarif"], ["--format", "concise"],
                 ["--format", "gitlab"], ["--format", "junit"]):
        bundles += [(tree, ["--recursive", *form])]
    bundles += [(work / "no such folder", [])]

    env = environment(options.prefix)

    def compare(index, folder, extra):
        """The problems of one bundle's two reports, and what the host said."""
        out_host = work / f"{index}.host.txt"
        # The reports name the folder as given: both programs get the same
        # relative name from the same working folder.
        with open(out_host, "wb") as out:
            host = subprocess.run([options.host, *extra, folder.name], stdout=out, cwd=work,
                                  stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=60)
        host_out = out_host.read_bytes()
        status, wine_out, wine_err = run_wine(env, options.exe, [*extra, folder.name],
                                              work / f"{index}.wine.txt", cwd=work)
        if "sarif" in extra:
            # The base is the working folder as an absolute URI, which is a
            # drive path under Wine; every result is relative to it.
            host_out, wine_out = (without_base(host_out), without_base(wine_out))
        problems = []
        if status != host.returncode:
            problems.append(f"exit status {status} under Wine, {host.returncode} on the host")
        if wine_out != host_out:
            problems.append("the reports differ (see " + str(work) + f"/{index}.*.txt)")
        if host.returncode == 2 and (wine_err.count(b"\n") != 1 or host.stderr.count(b"\n") != 1):
            problems.append("exit status 2 without a one-line message: "
                            f"{wine_err!r} / {host.stderr!r}")
        return problems, status, len(host_out)

    # The bundles share nothing but the prefix's session: a few at a time,
    # each with files of its own, told in their order.
    with ThreadPoolExecutor(4) as pool:
        results = list(pool.map(lambda item: compare(item[0], *item[1]), enumerate(bundles)))
    failures = 0
    for (folder, extra), (problems, status, size) in zip(bundles, results):
        label = f"{folder.name} {' '.join(extra)}".strip()
        if problems:
            failures += 1
            print(f"FAIL {label}: " + "; ".join(problems))
        else:
            print(f"ok   {label}: exit status {status}, {size} bytes")
    print(f"{len(bundles) - failures} of {len(bundles)} reports the same under Wine")

    # On Windows the tool calls itself LauncherCheck and takes /? for help;
    # its version is the host tool's.
    version = subprocess.run([options.host, "--version"], capture_output=True,
                             timeout=60).stdout.split(b" ", 1)[1]
    for args, wanted_status, stream, wanted in (
            (["--version"], 0, "out", b"LauncherCheck " + version),
            (["/?"], 0, "out", b"Usage: LauncherCheck [OPTIONS]"),
            (["--bogus", "x"], 2, "err", b"LauncherCheck: --bogus: no such option")):
        status, out, err = run_wine(env, options.exe, args, work / "windows-style.txt")
        said = out if stream == "out" else err
        if status != wanted_status or wanted not in said:
            failures += 1
            print(f"FAIL {' '.join(args)}: exit status {status}, {said[:300]!r}")
        else:
            print(f"ok   {' '.join(args)}: exit status {status}")
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    reads = sub.add_parser("reads")
    reads.add_argument("--prefix", required=True)
    reads.add_argument("--probe", required=True)
    reads.add_argument("--ini-dir", required=True)
    reads.add_argument("--out", required=True)
    reads.add_argument("--check")
    reads.add_argument("--fixed-dir")
    reports = sub.add_parser("reports")
    for name in ("--prefix", "--exe", "--host", "--ini-dir", "--examples", "--win32", "--win64",
                 "--work"):
        reports.add_argument(name, required=True)
    options = parser.parse_args()
    # Wine writes system.reg some time after the prefix is made: the folder
    # is the sign that the fixture has run.
    if not Path(options.prefix).is_dir():
        print(f"no Wine prefix at {options.prefix} (the fixture of the prefix makes it)")
        return 1
    try:
        return command_reads(options) if options.command == "reads" else command_reports(options)
    finally:
        # Wine ran here without the prefix's display.
        bench.Prefix(options.prefix).end_session()


if __name__ == "__main__":
    sys.exit(main())
