#!/usr/bin/env python3
"""The documents' worked examples against real runs of launcher-check.

  readme_examples.py --check launcher-check --docs FILE... --work DIR [--update]

Each example is a fenced block right after a line "<!-- example: NAME -->"
in one of the documents.  The script lays out the bundle the document
describes, runs the tool as it says, and compares its output with the block,
line for line; --update writes the real output into the document instead.
Exit status 0 when every example agrees (or was updated).

  check           the check of the numbered Launcher.ini of example
                  "check-ini", in a folder named "My Bundle"
  preview         the preview of examples/Launcher.ini on the machine of
                  example "preview-machine", and the log's size the document
                  gives in the sentence after the block
  log             launcher.log of the run that section 8 walks through
"""

import argparse
import re
import shutil
import subprocess
import sys
from pathlib import Path

sys.dont_write_bytecode = True

from pe_images import program_headers

ROOT = Path(__file__).resolve().parent.parent.parent


def blocks(text):
    """NAME -> (start, end) of the fenced block's body after its marker."""
    found = {}
    for marker in re.finditer(r"^<!-- example: ([a-z-]+) -->\n```[a-z]*\n", text, re.M):
        end = text.index("\n```\n", marker.end()) + 1
        found[marker.group(1)] = (marker.end(), end)
    return found


def run(command, cwd):
    result = subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=120)
    if result.returncode == 2:
        raise SystemExit(f"{command}: {result.stderr.decode(errors='replace')}")
    return result.returncode, result.stdout.decode()


def check_example(tool, text, found, work):
    start, end = found["check-ini"]
    ini = "".join(re.sub(r"^ *\d+ ?", "", line, count=1) + "\r\n"
                  for line in text[start:end].splitlines())
    bundle = work / "My Bundle"
    bundle.mkdir(parents=True)
    (bundle / "Launcher.ini").write_bytes(ini.encode("ascii"))
    for name, machine in (("Launcher.exe", 0x14C), ("sharedrt.exe", 0x14C),
                          ("mf9upd64.exe", 0x8664), ("mf9upd32.exe", 0x8664)):
        (bundle / name).write_bytes(program_headers(machine))
    status, out = run([tool, "My Bundle"], work)
    return f'$ launcher-check "My Bundle"\n{out}$ echo $?\n{status}\n'


def example_bundle(work):
    bundle = work / "bundle"
    bundle.mkdir(parents=True)
    shutil.copy(ROOT / "examples" / "Launcher.ini", bundle / "Launcher.ini")
    for name in ("Launcher.exe", "mf9upd64.exe", "mf9upd32.exe", "sharedrt.exe"):
        (bundle / name).write_bytes(program_headers(0x14C))
    return bundle


def preview_example(tool, text, found, work):
    start, end = found["preview-machine"]
    example_bundle(work)
    (work / "machine.ini").write_text(text[start:end])
    _, out = run([tool, "preview", "--machine", "machine.ini", "--log", "launcher.log", "bundle"],
                 work)
    log = (work / "launcher.log").read_bytes()
    return out, log


def log_example(tool, work):
    # Section 8: Marrowfen 9 installed under its second uninstall key and
    # not running; mf9upd64.exe ends with 0 and sharedrt.exe with 3010.
    example_bundle(work)
    (work / "machine.ini").write_text(
        "[Machine]\nTemp=C:\\Users\\alex\\AppData\\Local\\Temp\\\n"
        "[Installed]\nMarrowfenViewer9=32\n[ExitCodes]\nsharedrt.exe=3010\n")
    run([tool, "preview", "--machine", "machine.ini", "--log", "launcher.log", "bundle"], work)
    return (work / "launcher.log").read_bytes().decode("latin-1").replace("\r\n", "\n")


# The sentence after the preview's block: its lines and bytes.
LOG_SIZE = re.compile(r"and `launcher.log` holds those (\d+) lines, (\d+) bytes")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True, help="launcher-check")
    parser.add_argument("--docs", nargs="+", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--update", action="store_true")
    options = parser.parse_args()
    tool = str(Path(options.check).resolve())
    docs = [Path(name) for name in options.docs]
    texts = [doc.read_text() for doc in docs]
    # NAME -> (index of its document, start, end)
    found = {}
    for index, text in enumerate(texts):
        for name, (start, end) in blocks(text).items():
            found[name] = (index, start, end)

    def body(name):
        index, start, end = found[name]
        text = texts[index]
        return text, {name: (start, end)}

    work = Path(options.work)
    if work.exists():
        shutil.rmtree(work)

    wanted = {}
    wanted["check"] = check_example(tool, *body("check-ini"), work / "check")
    preview, log = preview_example(tool, *body("preview-machine"), work / "preview")
    wanted["preview"] = preview
    wanted["log"] = log_example(tool, work / "log")

    failures = 0
    for name in sorted(wanted, key=lambda n: found[n][:2], reverse=True):
        index, start, end = found[name]
        text = texts[index]
        if text[start:end] == wanted[name]:
            print(f"ok   {name}")
            continue
        if options.update:
            texts[index] = text[:start] + wanted[name] + text[end:]
            print(f"updated {name}")
            continue
        failures += 1
        print(f"FAIL {name}: the block of {docs[index].name} is not what the tool prints")
        shown, real = text[start:end].splitlines(), wanted[name].splitlines()
        for i in range(max(len(shown), len(real))):
            a = shown[i] if i < len(shown) else "<none>"
            b = real[i] if i < len(real) else "<none>"
            if a != b:
                print(f"  line {i + 1}:\n    docs: {a}\n    tool: {b}")
                break

    index = found["preview"][0]
    text = texts[index]
    size = LOG_SIZE.search(text)
    lines, octets = log.count(b"\r\n"), len(log)
    if size is None:
        failures += 1
        print("FAIL preview: no sentence gives the log's lines and bytes")
    elif (int(size.group(1)), int(size.group(2))) != (lines, octets):
        if options.update:
            texts[index] = text[:size.start(1)] + str(lines) + text[size.end(1):size.start(2)] + \
                str(octets) + text[size.end(2):]
            print("updated the log's size")
        else:
            failures += 1
            print(f"FAIL preview: {docs[index].name} says {size.group(1)} lines, {size.group(2)} "
                  f"bytes; the log has {lines} lines, {octets} bytes")
    if options.update:
        for doc, text in zip(docs, texts):
            doc.write_text(text)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
