#!/usr/bin/env python3
"""launcher-check's machine formats on every fixture bundle: the SARIF log
validates against the SARIF 2.1.0 schema, names every finding id as a rule,
and puts each finding at the file and line the JSON document gives; the
GitHub workflow commands carry the same, escaped; GitLab's code-quality
report has its documented fields and JUnit XML reads with junitparser; and a
bundle made to write commands into a CI log writes none in any format.

  formats_test.py --check LAUNCHER_CHECK --ini-dir D --work W
"""
import argparse
import json
import os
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
        if line.startswith("::notice title=launcher-check::"):
            continue
        match = pattern.fullmatch(line)
        if match is None:
            failures.append(f"github: not a workflow command: {line}")
            continue
        props = dict(p.split("=", 1) for p in match[2].split(","))
        got.add((unescape(props["file"]), int(props.get("line", 0)), unescape(props["title"]),
                 match[1], unescape(match[3])))
    totals = [line for line in lines if line.startswith("::notice title=launcher-check::")]
    lines = [line for line in lines if line not in totals]
    if len(totals) != 1 or not totals[0].startswith(
            "::notice title=launcher-check::%d bundle(s) checked: %d error(s), %d warning(s)"
            % (len(doc["bundles"]), doc["errors"], doc["warnings"])):
        failures.append(f"github: no totals notice: {totals}")
        failures.append(f"github: commands differ from JSON: {sorted(got ^ wanted)[:4]}")
    if not any("100%25" in line and "%2C name%3A " in line for line in lines):
        failures.append("github: the odd folder's name not escaped in file=")

    failures += ci_formats(repo, doc, wanted)
    failures += attacks(work)
    for failure in failures:
        print("FAIL " + failure)
    print(f"{len(wanted)} findings of {len(doc['bundles'])} bundles in SARIF and GitHub form"
          + ("" if failures else ": ok"))
    return 1 if failures else 0


def ci_formats(repo, doc, wanted):
    """concise, gitlab and junit on the same bundles as the JSON document."""
    failures = []
    concise = run(repo, "--format", "concise", "--recursive", "bundles").splitlines()
    if not concise[-1].startswith("%d bundle(s) checked: %d error(s), %d warning(s)" % (
            len(doc["bundles"]), doc["errors"], doc["warnings"])) or len(concise) - 1 != len(wanted):
        failures.append(f"concise: {len(concise) - 1} lines for {len(wanted)} findings, "
                        f"totals {concise[-1]!r}")

    # GitLab: the fields its code-quality documentation names, each finding once.
    issues = json.loads(run(repo, "--format", "gitlab", "--recursive", "bundles"))
    got = set()
    for issue in issues:
        for field, kind in (("description", str), ("check_name", str), ("fingerprint", str),
                            ("severity", str)):
            if not isinstance(issue.get(field), kind) or not issue[field]:
                failures.append(f"gitlab: {field} missing in {issue}")
        if issue.get("severity") not in ("info", "minor", "major", "critical", "blocker"):
            failures.append(f"gitlab: severity {issue.get('severity')}")
        begin = issue["location"]["lines"]["begin"]
        if not isinstance(begin, int) or begin < 1 or not (repo / issue["location"]["path"]).is_file():
            failures.append(f"gitlab: location {issue['location']}")
        got.add((issue["location"]["path"], issue["check_name"], issue["description"]))
    if len({issue["fingerprint"] for issue in issues}) != len(issues):
        failures.append("gitlab: a fingerprint twice")
    if got != {(f, i, m) for f, _, i, _, m in wanted} or len(issues) != len(wanted):
        failures.append(f"gitlab: {len(issues)} issues for {len(wanted)} findings")

    # JUnit: a test case for each bundle, a failure for each error.
    try:
        import junitparser
    except ImportError:  # Debian's python3-junitparser, for another interpreter
        sys.path.append("/usr/lib/python3/dist-packages")
        import junitparser
    path = Path(ARGS.work) / "junit.xml"
    path.write_text(run(repo, "--format", "junit", "--recursive", "bundles"), encoding="utf-8")
    xml = junitparser.JUnitXml.fromfile(str(path))
    cases = [case for suite in xml for case in suite]
    if sorted(case.name for case in cases) != sorted(b["folder"] for b in doc["bundles"]):
        failures.append("junit: the test cases are not the bundles")
    failed = sum(1 for case in cases for r in case.result if isinstance(r, junitparser.Failure))
    if failed != doc["errors"]:
        failures.append(f"junit: {failed} failures for {doc['errors']} errors")
    return failures


