#!/usr/bin/env python3
"""The repository's pre-commit hook, run by Debian's pre-commit on a sample
repository made here.

  pre_commit_test.py --check launcher-check --hooks REPOSITORY --docs checking.md --work DIR

pre-commit try-repo takes the hook from REPOSITORY (its committed
.pre-commit-hooks.yaml, and what is changed on top); language: system, so
nothing is downloaded.  Each row changes the sample repository's files, runs
the hook on what is staged and compares the hook's result and the files it
was handed.  Then the local hook the docs give a bundle repository (block
"pre-commit-config") runs with pre-commit run on the same repository, its
launcher-check in tools/.  Exit status 0 when every row agrees, 77 (skipped) where
REPOSITORY is no git repository.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True

from pe_images import program_headers

INI_DIR = Path(__file__).resolve().parent / "ini"


def git(repository, *arguments):
    subprocess.run(["git", "-C", str(repository), *arguments], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def bundle(repository, folder, ini):
    path = repository / folder
    path.mkdir(parents=True, exist_ok=True)
    shutil.copy(INI_DIR / f"{ini}.ini", path / "Launcher.ini")
    for name in ("Launcher.exe", "a.exe"):
        (path / name).write_bytes(program_headers(0x14C))


def append(path, data):
    path.write_bytes(path.read_bytes() + data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True)
    parser.add_argument("--hooks", required=True)
    parser.add_argument("--docs", required=True)
    parser.add_argument("--work", required=True)
    options = parser.parse_args()
    if not (Path(options.hooks) / ".git").exists():
        print("skipped: the hooks' folder is no git repository, which try-repo needs")
        return 77
    work = Path(options.work)
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    environment = dict(os.environ)
    environment["PATH"] = str(Path(options.check).resolve().parent) + os.pathsep + environment["PATH"]
    environment["PRE_COMMIT_HOME"] = str(work / "cache")
    environment["HOME"] = str(work)
    environment["GIT_CONFIG_NOSYSTEM"] = "1"
    sample = work / "sample"
    sample.mkdir()
    git(sample, "init", "-q")
    git(sample, "config", "user.email", "ci@example.org")
    git(sample, "config", "user.name", "CI")
    bundle(sample, "bundles/clean", "one_patch")
    (sample / "notes.txt").write_text("notes\n")
    git(sample, "add", "-A")
    git(sample, "commit", "-qm", "bundles")

    # (name, what the row changes, the hook's exit status, texts its output holds)
    rows = [
        ("a broken bundle staged", lambda: bundle(sample, "bundles/broken", "quotes_broken"), 1,
         ["bundles/broken/Launcher.ini:6: error: ", "[quotes-stripped]", "Failed"]),
        ("a file that is no Launcher.ini", lambda: (sample / "notes.txt").write_text("more\n"), 0,
         ["(no files to check)Skipped"]),
        ("a clean bundle staged",
         lambda: append(sample / "bundles/clean/Launcher.ini", b"; checked\n"), 0, ["Passed"]),
        ("the configuration file above the bundle holds",
         lambda: (append(sample / "bundles/broken/Launcher.ini", b"; again\n"),
                  (sample / ".launcher-check.toml").write_text(
                      '[severity]\nquotes-stripped = "warning"\n')), 0, ["Passed"]),
    ]
    failures = 0
    for name, change, status, texts in rows:
        change()
        git(sample, "add", "-A")
        ran = subprocess.run(["pre-commit", "try-repo", str(Path(options.hooks).resolve()),
                              "launcher-check"],
                             cwd=sample, env=environment, stdin=subprocess.DEVNULL,
                             capture_output=True, text=True, timeout=120)
        shown = re.sub(r"\.{3,}", "", ran.stdout)  # the dots that pad each hook's line
        missing = [text for text in texts if text not in shown]
        if ran.returncode != status or missing:
            failures += 1
            print(f"FAIL {name}: exit status {ran.returncode}, wanted {status}; missing {missing}")
            print("  " + (ran.stdout + ran.stderr).replace("\n", "\n  "))
        else:
            print(f"ok   {name}")
        git(sample, "commit", "-qm", name, "--no-verify", "--allow-empty")

    # The docs' local hook: tools/launcher-check of the bundle repository.
    docs = Path(options.docs).read_text(encoding="utf-8")
    config = re.search(r"^<!-- example: pre-commit-config -->\n```yaml\n(.*?)^```", docs,
                       re.M | re.S)
    if config is None:
        print("FAIL docs: no block pre-commit-config")
        return 1
    (sample / ".pre-commit-config.yaml").write_text(config[1])
    (sample / "tools").mkdir()
    shutil.copy(options.check, sample / "tools" / "launcher-check")
    (sample / ".launcher-check.toml").unlink()
    append(sample / "bundles/broken/Launcher.ini", b"; once more\n")
    git(sample, "add", "-A")
    ran = subprocess.run(["pre-commit", "run"], cwd=sample, env=environment,
                         stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
    if ran.returncode != 1 or "[quotes-stripped]" not in ran.stdout:
        failures += 1
        print(f"FAIL the docs' local hook: exit status {ran.returncode}, wanted 1")
        print("  " + (ran.stdout + ran.stderr).replace("\n", "\n  "))
    else:
        print("ok   the docs' local hook")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
