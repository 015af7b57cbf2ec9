#!/usr/bin/env python3
"""The differential test: random bundles and machines, each run by the real
Launcher.exe under Wine and by `launcher-check preview` on the same bundle,
compared as the twins of the scenarios compare them (launcher.log byte for
byte, the boxes, the patches started with their parameters and working
folder, the calls into Util.dll, the exit code).

  differential.py run    --prefix DIR --launcher EXE --helpers DIR --preview EXE
                         [--seed S] [--cases N] [--first I] [--out DIR]
  differential.py many   --work DIR --launcher EXE --helpers DIR --preview EXE
                         [--arch 64,32] [--jobs J] [--seed S] [--cases N]
  differential.py replay --prefix DIR --launcher EXE --helpers DIR --preview EXE CASE.json
  differential.py show   [--seed S] [--arch 64|32] CASE_NUMBER
  differential.py vocabulary --docs DIR

Each case comes from its seed, its architecture and its number alone, so
that any case can be shown or run again by itself.  Every disagreement is
cut down to a smallest case that still disagrees in the same way (one line,
file, key or machine item left out at a time, as long as the same parts of
the run still differ) and written out as a folder: the bundle as the
launcher saw it, the machine description the preview was given, the case
itself as JSON for `replay`, and what differed.

`run` uses one prefix made by wine_suite.py setup (as ctest does); `many`
makes prefixes of its own under --work, --jobs of them side by side, and
prints the disagreements by class.  Exit status 0 when every case agreed,
1 when one did not, 2 when the bench could not do its part.

Only the Python standard library is used.
"""

import argparse
import json
import random
import re
import shutil
import subprocess
import sys
import time
from collections import Counter
from dataclasses import asdict, dataclass, field, replace
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "preview"))

import bench as bench_module  # noqa: E402
import preview_twin  # noqa: E402
from bench import BUNDLE_WINDOWS_DIR, Setup, Window  # noqa: E402
from scenarios import Expect  # noqa: E402
from wine_suite import prefix_lock  # noqa: E402

# --- The vocabulary --------------------------------------------------------------
#
# What the cases are made of, in step with the bundle guide
# (docs/bundle-guide.md, docs/deploying.md): its sections and keys, its
# product markers and their windows, its uninstall keys and registry views,
# its exit codes, its switches.  A new word of the guide belongs here;
# `vocabulary` checks the guide's tables against it.

MAIN_KEYS = ["PatchBranding", "Branding", "BundleId", "BundleVersion"]
RUN_SECTIONS = ["Run64", "Run32", "Run"]
CAPTIONS = ["Marrowfen 9 Update", "Bench Caption", "Caption \u00e9t\u00e9", "%s caption", ""]
FAMILIES = ["Marrowfen", "Tessaline Suite", "Glyphmill", "Fam\u00edlia", ""]
BUNDLE_IDS = ["Marrowfen9-2026-12", "Bundle.1", "a\\b", ""]
BUNDLE_VERSIONS = ["9.0.4", "1", "1.2.3.4", "1.2.3.4.5", "9.0-beta", ""]
# Patch keys: the file names of the bundle's patches ("# e.exe" is a key too).
PATCH_KEYS = ["a.exe", "b.exe", "mf9upd64.exe", "MF9UPD32.EXE", "sharedrt.exe", "ts17.exe",
              "pdf5.exe", "# e.exe", "\u00e9dit.exe", "\u0416\u0423\u041a.exe", "\u0394\u03b5.exe"]
# Lines of a run section that name no patch: an empty key name, alone or
# before a comment.
NAMELESS_LINES = ["=x", "= ; note", "=/exit:0"]
# Application names: the three product markers, "quadrel" for the view, names
# with two markers, unmarked names and the empty name.
APP_NAMES = ["Marrowfen 9", "Marrowfen Desktop 12", "Marrowfen Quadrel Edition", "Tessaline 17",
             "TESSALINE 17", "Tessaline PDF Edition", "Glyphmill PDF Enterprise", "PDF Writer 5",
             "Shared Runtime 3", "", "Tessaline \u00c9dition \u0416 17"]