# A bundle made to write workflow commands and terminal sequences into a CI
# log: the folder's name and the keys' names carry them.
ATTACK_FOLDER = "x\n::error file=README.md,line=1::pwned\n::stop-commands::deadbeef"
ATTACK_INI = (b"[Main]\r\nPatchBranding=P\x1b]0;title\x07\r\nBranding=B\r\n"
              b"[Run]\r\na\x1b[2J.exe=/q\r\nb\xc2\x9b.exe=/q\xe2\x80\xa8x\r\n")


def attacks(work):
    failures = []
    repo = work / "attack"
    if repo.exists():
        shutil.rmtree(repo)
    folder = repo / "bundles" / ATTACK_FOLDER
    folder.mkdir(parents=True)
    (folder / "Launcher.ini").write_bytes(ATTACK_INI)
    forbidden = re.compile("[\x00-\x08\x0b-\x1f\x7f\x80-\x9f\u2028\u2029]")
    for format in ("text", "concise", "github", "json", "sarif", "gitlab", "junit", "preview",
                   "preview json"):
        summary = work / "summary.md"
        summary.write_text("")
        command = ["--format", format, "--recursive", "bundles"]
        if format.startswith("preview"):
            command = ["preview", *(["--json"] if "json" in format else []),
                       "bundles/" + ATTACK_FOLDER]
        done = subprocess.run([ARGS.check, *command],
                              cwd=repo, capture_output=True, timeout=120,
                              env={**os.environ, "GITHUB_STEP_SUMMARY": str(summary)})
        outputs = [("stdout", done.stdout.decode("utf-8")), ("stderr", done.stderr.decode())]
        if format == "github":
            outputs.append(("job summary", summary.read_text(encoding="utf-8")))
        for name, text in outputs:
            lines = text.split("\n")
            if forbidden.search(text):
                failures.append(f"{format} {name}: a control character: {text[:200]!r}")
            if format in ("text", "concise", "github", "preview"):
                for line in lines:
                    if line.startswith("::") and not re.match(r"::(error|warning|notice) ", line):
                        failures.append(f"{format} {name}: a command of the bundle: {line!r}")
                    if re.match(r"::(error|warning|notice) file=README", line):
                        failures.append(f"{format} {name}: an annotation of the bundle: {line!r}")
        if format in ("json", "sarif", "gitlab", "preview json"):
            doc = json.loads(done.stdout)
            if format == "json" and doc["bundles"][0]["folder"] != "bundles/" + ATTACK_FOLDER:
                failures.append("json: the folder's name not kept")
        if format == "text" and "Bundle bundles/x\\n::error file=README.md" not in outputs[0][1]:
            failures.append("text: the folder's LF not shown as \\n")
        if format == "text" and '"a\\x1B[2J.exe"' not in outputs[0][1]:
            failures.append("text: ESC in a key not shown as \\x1B")
        if format == "preview" and "caption \"P\\x1B]0;title\\x07\"" not in outputs[0][1]:
            failures.append("preview: ESC and BEL in the caption not shown as \\x1B and \\x07")
        if format == "github" and "%0A%3A%3Aerror file=README.md%2Cline=1" not in outputs[0][1]:
            failures.append("github: the LF of file= not escaped as %0A")
    return failures


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True)
    parser.add_argument("--ini-dir", required=True)
    parser.add_argument("--work", required=True)
    ARGS = parser.parse_args()
    sys.exit(main())
