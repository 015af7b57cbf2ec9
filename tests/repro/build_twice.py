#!/usr/bin/env python3
"""Two builds of the same sources give the same bytes.

  build_twice.py --source DIR [--work DIR] [--jobs N]

Copies the tree (the files git knows, as they are in the working copy) into
two fresh folders of different names and depths, builds the shipped
executables in each with the Windows presets, one after the other, so that
the two builds also differ in time, and compares the files byte for byte.
Exit status 0 when they are identical, 1 when one differs, 2 when a build
failed.
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# preset, extra cache settings, targets, files compared
BUILDS = [
    ("win32", ["-DLAUNCHER_BUILD_TEST_HELPERS=OFF"], ["Launcher", "LauncherCheck"],
     ["Launcher.exe", "LauncherCheck.exe"]),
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


def build(tree, jobs, log):
    env = dict(os.environ)
    env.pop("SOURCE_DATE_EPOCH", None)
    for preset, settings, targets, _ in BUILDS:
        for command in (["cmake", "--preset", preset, *settings],
                        ["cmake", "--build", "build/" + preset, "-j", str(jobs), "--target",
                         *targets]):
            with open(log, "ab") as out:
                if subprocess.run(command, cwd=tree, env=env, stdout=out, stderr=subprocess.STDOUT,
                                  stdin=subprocess.DEVNULL).returncode != 0:
                    return False
    return True


def digest(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", help="folder for the two copies (default: a new temporary one)")
    parser.add_argument("--jobs", type=int, default=6)
    args = parser.parse_args()
    source = Path(args.source).resolve()
    if args.work:
        Path(args.work).mkdir(parents=True, exist_ok=True)
    work = Path(tempfile.mkdtemp(prefix="repro-", dir=args.work))
    try:
        trees = [work / "a", work / "second" / "copy of the tree"]
        for number, tree in enumerate(trees, 1):
            tree.mkdir(parents=True)
            copy_tree(source, tree)
            log = work / ("build%d.log" % number)
            if not build(tree, args.jobs, log):
                sys.stdout.write(log.read_text(errors="replace")[-4000:])
                print("FAIL: build %d in %s did not finish (log above)" % (number, tree))
                return 2
        differing = 0
        for preset, _, _, files in BUILDS:
            for name in files:
                first, second = (tree / "build" / preset / name for tree in trees)
                same = first.read_bytes() == second.read_bytes()
                print("%s %s/%s: %s%s" % ("ok" if same else "FAIL", preset, name, digest(first),
                                          "" if same else " against " + digest(second)))
                differing += not same
        return 1 if differing else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