UNINSTALL_KEYS = ["MarrowfenSuite9", "MarrowfenViewer9", "TessalineCore17", "GlyphmillPdf73",
                  "PdfWriter5", "SharedRuntime3", "\u00c9diteur7"]
# Lines of an application section besides a bare key name.
KEY_LINE_FORMS = ["{key}", "{key}=1", "{key}=x=y", "=1", "; {key}", "# {key}", "{lower}",
                  "  {key}  "]
# Open top-level windows: the markers' windows, in other cases of their
# letters, and windows of nobody's concern.
WINDOWS = [("class", "FENWARD$MAIN"), ("class", "fenward$main"),
           ("class", "Tessaline17_MainWnd_Class"), ("class", "TESSALINE17_MAINWND_CLASS"),
           ("title", "Glyphmill Enterprise 7.3"), ("title", "glyphmill enterprise 7.3"),
           ("class", "Notepad"), ("title", "Any title at all")]
# Image names of processes that run, and those that [Processes] lists
# (the launcher's own image among them).
RUNNING_IMAGES = ["marrowfen.exe", "mfhelper.exe", "tessaline.exe", "glyph.exe"]
LISTED_IMAGES = RUNNING_IMAGES + ["MARROWFEN.EXE", "Launcher.exe", "none.exe"]
# Exit codes of the patches: the table of the guide and some beyond it.
TABLE_CODES = [0, 3010, 3011, 1602, 1604, 1642]
OTHER_CODES = [1603, 1641, 1618, 2, 4294967295]
# Pieces of parameters: __TEMP__ with and without quotes, quotes at both
# ends that the reader drops, the small-letter spelling that stays.
PARAMETER_PIECES = ["/quiet", "/norestart", '/log "__TEMP__\\p.log"', "__TEMP__",
                    '"__TEMP__\\q1.log" /quiet "ARG=1"', "__temp__\\x", "'single'", "ARG=\u00e4",
                    "/x:__TEMP____TEMP__"]
# Launcher.ini encodings: ANSI, UTF-16 LE with a byte-order mark, UTF-8 with
# and without one.
ENCODINGS = ["ansi", "ansi", "utf-16", "utf-16", "utf-8", "utf-8-sig"]
# The launcher's command lines: plain and quiet runs, /closeapps=fail, a bad
# switch, /log (FILE chosen in _log_file).
SWITCHES = [[], [], [], ["/quiet"], ["/quiet"], ["/quiet", "/closeapps=fail"], ["/silent"],
            ["-Quiet", "/norestart"], ["/closeapps=fail"], ["/quiet", "/passive"],
            ["/quiet", "/log", "FILE"], ["/log", "FILE"], ["/quiet", "/closeapps=fail", "/log"],
            ["/?"], ["/quiet", "/?"], ["/S"], ["/qn", "/norestart"], ["/q"],
            ["/VERYSILENT", "/SUPPRESSMSGBOXES"], ["/SUPPRESSMSGBOXES"]]
# Switches of the guide that no case uses, with the reason.
NOT_GENERATED = {
    "/closeapps=wait": "the preview has no clock: a quiet run that waits for an application "
                       "to close is the host tests' (as preview_twin.EXCLUDED says of quiet_wait)",
}
# The folder the launcher starts in, and the files /log may name.
CURRENT_FOLDERS = ["C:\\Patch Bundle", "C:\\", "TEMP", "C:\\windows"]
LOG_FILES = [("TEMP\\quiet run.log", "TEMP\\quiet run.log"),
             ("C:\\Windows\\Temp\\PatchBundle.log", "C:\\windows\\temp\\PatchBundle.log"),
             ("rel.log", "CURRENT\\rel.log"),
             ("C:\\No Such Folder\\x.log", "C:\\No Such Folder\\x.log"),
             # No file part at all: no log of any name.
             ("\\", None)]
