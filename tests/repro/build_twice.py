#!/usr/bin/env python3
"""Two builds of the same sources give the same bytes.

  build_twice.py --source DIR [--work DIR] [--jobs N] [--win32 DIR --win64 DIR]

Copies the tree (the files git knows, as they are in the working copy) into
a fresh folder of another name and depth, builds the shipped executables
there with the Windows presets, and compares the files byte for byte with
those of a first build.  With --win32 and --win64 the first build is the
one in those folders, the builds `make test` made in the tree itself before
the tests ran: the second build differs from it in folder and in time
without building everything twice.  Without them the first build is made
here too, in a second copy, and the two builds run one after the other, so
that they also differ in time.  Exit status 0 when the files are identical,
1 when one differs, 2 when a build failed or a file of the first build is
missing.
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

# preset, extra cache settings (those of the Makefile's builds), targets,
# files compared
BUILDS = [
    ("win32", [], ["Launcher", "LauncherCheck"], ["Launcher.exe", "LauncherCheck.exe"]),
    ("win64", ["-DLAUNCHER_BUILD_TEST_HELPERS=OFF"], ["Launcher"], ["Launcher.exe"]),
]


def tree_files(source):
    """The files git knows, untracked ones not ignored included; outside a git
    checkout, every file but those of build/."""
    listed = subprocess.run(["git", "-C", str(source), "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True)
    if listed.returncode == 0:
        return [name for name in listed.stdout.decode().split("\0") if name]
    return [str(path.relative_to(source)) for path in source.rglob("*")
            if path.is_file() and path.relative_to(source).parts[0] not in ("build", ".git")]


def copy_tree(source, target):
    for name in tree_files(source):
        path = source / name
        if not path.is_file():
            continue  # deleted in the working copy
        (target / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(path, target / name)


def build_preset(tree, jobs, log, preset, settings, targets):
    env = dict(os.environ)
    env.pop("SOURCE_DATE_EPOCH", None)
    for command in (["cmake", "--preset", preset, *settings],
                    ["cmake", "--build", "build/" + preset, "-j", str(jobs), "--target",
                     *targets]):
        with open(log, "ab") as out:
            if subprocess.run(command, cwd=tree, env=env, stdout=out, stderr=subprocess.STDOUT,
                              stdin=subprocess.DEVNULL).returncode != 0:
                return False
    return True


def build(tree, jobs, log):
    """Both presets, side by side (they share nothing); a log of each."""
    logs = [Path("%s.%s" % (log, preset)) for preset, _, _, _ in BUILDS]
    with ThreadPoolExecutor(len(BUILDS)) as pool:
        done = list(pool.map(lambda item: build_preset(tree, jobs, item[1], *item[0][:3]),
                             zip(BUILDS, logs)))
    with open(log, "ab") as out:
        for part in logs:
            out.write(part.read_bytes())
    return all(done)


def digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", help="folder for the copies (default: a new temporary one)")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--win32", help="the first build's 32-bit folder (with --win64)")
    parser.add_argument("--win64", help="the first build's 64-bit folder (with --win32)")
    args = parser.parse_args()
    if (args.win32 is None) != (args.win64 is None):
        parser.error("--win32 and --win64 go together")
    source = Path(args.source).resolve()
    if args.work:
        Path(args.work).mkdir(parents=True, exist_ok=True)
    work = Path(tempfile.mkdtemp(prefix="repro-", dir=args.work))
    try:
        if args.win32:
            firsts = {"win32": Path(args.win32).resolve(), "win64": Path(args.win64).resolve()}
            missing = [str(firsts[preset] / name) for preset, _, _, files in BUILDS
                       for name in files if not (firsts[preset] / name).is_file()]
            if missing:
                print("FAIL: no first build: %s missing (make win32 win64 builds them)" %
                      ", ".join(missing))
                return 2
            trees = [work / "second" / "copy of the tree"]
        else:
            trees = [work / "a", work / "second" / "copy of the tree"]
        for number, tree in enumerate(trees, 1):
            tree.mkdir(parents=True)
            copy_tree(source, tree)
            log = work / ("build%d.log" % number)
            if not build(tree, args.jobs, log):
                sys.stdout.write(log.read_text(errors="replace")[-4000:])
                print("FAIL: build %d in %s did not finish (log above)" % (number, tree))
                return 2
        if not args.win32:
            firsts = {preset: trees[0] / "build" / preset for preset, _, _, _ in BUILDS}
        differing = 0
        for preset, _, _, files in BUILDS:
            for name in files:
                first, second = firsts[preset] / name, trees[-1] / "build" / preset / name
                same = first.read_bytes() == second.read_bytes()
                print("%s %s/%s: %s%s" % ("ok" if same else "FAIL", preset, name, digest(first),
                                          "" if same else " against " + digest(second)))
                differing += not same
        print("first build in %s, second in %s" % (
            " and ".join(str(firsts[preset]) for preset, _, _, _ in BUILDS), trees[-1]))
        return 1 if differing else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
