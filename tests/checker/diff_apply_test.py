#!/usr/bin/env python3
"""launcher-check --diff as a patch: git apply --check and patch -p1 --dry-run
take it, on LF, CRLF and mixed files, and applied it gives the bytes --fix
writes; what only --fix makes (a new encoding) is a line of its own that
names --fix.

  diff_apply_test.py --check launcher-check --work DIR
"""

import argparse
import shutil
import subprocess
import sys
from pathlib import Path

TEMP = "a.exe=/log __TEMP__\\run.log /q"


def ini(end, last=None):
    lines = ["[Main]", "PatchBranding=Update", "Branding=T", "[Run]", TEMP,
             'b.exe="x" /q "y"', "[Apps]"]
    ends = [end] * len(lines)
    if last is not None:
        ends[-1] = last
    return "".join(line + e for line, e in zip(lines, ends)).encode("ascii")


# (name, Launcher.ini's bytes, a line --diff must print besides the diff)
ROWS = [
    ("LF", ini("\n"), None),
    ("CRLF", ini("\r\n"), None),
    ("CRLF, no line end at the end", ini("\r\n", ""), None),
    ("CRLF and LF mixed", ini("\r\n").replace(b"T\r\n", b"T\n"), None),
    ("UTF-8 without a mark", ini("\r\n").replace(b"=Update", "=Größe".encode()),
     b"launcher-check --fix makes it"),
]


def run(command, cwd, stdin=None):
    return subprocess.run(command, cwd=cwd, input=stdin, capture_output=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True)
    parser.add_argument("--work", required=True)
    options = parser.parse_args()
    options.check = str(Path(options.check).resolve())
    work = Path(options.work).resolve()
    if work.exists():
        shutil.rmtree(work)
    failures = []
    for index, (row, data, note) in enumerate(ROWS):
        wrong = []
        tree = work / ("tree%d" % index)
        for name in ("diffed", "fixed"):
            folder = tree / name / "b"
            folder.mkdir(parents=True)
            (folder / "Launcher.ini").write_bytes(data)
            for patch in ("a.exe", "b.exe", "Launcher.exe"):
                (folder / patch).write_bytes(b"MZ")
        diff = run([options.check, "--diff", "b"], tree / "diffed")
        fixed = run([options.check, "--fix", "b"], tree / "fixed")
        if diff.returncode != 1 or b"\n+++ b/b/Launcher.ini\n" not in diff.stdout:
            wrong.append("no diff (exit status %d)" % diff.returncode)
        if note and not any(line.startswith(b"# ") and note in line
                            for line in diff.stdout.splitlines()):
            wrong.append("no line that names --fix")
        patch = tree / "fixes.patch"
        patch.write_bytes(diff.stdout)
        git = run(["git", "apply", "--check", str(patch)], tree / "diffed")
        if git.returncode != 0:
            wrong.append("git apply --check: %s" % git.stderr.decode(errors="replace").strip())
        dry = run(["patch", "-p1", "--dry-run", "-i", str(patch)], tree / "diffed")
        if dry.returncode != 0:
            wrong.append("patch --dry-run: %s" % dry.stdout.decode(errors="replace").strip())
        applied = run(["patch", "-p1", "-s", "-i", str(patch)], tree / "diffed")
        want = (tree / "fixed" / "b" / "Launcher.ini").read_bytes()
        got = (tree / "diffed" / "b" / "Launcher.ini").read_bytes()
        if applied.returncode == 0 and not note and got != want:
            wrong.append("applied, it is not what --fix writes:\n  %r\n  %r" % (got, want))
        if note and b"\r\n" in data and got.count(b"\r\n") != data.count(b"\r\n"):
            wrong.append("applied, the line ends changed")
        if fixed.returncode not in (0, 1):
            wrong.append("--fix: exit status %d" % fixed.returncode)
        if wrong:
            failures.append(row)
            print("FAIL %s: %s\n%s" % (row, "; ".join(wrong), diff.stdout.decode(errors="replace")))
        else:
            print("ok   %s" % row)
    print("%s: %s" % ("FAIL" if failures else "ok", ", ".join(failures) or "every diff applies"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