UTIL_KINDS = [None, None, None, "full", "full", "noterm", "invalid"]


# --- A case ----------------------------------------------------------------------

@dataclass
class Case:
    """One bundle and one machine.  sections: [header, [lines]], the header
    as written between the brackets; files: the patch files that exist;
    windows: [kind, text]; log: [the /log argument, the file as it lies on
    drive C] or None."""
    name: str
    arch: int
    sections: list = field(default_factory=list)
    encoding: str = "ansi"
    files: list = field(default_factory=list)
    util: str = None
    util_answers: dict = field(default_factory=dict)
    registry: list = field(default_factory=list)
    windows: list = field(default_factory=list)
    processes: list = field(default_factory=list)
    answers: str = ""
    arguments: list = field(default_factory=list)
    log: list = None
    current_folder: str = "C:\\Patch Bundle"

    def ini_text(self):
        text = "".join("[%s]\n" % header + "".join(line + "\n" for line in lines)
                       for header, lines in self.sections)
        if self.encoding == "ansi":
            text = text.encode("cp1252", "replace").decode("cp1252")
        return text

    def setup(self, bench):
        temp = bench.temp_windows_dir
        folder = self.current_folder.replace("TEMP", temp)
        log_file = None
        if self.log is not None:
            log_file = (None if self.log[1] is None else
                        self.log[1].replace("TEMP", temp).replace("CURRENT", folder.rstrip("\\")))
        arguments = [argument.replace("TEMP", temp) for argument in self.arguments]
        return Setup(ini=self.ini_text(), ini_encoding=self.encoding, patches=tuple(self.files),
                     util=self.util, util_answers=dict(self.util_answers),
                     registry=[tuple(item) for item in self.registry],
                     windows=tuple(Window(window_class=text if kind == "class" else None,
                                          title=text if kind == "title" else None)
                                   for kind, text in self.windows),
                     processes=tuple(self.processes), answers=self.answers,
                     arguments=tuple(arguments), log_file=log_file, current_folder=folder)

    # The parts a smaller case may leave out, one at a time.
    def reductions(self):
        for index in range(len(self.sections)):
            yield "section [%s]" % self.sections[index][0], lambda c, i=index: replace(
                c, sections=c.sections[:i] + c.sections[i + 1:])
        for index, (header, lines) in enumerate(self.sections):
            for number in range(len(lines)):
                yield "line %r of [%s]" % (lines[number], header), (
                    lambda c, i=index, n=number: replace(c, sections=[
                        [h, l[:n] + l[n + 1:]] if j == i else [h, l]
                        for j, (h, l) in enumerate(c.sections)]))
        for name in ("files", "registry", "windows", "processes"):
            for index in range(len(getattr(self, name))):
                yield "%s item %d" % (name, index), (
                    lambda c, n=name, i=index: replace(c, **{n: getattr(c, n)[:i] +
                                                             getattr(c, n)[i + 1:]}))
        if self.util is not None:
            yield "Util.dll", lambda c: replace(c, util=None, util_answers={})
        if self.util_answers:
            yield "Util.dll's answers", lambda c: replace(c, util_answers={})
        if self.answers:
            yield "the last answer", lambda c: replace(c, answers=c.answers[:-1])
        if self.arguments:
            yield "the command line", lambda c: replace(c, arguments=[], log=None)
        if self.encoding != "ansi":
            yield "the encoding", lambda c: replace(c, encoding="ansi")
        if self.current_folder != "C:\\Patch Bundle":
            yield "the current folder", lambda c: replace(c, current_folder="C:\\Patch Bundle")


def _pick(rng, items, low, high):
    return [rng.choice(items) for _ in range(rng.randint(low, high))]


