#!/usr/bin/env python3
"""launcher-check's machine formats on every fixture bundle: the SARIF log
validates against the SARIF 2.1.0 schema, names every finding id as a rule,
and puts each finding at the file and line the JSON document gives; the
GitHub workflow commands carry the same, escaped.

  formats_test.py --check LAUNCHER_CHECK --ini-dir D --work W
"""
import argparse
import json
import re
import shutil
import subprocess
import sys
import urllib.parse
from pathlib import Path

from pe_images import program_headers


def schema_file():
    root = subprocess.run(["npm", "root", "-g"], capture_output=True, text=True).stdout.strip()
    path = Path(root) / "@microsoft" / "sarif-multitool-linux" / "sarif-2.1.0.json"
    return path if path.is_file() else None


def lay_out(work):
    """One folder per fixture below work/repo, in folders whose names need
    escaping in a URI and in a workflow command's properties."""
    repo = work / "repo"
    if repo.exists():
        shutil.rmtree(repo)
    patches = {"a.exe": program_headers(0x14C), "b.exe": program_headers(0x14C), "a32.exe": program_headers(0x14C),
               "a64.exe": program_headers(0x8664), "x86/a.exe": program_headers(0x14C), "a.msp": b"not a program\n"}
    for ini in sorted(Path(ARGS.ini_dir).glob("*.ini")):
        folder = repo / "bundles" / f"Bündel {ini.stem}"
        folder.mkdir(parents=True)
        (folder / "Launcher.ini").write_bytes(ini.read_bytes())
        for name, data in patches.items():
            (folder / name).parent.mkdir(parents=True, exist_ok=True)
            (folder / name).write_bytes(data)
    odd = repo / "bundles" / "odd, name: 100%"
    odd.mkdir(parents=True)
    (odd / "Launcher.ini").write_bytes(
        b"[Main]\r\nPatchBranding=P\r\nBranding=B\r\n[Run]\r\n50%,x:y.exe=/q\r\n")
    return repo


def run(repo, *args):
    done = subprocess.run([ARGS.check, *args], cwd=repo, capture_output=True, timeout=120)
    if done.returncode not in (0, 1):
        sys.exit(f"FAIL launcher-check {' '.join(args)}: status {done.returncode}: "
                 f"{done.stderr.decode(errors='replace')}")
    return done.stdout.decode("utf-8")


def expected(doc):
    """(file, line, id, level, message) of every finding of the JSON document."""
    found = set()
    for bundle in doc["bundles"]:
        for f in bundle["findings"]:
            message = f["message"]
            if f["windows"] != "both":
                message = f"{f['windows']}-bit Windows: " + message
            file = bundle["folder"] + "/Launcher.ini"
            found.add((file, f["line"] or 0, f["id"], f["severity"], message))
    return found


def unescape(text):
    return re.sub(r"%(25|0D|0A|3A|2C)",
                  lambda m: {"25": "%", "0D": "\r", "0A": "\n", "3A": ":", "2C": ","}[m[1]], text)


def main():
    work = Path(ARGS.work)
    work.mkdir(parents=True, exist_ok=True)
    repo = lay_out(work)
    failures = []
    doc = json.loads(run(repo, "--json", "--recursive", "bundles"))
    wanted = expected(doc)
    ids = {finding[2] for finding in wanted}

    # SARIF: valid, one run, every id a rule, each result where JSON says.
    schema_path = schema_file()
    if schema_path is None:
        failures.append("the SARIF schema is missing: run scripts/install-deps.sh")
    sarif = json.loads(run(repo, "--format", "sarif", "--recursive", "bundles"))
    if schema_path is not None:
        import jsonschema
        schema = json.loads(schema_path.read_text(encoding="utf-8"))
        validator = jsonschema.Draft202012Validator(schema)
        errors = sorted(validator.iter_errors(sarif), key=lambda e: list(e.path))
        for error in errors[:5]:
            failures.append(f"SARIF: {'/'.join(map(str, error.path))}: {error.message}")
        # Each fixture on its own as well: a log of one bundle is valid too.
        for folder in sorted((repo / "bundles").iterdir()):
            one = json.loads(run(repo, "--format", "sarif", str(folder.relative_to(repo))))
            for error in list(validator.iter_errors(one))[:1]:
                failures.append(f"SARIF of {folder.name}: {error.message}")
    if len(sarif["runs"]) != 1:
        failures.append(f"SARIF: {len(sarif['runs'])} runs")
    run0 = sarif["runs"][0]
    rules = [rule["id"] for rule in run0["tool"]["driver"]["rules"]]
    if len(set(rules)) != len(rules):
        failures.append("SARIF: a rule twice")
    for missing in sorted(ids - set(rules)):
        failures.append(f"SARIF: no rule {missing}")
    base = run0["originalUriBaseIds"]["SRCROOT"]["uri"]
    if base != repo.resolve().as_uri() + "/":
        failures.append(f"SARIF: base {base}, expected {repo.resolve().as_uri()}/")
    got = set()
    for result in run0["results"]:
        location = result["locations"][0]["physicalLocation"]
        if location["artifactLocation"].get("uriBaseId") != "SRCROOT":
            failures.append(f"SARIF: {location} not relative to the base")
        if rules[result["ruleIndex"]] != result["ruleId"]:
            failures.append(f"SARIF: ruleIndex of {result['ruleId']}")
        file = urllib.parse.unquote(location["artifactLocation"]["uri"])
        if not (repo / file).is_file():
            failures.append(f"SARIF: {file} is no file")
        got.add((file, location.get("region", {}).get("startLine", 0), result["ruleId"],
                 result["level"], result["message"]["text"]))
    # A finding without a line is shown on the bundle's Launcher.ini, without a region.
    if got != wanted:
        failures.append(f"SARIF: results differ from JSON: {sorted(got ^ wanted)[:4]}")

    # GitHub: one command per finding, the same file, line, id and text.
    lines = run(repo, "--format", "github", "--recursive", "bundles").splitlines()
    got = set()
    pattern = re.compile(r"::(error|warning) ([^:]*)::(.*)")
    for line in lines:
        match = pattern.fullmatch(line)
        if match is None:
            failures.append(f"github: not a workflow command: {line}")
            continue
        props = dict(p.split("=", 1) for p in match[2].split(","))
        got.add((unescape(props["file"]), int(props.get("line", 0)), unescape(props["title"]),
                 match[1], unescape(match[3])))
    if len(lines) != len(wanted) or got != wanted:
        failures.append(f"github: commands differ from JSON: {sorted(got ^ wanted)[:4]}")
    if not any("100%25" in line and "%2C name%3A " in line for line in lines):
        failures.append("github: the odd folder's name not escaped in file=")

    for failure in failures:
        print("FAIL " + failure)
    print(f"{len(wanted)} findings of {len(doc['bundles'])} bundles in SARIF and GitHub form"
          + ("" if failures else ": ok"))
    return 1 if failures else 0


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True)
    parser.add_argument("--ini-dir", required=True)
    parser.add_argument("--work", required=True)
    ARGS = parser.parse_args()
    sys.exit(main())
