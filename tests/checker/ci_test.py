#!/usr/bin/env python3
"""The CI examples of docs/checking.md, run here as far as this machine can: the GitHub
Actions workflow is parsed, its upload step reads the file its check step
writes, and its run: commands, like the plain shell script, run against a
repository of fixture bundles, clean and not.

  ci_test.py --check LAUNCHER_CHECK --docs docs/checking.md --ini-dir D --work W
"""
import argparse
import json
import re
import shutil
import subprocess
import sys
from pathlib import Path

import yaml

from pe_images import program_headers


def section(readme, title):
    """The text of the document's section of this title, up to the next heading."""
    match = re.search(rf"^#+ {re.escape(title)}\n(.*?)(?=^##+ |\Z)", readme, re.M | re.S)
    if match is None:
        sys.exit(f"FAIL docs: no section {title!r}")
    return match[1]


def block(text, language):
    match = re.search(rf"^```{language}\n(.*?)^```", text, re.M | re.S)
    if match is None:
        sys.exit(f"FAIL docs: no {language} block in the section")
    return match[1]


def repository(work, name, fixtures):
    repo = work / name
    if repo.exists():
        shutil.rmtree(repo)
    (repo / "tools").mkdir(parents=True)
    shutil.copy(ARGS.check, repo / "tools" / "launcher-check")
    for fixture in fixtures:
        folder = repo / "bundles" / fixture
        folder.mkdir(parents=True)
        shutil.copy(Path(ARGS.ini_dir) / f"{fixture}.ini", folder / "Launcher.ini")
        for patch in ("a.exe", "a32.exe", "a64.exe", "Launcher.exe"):
            (folder / patch).write_bytes(program_headers())
    return repo


def run(repo, command, shell="bash"):
    # GitHub runs a step's run: with bash -e.
    args = [shell, "-e", "-c", command] if shell == "bash" else [shell, "-c", command]
    return subprocess.run(args, cwd=repo, capture_output=True, text=True, timeout=120)


def main():
    work = Path(ARGS.work)
    work.mkdir(parents=True, exist_ok=True)
    text = section(Path(ARGS.docs).read_text(encoding="utf-8"), "In CI")
    workflow = yaml.safe_load(block(text, "yaml"))
    script = block(text, "sh")
    failures = []

    steps = workflow["jobs"]["launcher-check"]["steps"]
    runs = [step["run"] for step in steps if "run" in step]
    upload = [step for step in steps if step.get("uses", "").startswith(
        "github/codeql-action/upload-sarif@")]
    if len(upload) != 1 or upload[0].get("if") != "always()":
        failures.append("workflow: no upload-sarif step that runs always")
    if workflow["jobs"]["launcher-check"]["permissions"].get("security-events") != "write":
        failures.append("workflow: uploading SARIF needs security-events: write")
    sarif_file = upload[0]["with"]["sarif_file"] if upload else "?"

    # (repository, its fixtures, the exit status of each run: step, of the script)
    cases = [("clean", ["one_patch", "utf16", "quotes_kept"], [0, 0], 0),
             ("warnings", ["clean", "temp_unquoted"], [0, 0], 1),
             ("errors", ["clean", "hash_line", "temp_unquoted"], [0, 1], 1)]
    for name, fixtures, statuses, script_status in cases:
        repo = repository(work, name, fixtures)
        for command, wanted in zip(runs, statuses):
            done = run(repo, command)
            if done.returncode != wanted:
                failures.append(f"{name}: `{command}`: exit status {done.returncode}, expected "
                                f"{wanted}: {done.stderr.strip()}")
            lines = done.stdout.splitlines()
            if "--format github" in command and (
                    any(not line.startswith("::") for line in lines) or
                    any("file=bundles/" not in line for line in lines)):
                failures.append(f"{name}: `{command}`: not workflow commands on bundles/: {lines[:2]}")
        sarif = repo / sarif_file
        if not sarif.is_file():
            failures.append(f"{name}: no {sarif_file} for the upload step")
        else:
            log = json.loads(sarif.read_text(encoding="utf-8"))
            uris = {r["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]
                    for r in log["runs"][0]["results"]}
            if log["version"] != "2.1.0" or any(not u.startswith("bundles/") for u in uris):
                failures.append(f"{name}: {sarif_file}: {log['version']}, {sorted(uris)}")
        done = run(repo, script, shell="sh")
        if done.returncode != script_status:
            failures.append(f"{name}: the shell script: exit status {done.returncode}, expected "
                            f"{script_status}")

    for failure in failures:
        print("FAIL " + failure)
    print(f"the documented workflow ({len(runs)} run: steps) and shell script on "
          f"{len(cases)} repositories" + ("" if failures else ": ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for name in ("--check", "--docs", "--ini-dir", "--work"):
        parser.add_argument(name, required=True)
    ARGS = parser.parse_args()
    sys.exit(main())