def _parameters(rng, code):
    pieces = _pick(rng, PARAMETER_PIECES, 0, 2)
    if code is not None:
        pieces.insert(rng.randint(0, len(pieces)), "/exit:%d" % code)
    value = " ".join(pieces)
    if value and rng.random() < 0.15:
        value = rng.choice(['"%s"', "'%s'", ' %s ']) % value
    return value


def _exit_code(rng):
    roll = rng.random()
    if roll < 0.55:
        return 0
    return rng.choice(TABLE_CODES if roll < 0.85 else OTHER_CODES)


def generate(seed, arch, number):
    """The case of that number: the same seed, architecture and number give
    the same case."""
    rng = random.Random("%d:%d:%d" % (seed, arch, number))
    case = Case(name="s%d-w%d-%d" % (seed, arch, number), arch=arch)
    sections = []
    if rng.random() < 0.85:
        main = []
        for key in MAIN_KEYS:
            if rng.random() < 0.6:
                values = {"PatchBranding": CAPTIONS, "Branding": FAMILIES,
                          "BundleId": BUNDLE_IDS, "BundleVersion": BUNDLE_VERSIONS}[key]
                main.append("%s=%s" % (rng.choice([key, key.upper()]), rng.choice(values)))
        sections.append(["Main", main])
    keys = []
    for section in RUN_SECTIONS:
        if rng.random() < 0.55:
            lines = []
            for key in _pick(rng, PATCH_KEYS, 0, 3):
                keys.append(key)
                roll = rng.random()
                lines.append("%s=%s" % (key, "" if roll < 0.15 else _parameters(
                    rng, None if roll < 0.2 else _exit_code(rng))))
            if rng.random() < 0.1:
                lines.insert(0, "; a comment")
            if rng.random() < 0.08:
                lines.insert(rng.randint(0, len(lines)), rng.choice(NAMELESS_LINES))
            sections.append([rng.choice([section, section.upper(), section.lower()]), lines])
    apps = []
    for key in dict.fromkeys(keys):
        if rng.random() < 0.8:
            app = rng.choice(APP_NAMES)
            apps.append(app)
            shown = key.upper() if rng.random() < 0.1 else key
            sections.append(["Apps", ["%s=%s" % (shown, app)]])
    # One [Apps] section (a second one would be never read): gather them.
    app_lines = [line for header, lines in sections if header == "Apps" for line in lines]
    sections = [s for s in sections if s[0] != "Apps"]
    if app_lines:
        sections.append(["Apps", app_lines])
    for app in dict.fromkeys(apps):
        if app and rng.random() < 0.8:
            lines = []
            for key in _pick(rng, UNINSTALL_KEYS, 1, 3):
                lines.append(rng.choice(KEY_LINE_FORMS).format(key=key, lower=key.lower()))
            sections.append([app.lower() if rng.random() < 0.7 else app, lines])
    if rng.random() < 0.3:
        lines = []
        for app in dict.fromkeys(apps):
            if app and rng.random() < 0.7:
                lines.append("%s=%s" % (app, ";".join(_pick(rng, LISTED_IMAGES, 1, 2))))
        sections.append(["Processes", lines])
    rng.shuffle(sections)
    case.sections = sections
    case.encoding = rng.choice(ENCODINGS)
    # Each patch's file, now and then named in other letter cases than its
    # key (the file system folds case beyond ASCII too).
    case.files = [key.swapcase() if rng.random() < 0.1 else key
                  for key in dict.fromkeys(keys) if rng.random() < 0.85]
    case.util = rng.choice(UTIL_KINDS)
    if case.util is not None:
        case.util_answers = {"isrun": rng.choice([0, 1]), "terminate": rng.choice([0, 1])}
    views = ["32", "64"] if arch == 64 else ["32"]
    case.registry = sorted({(rng.choice([key, key.upper()]), rng.choice(views))
                            for key in _pick(rng, UNINSTALL_KEYS, 0, 3)})
    case.windows = [list(window) for window in dict.fromkeys(
        tuple(w) for w in _pick(rng, WINDOWS, 0, 2))] if rng.random() < 0.4 else []
    case.processes = sorted(set(_pick(rng, RUNNING_IMAGES, 0, 2))) if rng.random() < 0.3 else []
    case.answers = "".join(rng.choice("oc") for _ in range(rng.randint(0, 3)))
    case.arguments = list(rng.choice(SWITCHES))
    case.current_folder = rng.choice(CURRENT_FOLDERS)
    if "FILE" in case.arguments:
        case.log = list(rng.choice(LOG_FILES))
        case.arguments[case.arguments.index("FILE")] = case.log[0]
    return case


