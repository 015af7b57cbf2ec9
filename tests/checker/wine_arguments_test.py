#!/usr/bin/env python3
"""A bundle fixed by launcher-check --fix gives its patch, started by
Launcher.exe under Wine, the arguments the unfixed bundle gives it with a
temporary folder without a blank, with such a folder and with one with a
blank; and the C run-time's argv is CommandLineToArgvW's split, in every run.

  wine_arguments_test.py --check launcher-check --win32 build/win32 --prefix P --work DIR

The patch is argv_probe.exe, which records both splits; it also starts
Launcher.exe with the temporary folder of the run.
"""

import argparse
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "wine"))
import bench  # noqa: E402

# Values of a.exe in [Run] that give a temp-unquoted finding.
ROWS = [
    ("a trailing backslash", r"/logdir __TEMP__\ /next"),
    (r"\sub\ ", r"/log __TEMP__\sub\ /next"),
    ("two backslashes", r"/d __TEMP__\\ /next"),
    ("a file", r"/log __TEMP__\a.log /q"),
    ("existing quotes", r'/a "__TEMP__\x y" /b __TEMP__\c\ /z'),
    ("escaped quotes", r'/m \"hi\" /log __TEMP__\a.log'),
    ("the whole value", "__TEMP__\\a\\"),
]


def windows(path):
    return "Z:" + str(path).replace("/", "\\")


def parse(record):
    """The record's argv and split lines: lists of arguments."""
    runs = []
    for line in record.decode("utf-8").splitlines():
        kind, _, rest = line.partition(" ")
        arguments = []
        while rest:
            length, _, rest = rest.partition(":")
            data = rest.encode("utf-8")[:int(length)]
            arguments.append(data.decode("utf-8"))
            rest = rest.encode("utf-8")[int(length) + 1:].decode("utf-8")
        runs.append((kind, arguments))
    return runs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True)
    parser.add_argument("--win32", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--work", required=True)
    options = parser.parse_args()
    work = Path(options.work).resolve()
    if work.exists():
        shutil.rmtree(work)
    probe = Path(options.win32) / "helpers" / "checker_argv_probe.exe"
    launcher = Path(options.win32) / "Launcher.exe"
    env = bench.wine_environment(Path(options.prefix).resolve())
    env.pop("DISPLAY", None)
    plain, blank = work / "tmp" / "Alex" / "Temp", work / "tmp" / "Alex Smith" / "Temp"
    for folder in (plain, blank):
        folder.mkdir(parents=True)

    def start(folder, temp):
        record = folder / "a.exe.args"
        if record.exists():
            record.unlink()
        subprocess.run(bench.wine_command(["wine", probe, "/argv-probe-launch", windows(temp),
                                           windows(folder / "Launcher.exe"), "/quiet"]),
                       env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=180)
        return parse(record.read_bytes()) if record.exists() else []

    failures = []
    for index, (row, value) in enumerate(ROWS):
        wrong = []
        folders = {}
        for kind in ("unfixed", "fixed"):
            folder = work / kind / str(index)
            folder.mkdir(parents=True)
            (folder / "Launcher.ini").write_bytes(
                ("[Main]\r\nPatchBranding=Test Update\r\nBranding=Test\r\n[Run]\r\na.exe=%s\r\n"
                 % value).encode("ascii"))
            shutil.copy(probe, folder / "a.exe")
            shutil.copy(launcher, folder / "Launcher.exe")
            folders[kind] = folder
        before = (folders["fixed"] / "Launcher.ini").read_bytes()
        subprocess.run([options.check, "--fix", "--unsafe-fixes", str(folders["fixed"])], capture_output=True)
        if (folders["fixed"] / "Launcher.ini").read_bytes() == before:
            wrong.append("--fix made no fix")
        runs = {("unfixed", "plain"): start(folders["unfixed"], plain),
                ("fixed", "plain"): start(folders["fixed"], plain),
                ("fixed", "blank"): start(folders["fixed"], blank),
                ("unfixed", "blank"): start(folders["unfixed"], blank)}
        for key, run in runs.items():
            if len(run) != 2 or run[0][0] != "argv" or run[1][0] != "split":
                wrong.append("%s, %s: the patch did not start once" % key)
            elif run[0][1] != run[1][1]:
                wrong.append("%s, %s: argv %r, CommandLineToArgvW %r" % (key + (run[0][1],
                                                                                run[1][1])))
        if not wrong:
            meant = runs[("unfixed", "plain")][0][1]
            moved = [a.replace(windows(plain), windows(blank)) for a in meant]
            if runs[("fixed", "plain")][0][1] != meant:
                wrong.append("fixed: %r, unfixed: %r" % (runs[("fixed", "plain")][0][1], meant))
            if runs[("fixed", "blank")][0][1] != moved:
                wrong.append("fixed, with a blank: %r, meant %r"
                             % (runs[("fixed", "blank")][0][1], moved))
        if wrong:
            failures.append(row)
            print("FAIL %s: %s" % (row, "; ".join(wrong)))
        else:
            broken = runs[("unfixed", "blank")][0][1] != moved
            print("ok   %s: %r%s" % (row, (folders["fixed"] / "Launcher.ini").read_bytes()
                                     .split(b"a.exe=")[1].strip().decode(),
                                     " (unfixed, a blank breaks it)" if broken else ""))
    print("%s: %s" % ("FAIL" if failures else "ok",
                      ", ".join(failures) or "every fixed patch got the arguments meant"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
