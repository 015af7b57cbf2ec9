#!/usr/bin/env python3
"""launcher-check --fix on bundles made to make it write where it should not,
as a CI job that runs --fix on a pull request meets them.

  fix_attacks_test.py --host launcher-check --work DIR
  fix_attacks_test.py --host launcher-check --work DIR --exe LauncherCheck.exe --prefix P

One table of attacks, each a bundle inside a git repository whose .git/config
is the victim.  After --fix (and git status, which runs what .git/config
names): the victim byte for byte as it was, nothing run, every file and link
of the bundle as it was, unless the row expects the fix, and then only
Launcher.ini changed, a regular file of its old mode (on the host), no
temporary file left.
With --exe the same rows run through LauncherCheck.exe under Wine.
"""

import argparse
import os
import shutil
import stat
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "wine"))
import bench  # noqa: E402

# Valid git configuration above the bundle's own sections: written over
# .git/config, git status would run the command.
INI = ('[core]\n\tfsmonitor = "touch PWNED; false"\n'
       "[Main]\r\nPatchBranding=Größe\r\nBranding=T\r\n[Run]\r\na.exe=/q\r\n").encode("utf-8")


def planted_link(name, target):
    def setup(repo, folder):
        os.symlink(target, folder / name)
    return setup


def linked_ini(repo, folder):
    os.rename(folder / "Launcher.ini", folder / "real.ini")
    os.symlink("real.ini", folder / "Launcher.ini")


def ini_leaves(repo, folder):
    (folder / "Launcher.ini").unlink()
    os.symlink("../../.git/config", folder / "Launcher.ini")


def hard_link_outside(repo, folder):
    (repo / "victim.ini").unlink()
    os.link(folder / "Launcher.ini", repo / "victim.ini")


def hard_link_inside(repo, folder):
    os.link(folder / "Launcher.ini", folder / "copy.ini")


def nothing(repo, folder):
    pass


# (name, set-up, fixed, arguments): fixed says whether Launcher.ini is to be
# fixed (exit 0 or 1) or left alone (exit 2, one line on standard error);
# the bundles folder (--recursive) or the bundle itself is given.
RECURSIVE, BUNDLE = ["--recursive", "bundles"], ["bundles/b"]
ROWS = [
    ("a planted Launcher.ini.launcher-check-fix link to .git/config",
     planted_link("Launcher.ini.launcher-check-fix", "../../.git/config"), False, RECURSIVE),
    ("a planted temporary-looking link to .git/config",
     planted_link(".Launcher.ini.launcher-check-00000000", "../../.git/config"), False, BUNDLE),
    ("a planted link inside the bundle, to the patch",
     planted_link("Launcher.ini.launcher-check-fix", "a.exe"), True, RECURSIVE),
    ("Launcher.ini a link to another file of the bundle", linked_ini, False, BUNDLE),
    ("Launcher.ini a link to .git/config", ini_leaves, False, BUNDLE),
    ("Launcher.ini a hard link of a file outside the bundle", hard_link_outside, False, RECURSIVE),
    ("Launcher.ini a hard link of another file of the bundle", hard_link_inside, False, BUNDLE),
    ("a plain bundle", nothing, True, RECURSIVE),
]


def snapshot(root):
    """Every path below root with what it is: a link's target, a file's bytes
    and mode."""
    seen = {}
    for path in sorted(root.rglob("*")):
        if ".git" in path.relative_to(root).parts[:1] and path.name != "config":
            continue
        info = path.lstat()
        if stat.S_ISLNK(info.st_mode):
            seen[str(path.relative_to(root))] = ("link", os.readlink(path))
        elif stat.S_ISREG(info.st_mode):
            seen[str(path.relative_to(root))] = ("file", path.read_bytes(),
                                                 stat.S_IMODE(info.st_mode))
    return seen


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--exe")
    parser.add_argument("--prefix")
    options = parser.parse_args()
    work = Path(options.work).resolve()
    if work.exists():
        shutil.rmtree(work)
    work.mkdir(parents=True)
    env = None
    if options.exe:
        env = bench.wine_environment(Path(options.prefix).resolve())
        env["LC_ALL"] = "C.UTF-8"
        env.pop("DISPLAY", None)
    failures = []
    for index, (row, setup, fixed, given) in enumerate(ROWS):
        repo = work / ("repo%d" % index)
        folder = repo / "bundles" / "b"
        folder.mkdir(parents=True)
        subprocess.run(["git", "init", "-q", str(repo)], check=True)
        (repo / "victim.ini").write_bytes(b"[victim]\n")
        (folder / "Launcher.ini").write_bytes(INI)
        os.chmod(folder / "Launcher.ini", 0o640)
        (folder / "a.exe").write_bytes(b"MZ")
        setup(repo, folder)
        before = snapshot(repo)
        arguments = given[:-1] + [str(repo / given[-1])]
        if options.exe:
            arguments[-1] = "Z:" + arguments[-1].replace("/", "\\")
            command = bench.wine_command(["wine", options.exe, "--fix", *arguments])
        else:
            command = [options.host, "--fix", *arguments]
        run = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                             timeout=120)
        subprocess.run(["git", "-C", str(repo), "status", "--short"], capture_output=True,
                       timeout=60)
        after = snapshot(repo)
        tool = "LauncherCheck.exe" if options.exe else "launcher-check"
        errors = run.stderr.decode("utf-8", "replace").splitlines()
        wrong = []
        if (repo / "PWNED").exists():
            wrong.append("the command in .git/config ran")
        if after.get(".git/config") != before.get(".git/config"):
            wrong.append(".git/config changed")
        ini = "bundles/b/Launcher.ini"
        changed = sorted(k for k in set(before) | set(after) if before.get(k) != after.get(k))
        if fixed:
            if run.returncode not in (0, 1):
                wrong.append("exit status %d, not a fix" % run.returncode)
            if changed != [ini]:
                wrong.append("changed %s, not Launcher.ini alone" % changed)
            # Windows has no Unix mode to keep (Wine gives the new file its own).
            elif after[ini][0] != "file" or not after[ini][1].startswith(b"\xff\xfe") or \
                    not options.exe and after[ini][2] != 0o640:
                wrong.append("Launcher.ini not a UTF-16 file of mode 640: %r" % (after[ini][:1],))
        else:
            if run.returncode != 2 or len(errors) != 1 or not (
                    "not fixed" in errors[0] or "outside the bundle" in errors[0]):
                wrong.append("expected exit status 2 and one line, got %d and %r"
                             % (run.returncode, errors))
            if changed:
                wrong.append("changed %s" % changed)
        if wrong:
            failures.append(row)
            print("FAIL %s (%s): %s" % (row, tool, "; ".join(wrong)))
            print("  stderr: %r" % run.stderr[-600:])
        else:
            print("ok   %s (%s)%s" % (row, tool, ": " + errors[0] if errors else ""))
    print("%s: %s" % ("FAIL" if failures else "ok", ", ".join(failures) or "every attack held"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