# --- Running a case --------------------------------------------------------------

# Disagreements that come from Wine itself, where the guide says so, with the
# reason: (reason, test of the case and its failure texts).  None yet: what
# the guide says Wine's reader does otherwise than Windows' the preview reads
# with --ini-dialect wine, and no case comes near Wine's cut of command lines
# longer than 32,766 characters.
EXCLUDED = []

# The part of the run each of preview_twin's failure texts concerns.
PARTS = [("launcher.log", "launcher.log"), ("message boxes", "boxes"),
         ("patches started", "starts"), ("working folders", "folders"),
         ("Util.dll calls", "util"), ("exit code", "exit code"),
         ("preview did not run", "preview error")]


class Runner:
    """Runs cases on one bench and compares them with the preview."""

    def __init__(self, bench, preview):
        self.bench = bench
        self.preview = preview

    def run(self, case):
        """(failures, the parts that differ, setup, outcome, description)."""
        setup = case.setup(self.bench)
        outcome = self.bench.run(setup)
        # The answers go to the boxes in turn, the OK-only ones included; what
        # the box answerer pressed there changes nothing, and the preview
        # gives such a box no answer of the description.
        outcome.boxes = [box if box.buttons != "OK" else replace(box, pressed="OK")
                         for box in outcome.boxes]
        outcome.starts = _started_as(outcome)
        description = preview_twin.describe(self.bench, setup, outcome)
        failures = preview_twin.check(self.preview, self.bench, setup, outcome, Expect(log=None),
                                      case.name, description)
        failures = [f for f in failures if "machine description of the preview" not in f]
        for reason, test in EXCLUDED:
            if test(case, failures):
                failures = []
        parts = sorted({part for failure in failures for text, part in PARTS
                        if failure.split(" preview: ", 1)[-1].startswith(text)})
        return failures, parts, setup, outcome, description

    def minimise(self, case, parts, budget=150):
        """A smaller case whose run differs in the same parts."""
        tries = 0
        changed = True
        while changed and tries < budget:
            changed = False
            for _, reduce in list(case.reductions()):
                if tries >= budget:
                    break
                smaller = reduce(case)
                tries += 1
                try:
                    _, smaller_parts, _, _, _ = self.run(smaller)
                except bench_module.BenchError:
                    continue
                if smaller_parts == parts:
                    case = smaller
                    changed = True
                    break
        return case


def _started_as(outcome):
    """The patches started, each named as the launcher started it (the path
    of its command line, after the bundle folder) rather than by its file,
    whose name may differ in the case of its letters."""
    commands = {}
    for name, lines in outcome.records.items():
        commands[name] = [bench_module._unescape(line.split("\t")[3]) for line in lines
                          if line.startswith("start\t")]
    starts = []
    for name, parameters in outcome.starts:
        command = commands[name].pop(0) if commands.get(name) else ""
        program = (command[1:].split('"', 1)[0] if command.startswith('"') else
                   command.split(" ", 1)[0])
        folder = BUNDLE_WINDOWS_DIR
        starts.append((program[len(folder):] if program.lower().startswith(folder.lower())
                       else name, parameters))
    return starts


def signature(parts, failures):
    """The class of a disagreement: the parts that differ and, for the log,
    the kind of its first line that differs, in each run."""
    text = " + ".join(parts)
    for failure in failures:
        if "launcher.log differs" in failure:
            removed = [line[1:] for line in failure.splitlines()
                       if line.startswith("-") and not line.startswith("---")]
            added = [line[1:] for line in failure.splitlines()
                     if line.startswith("+") and not line.startswith("+++")]
            def kind(lines):
                if not lines:
                    return "nothing"
                line = lines[0].strip("'\" ").split(": ", 1)[0].split(" : ", 1)[0]
                return line.strip()[:50]
            text += " (real %r, preview %r)" % (kind(removed), kind(added))
        elif "launcher.log: real" in failure:
            real = failure.split("launcher.log: real ", 1)[1].startswith("none")
            text += " (real %s, preview %s)" % (("none", "written") if real else
                                                ("written", "none"))
    return text


def write_case(out, case, bench, failures, description):
    """The case as a folder a person can run: bundle/ as the launcher saw it,
    machine.ini for the preview, case.json for replay, and what differed."""
    folder = Path(out) / case.name
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    shutil.copytree(bench.bundle, folder / "bundle", ignore=shutil.ignore_patterns(
        "*.record", "Util.calls", "Util.errormode", "Util.answers", "Planted.calls"))
    (folder / "machine.ini").write_text(description, encoding="utf-8-sig", newline="")
    (folder / "case.json").write_text(json.dumps(asdict(case), indent=1, ensure_ascii=False),
                                      encoding="utf-8")
    setup = case.setup(bench)
    (folder / "README.txt").write_text(
        "The real Launcher.exe under Wine (%d-bit prefix) and launcher-check preview disagree.\n"
        "Bundle folder: bundle/ (lay it out as %s); machine: machine.ini.\n"
        "Launcher command line: %s\nCurrent folder: %s\n"
        "Preview: launcher-check preview --ini-dialect wine --machine machine.ini --json bundle\n"
        "Again under Wine: tests/wine/differential.py replay --prefix P --launcher L "
        "--helpers H --preview E case.json\n\n%s\n" % (
            case.arch, BUNDLE_WINDOWS_DIR, " ".join(setup.arguments) or "(none)",
            setup.current_folder, "\n".join(failures)), encoding="utf-8")
    return folder


def show_case(case):
    lines = ["case %s (%d-bit Windows), Launcher.ini in %s:" % (case.name, case.arch,
                                                                 case.encoding)]
    lines += ["  " + line for line in case.ini_text().splitlines()]
    lines.append("  files: %s" % (", ".join(case.files) or "none"))
    for name in ("util", "util_answers", "registry", "windows", "processes", "answers",
                 "arguments", "current_folder"):
        value = getattr(case, name)
        if value:
            lines.append("  %s: %s" % (name, value))
    return "\n".join(lines)


def run_cases(runner, cases, out, minimised, report=print, budget=150):
    """Runs the cases; minimises the first disagreement of each class
    (minimised: a dictionary, shared by several runners, of the classes
    already taken).  Returns (number run, [(class, case name,
    folder of the smallest case or None)])."""
    found = []
    count = 0
    for case in cases:
        began = time.monotonic()
        failures, parts, _, _, _ = runner.run(case)
        count += 1
        if count % 100 == 0:
            report("%d cases run" % count)
        if not failures:
            continue
        kind = signature(parts, failures)
        report("DISAGREE %s [%s] (%.1f s)" % (case.name, kind, time.monotonic() - began))
        folder = None
        # One smallest case for each set of parts that differ.
        if minimised.setdefault(" + ".join(parts), case.name) == case.name:
            smallest = runner.minimise(case, parts, budget)
            failures, parts, _, _, description = runner.run(smallest)
            smallest_kind = signature(parts, failures) if failures else kind
            folder = write_case(out, replace(smallest, name=case.name + "-min"), runner.bench,
                                failures, description)
            report("%s\n  smallest: %s [%s]\n%s" % (
                show_case(smallest), folder, smallest_kind, "\n".join(
                    "  " + line for failure in failures for line in failure.splitlines())))
        found.append((kind, case.name, str(folder) if folder else None))
    return count, found


def print_classes(found, count, title):
    print("%s: %d cases, %d disagreements" % (title, count, len(found)))
    for kind, number in Counter(kind for kind, _, _ in found).most_common():
        example = next(folder for k, _, folder in found if k == kind and folder) if any(
            k == kind and folder for k, _, folder in found) else ""
        print("  %5d  %s  %s" % (number, kind, example))


# --- The vocabulary against the guide -------------------------------------------

def vocabulary_gaps(docs):
    """What the guide's tables name that the vocabulary lacks."""
    guide = (Path(docs) / "bundle-guide.md").read_text(encoding="utf-8")
    deploying = (Path(docs) / "deploying.md").read_text(encoding="utf-8")
    gaps = []
    for section, key in re.findall(r"^\| `(\w+)` \| `(\w+)` \|", guide, re.M):
        if section == "Main" and key not in MAIN_KEYS:
            gaps.append("[Main] key %s" % key)
    for section in re.findall(r"^\| `(Run\w*)` \|", guide, re.M):
        if section not in RUN_SECTIONS:
            gaps.append("section [%s]" % section)
    for key in re.findall(r"`(\w+)=NAME` in `\[Main\]`", deploying):
        if key not in MAIN_KEYS:
            gaps.append("[Main] key %s" % key)
    for kind, text in re.findall(r'^\| "\w+" \| a top-level window (of class|titled) "([^"]+)"',
                                 guide, re.M):
        if ("class" if kind == "of class" else "title", text) not in WINDOWS:
            gaps.append("window %s %r" % (kind, text))
    codes = guide.split("### 6.", 1)[1].split("\n### ", 1)[0]
    for code in re.findall(r"^\| (\d+) \|", codes, re.M):
        if int(code) not in TABLE_CODES:
            gaps.append("exit code %s" % code)
    used = {argument.lower().split(":", 1)[0] for switches in SWITCHES for argument in switches}
    for switch in re.findall(r"^\| `(/[^` ]+)", deploying, re.M):
        name = switch.split(":", 1)[0].lower()
        if name not in used and switch.split(":", 1)[0] not in NOT_GENERATED:
            gaps.append("switch %s" % switch)
    return gaps


# --- Command line ----------------------------------------------------------------

def command_run(args):
    with prefix_lock(args.prefix):
        return _run(args)


def _run(args):
    bench = bench_module.Bench(args.prefix, args.launcher, args.helpers)
    runner = Runner(bench, args.preview)
    cases = (generate(args.seed, bench.arch, number)
             for number in range(args.first, args.first + args.cases))
    began = time.monotonic()
    count, found = run_cases(runner, cases, args.out, {})
    print_classes(found, count, "%d-bit prefix, seed %d (%.0f s)" % (
        bench.arch, args.seed, time.monotonic() - began))
    return 1 if found else 0


def command_replay(args):
    with prefix_lock(args.prefix):
        return _replay(args)


def _replay(args):
    bench = bench_module.Bench(args.prefix, args.launcher, args.helpers)
    runner = Runner(bench, args.preview)
    case = Case(**json.loads(Path(args.case).read_text(encoding="utf-8")))
    print(show_case(case))
    failures, _, _, _, description = runner.run(case)
    print("\n".join(failures) if failures else "the preview agrees")
    print("machine description:\n" + description)
    return 1 if failures else 0


def _worker(task):
    """One prefix of `many`: made, its share of the cases run, ended."""
    arch, number, jobs, args, minimised = task
    prefix = Path(args.work) / ("prefix%d-%d" % (arch, number))
    first = Path(args.work) / ("prefix%d-1" % arch)
    log = open(Path(args.work) / ("prefix%d-%d.out" % (arch, number)), "w", encoding="utf-8")
    bench_module.Prefix(prefix).make(arch, copy_of=None if number == 1 else first)
    try:
        bench = bench_module.Bench(prefix, args.launcher, args.helpers)
        runner = Runner(bench, args.preview)
        cases = (generate(args.seed, arch, index) for index in range(args.cases)
                 if index % jobs == number - 1)
        def report(text):
            log.write(text + "\n")
            log.flush()
        return arch, run_cases(runner, cases, Path(args.work) / "cases", minimised, report,
                               budget=80)
    finally:
        bench_module.Prefix(prefix).end()
        log.close()


def command_many(args):
    import multiprocessing
    # Wine takes only an absolute prefix path.
    args.work = str(Path(args.work).resolve())
    Path(args.work).mkdir(parents=True, exist_ok=True)
    archs = [int(arch) for arch in args.arch.split(",")]
    per_arch = max(1, args.jobs // len(archs))
    began = time.monotonic()
    with multiprocessing.Manager() as manager:
        minimised = manager.dict()
        # The first prefix of each kind is made before its copies.
        for arch in archs:
            bench_module.Prefix(Path(args.work) / ("prefix%d-1" % arch)).make(arch)
            bench_module.Prefix(Path(args.work) / ("prefix%d-1" % arch)).end()
        tasks = [(arch, number, per_arch, args, minimised)
                 for arch in archs for number in range(1, per_arch + 1)]
        with multiprocessing.Pool(len(tasks)) as pool:
            results = pool.map(_worker, tasks)
    status = 0
    for arch in archs:
        count = sum(result[0] for a, result in results if a == arch)
        found = [item for a, result in results if a == arch for item in result[1]]
        print_classes(found, count, "%d-bit prefixes, seed %d" % (arch, args.seed))
        status = status or (1 if found else 0)
    print("%.0f s; the runs of each prefix in %s/prefix*.out" % (time.monotonic() - began,
                                                                 args.work))
    return status


def main():
    sys.stdout.reconfigure(errors="backslashreplace", line_buffering=True)
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    for name in ("run", "many", "replay"):
        p = sub.add_parser(name)
        if name == "many":
            p.add_argument("--work", required=True)
            p.add_argument("--arch", default="64,32")
            p.add_argument("--jobs", type=int, default=4)
        else:
            p.add_argument("--prefix", required=True)
        p.add_argument("--launcher", required=True)
        p.add_argument("--helpers", required=True)
        p.add_argument("--preview", required=True)
        if name == "replay":
            p.add_argument("case")
        else:
            p.add_argument("--seed", type=int, default=24)
            p.add_argument("--cases", type=int, default=30)
        if name == "run":
            p.add_argument("--first", type=int, default=0)
            p.add_argument("--out", default="differential-cases")
    p = sub.add_parser("vocabulary")
    p.add_argument("--docs", required=True)
    p = sub.add_parser("show")
    p.add_argument("--seed", type=int, default=24)
    p.add_argument("--arch", type=int, choices=(32, 64), default=64)
    p.add_argument("number", type=int)
    args = parser.parse_args()
    if getattr(args, "prefix", None):
        args.prefix = str(Path(args.prefix).resolve())  # Wine takes only an absolute one
    if args.command == "vocabulary":
        gaps = vocabulary_gaps(args.docs)
        for gap in gaps:
            print("the guide names %s, which no case uses" % gap)
        print("%s the vocabulary and the guide" % ("FAIL" if gaps else "ok"))
        return 1 if gaps else 0
    if args.command == "show":
        print(show_case(generate(args.seed, args.arch, args.number)))
        return 0
    try:
        return {"run": command_run, "many": command_many, "replay": command_replay}[
            args.command](args)
    except (bench_module.BenchError, subprocess.SubprocessError, OSError) as error:
        print("bench error: %s" % error)
        return 2


if __name__ == "__main__":
    sys.exit(main())
