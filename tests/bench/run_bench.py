#!/usr/bin/env python3
"""The launcher against a direct runner of the same patches, under Wine.

  run_bench.py --build DIR --prefix DIR [--rounds N]

Both start the same 10 stand-in patches, which exit at once, one after
another with ShellExecuteExW; they run alternately, several rounds.  The
times are taken on the Windows side by stopwatch.exe, from the start of the
program to its end, so that Wine's own start-up of the command stays out.
The gaps between one patch's end and the next one's start come from the
records the stand-in patch writes.  The runs have no X display: the
launcher's summary box then returns at once instead of waiting for a user.

Beside that: the memory of a direct runner that also ends with one message
box, as the launcher does (Wine's box costs memory of its own); the time of
both at 1, 10 and 100 entries; and the size of Launcher.exe against a peer's.

A benchmark, not a test: it prints its figures and the targets beside them,
and fails only when it cannot measure.
"""

import argparse
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "wine"))

import bench  # noqa: E402

ENTRIES = 10
PARAMETERS = "/exit:0"
BUNDLE_DIR_NAME = "pl-bench-bundle"
BUNDLE_WINDOWS_DIR = "C:\\pl-bench-bundle\\"
RATIO_TARGET = 1.05
QUIET_TARGET = 1.05  # a quiet run's cost against a plain run's
DROPPED_TARGET = 4.0  # the launcher's own cost per dropped entry against the INI-read floor
GAP_TARGET_MS = 5.0
MEMORY_POLL_MS = 1
RUN_TIMEOUT_SECONDS = 120


BenchmarkError = bench.BenchError


def patch_names():
    return ["patch%02d.exe" % i for i in range(1, ENTRIES + 1)]


def launcher_ini():
    lines = ["; 10 entries of a stand-in patch that exits at once", "[Main]",
             "PatchBranding=Benchmark", "Branding=Benchmark"]
    for section in ("Run64", "Run32"):
        lines.append("[%s]" % section)
        lines += ["%s=%s" % (name, PARAMETERS) for name in patch_names()]
    lines.append("[Apps]")
    lines += ["%s=Component %s" % (name, name[5:7]) for name in patch_names()]
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


# An earlier Launcher.exe run beside the one built (--baseline), under a name
# of its own in the same bundle.
BASELINE_NAME = "Baseline.exe"
QUIET = " /quiet"


class Bundle:
    def __init__(self, prefix, build, baseline=None):
        self.prefix = prefix
        self.dir = prefix.drive_c / BUNDLE_DIR_NAME
        helpers = build / "helpers"
        self.files = {"Launcher.exe": build / "Launcher.exe",
                      "direct_runner.exe": helpers / "direct_runner.exe",
                      "stopwatch.exe": helpers / "stopwatch.exe"}
        if baseline is not None:
            self.files[BASELINE_NAME] = baseline
        self.patch = helpers / "stand_in_patch.exe"
        for path in list(self.files.values()) + [self.patch]:
            if not path.is_file():
                raise BenchmarkError("%s is missing: build the win32 preset first" % path)
        self.launcher_size = self.files["Launcher.exe"].stat().st_size

    def lay_out(self):
        if self.dir.exists():
            shutil.rmtree(self.dir)
        self.dir.mkdir(parents=True)
        for name, source in self.files.items():
            shutil.copy(source, self.dir / name)
        for name in patch_names():
            shutil.copy(self.patch, self.dir / name)
        (self.dir / "Launcher.ini").write_bytes(launcher_ini())

    def _clear(self):
        for name in patch_names():
            record = self.dir / (name + ".record")
            if record.exists():
                record.unlink()
        log = self.prefix.temp_dir / "launcher.log"
        if log.exists():
            log.unlink()
        result = self.dir / "stopwatch.result"
        if result.exists():
            result.unlink()

    def run(self, program, memory=False):
        """One timed run; returns (seconds, gaps in ms, memory figures)."""
        self._clear()
        args = [self.dir / "stopwatch.exe", "/out:" + BUNDLE_WINDOWS_DIR + "stopwatch.result"]
        if memory:
            args.append("/memory:%d" % MEMORY_POLL_MS)
        args.append(BUNDLE_WINDOWS_DIR + program.split(" ")[0])
        args += program.split(" ")[1:]
        if program == "direct_runner.exe":
            for name in patch_names():
                args += [BUNDLE_WINDOWS_DIR + name, PARAMETERS]
        self.prefix.wine(*args, timeout=RUN_TIMEOUT_SECONDS)
        result_file = self.dir / "stopwatch.result"
        if not result_file.exists():
            raise BenchmarkError("the stopwatch left no result for %s" % program)
        result = dict(line.split(" ", 1) for line in result_file.read_text().splitlines())
        if "seconds" not in result or result.get("exit") != "0":
            raise BenchmarkError("%s: %r" % (program, result))
        return float(result["seconds"]), self._gaps(program), result

    def _gaps(self, program):
        events = bench.read_patch_records(self.dir, patch_names())
        for name in patch_names():
            kinds = [event.kind for event in events if event.patch == name]
            if kinds != ["start", "end"]:
                raise BenchmarkError("%s: %s ran as %r, not once to its end" %
                                     (program, name, kinds))
        order = [event.patch for event in events if event.kind == "start"]
        if order != patch_names():
            raise BenchmarkError("%s started the patches in the order %r" % (program, order))
        # Times are in steps of 100 ns.
        return [(events[i + 1].time - events[i].time) / 10000.0
                for i in range(1, len(events) - 1, 2)]


# --- Size, memory beside a message box, and 1, 10 and 100 entries ----------

PEER_SIZE = 91564  # bytes of a peer launcher built with a classic installer compiler
SERIES_COUNTS = (1, 10, 100)
SERIES_DIR_NAME = "pl-bench-series"


def run_stopwatch(prefix, folder, windows_folder, program_args, memory=False, any_exit=False):
    """One run of a program under the stopwatch in a bundle folder; returns
    the stopwatch's result lines as a dict."""
    result_file = folder / "stopwatch.result"
    if result_file.exists():
        result_file.unlink()
    args = [folder / "stopwatch.exe", "/out:" + windows_folder + "stopwatch.result"]
    if memory:
        args.append("/memory:%d" % MEMORY_POLL_MS)
    prefix.wine(*args, *program_args, timeout=RUN_TIMEOUT_SECONDS * 4)
    if not result_file.exists():
        raise BenchmarkError("the stopwatch left no result for %s" % program_args[0])
    result = dict(line.split(" ", 1) for line in result_file.read_text().splitlines())
    if "seconds" not in result or (result.get("exit") != "0" and not any_exit):
        raise BenchmarkError("%s: %r" % (program_args[0], result))
    return result


def memory_with_box(bundle, runs=3):
    """Median peak working set and private bytes of the direct runner when it
    ends with one message box, as the launcher does."""
    results = []
    for _ in range(runs):
        bundle._clear()
        program = [BUNDLE_WINDOWS_DIR + "direct_runner.exe", "/box"]
        for name in patch_names():
            program += [BUNDLE_WINDOWS_DIR + name, PARAMETERS]
        results.append(run_stopwatch(bundle.prefix, bundle.dir, BUNDLE_WINDOWS_DIR, program,
                                     memory=True))
    return (statistics.median(int(r["peak_working_set"]) for r in results),
            statistics.median(int(r["peak_private"]) for r in results))


def series_names(count):
    # Short names, so that as many keys as possible fit the run list.
    return ["p%d.exe" % i for i in range(1, count + 1)]


def series_ini(count):
    lines = ["[Main]", "PatchBranding=Benchmark", "Branding=Benchmark"]
    for section in ("Run64", "Run32"):
        lines.append("[%s]" % section)
        lines += ["%s=%s" % (name, PARAMETERS) for name in series_names(count)]
    lines.append("[Apps]")
    lines += ["%s=Component %d" % (name, i) for i, name in enumerate(series_names(count), 1)]
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def series_rounds(count, rounds):
    # A run of 100 entries takes seconds: fewer rounds of it.
    return rounds if count <= 10 else max(3, rounds // 3)


def fresh_bundle_folder(prefix, build, name):
    """An empty folder C:\\NAME of the prefix with the built Launcher.exe in
    it: the folder and its Windows path."""
    folder = prefix.path / "drive_c" / name
    if folder.exists():
        shutil.rmtree(folder)
    folder.mkdir(parents=True)
    shutil.copy(build / "Launcher.exe", folder / "Launcher.exe")
    return folder, "C:\\%s\\" % name


def measure_series(prefix, build, rounds):
    """Median wall times of the launcher, of the direct runner and of the
    direct runner ending with one box, at 1, 10 and 100 entries of the
    windowed stand-in patch, and how many of the patches the launcher
    started.  Returns {count: (launcher s, direct s, direct with box s,
    started)}."""
    helpers = build / "helpers"
    figures = {}
    for count in SERIES_COUNTS:
        folder, windows_folder = fresh_bundle_folder(prefix, build,
                                                     "%s-%d" % (SERIES_DIR_NAME, count))
        for helper in ("direct_runner.exe", "stopwatch.exe"):
            shutil.copy(helpers / helper, folder / helper)
        for patch in series_names(count):
            shutil.copy(helpers / "stand_in_patch.exe", folder / patch)
        (folder / "Launcher.ini").write_bytes(series_ini(count))
        direct = [windows_folder + "direct_runner.exe"]
        for patch in series_names(count):
            direct += [windows_folder + patch, PARAMETERS]
        programs = {"launcher": [windows_folder + "Launcher.exe"], "direct": direct,
                    "box": direct[:1] + ["/box"] + direct[1:]}
        times = {program: [] for program in programs}
        started = count
        for round_number in range(series_rounds(count, rounds) + 1):
            order = ("launcher", "direct", "box")
            if round_number % 2:
                order = tuple(reversed(order))
            for program in order:
                for record in folder.glob("*.record"):
                    record.unlink()
                result = run_stopwatch(prefix, folder, windows_folder, programs[program])
                if program == "launcher":
                    started = min(started, len(list(folder.glob("*.record"))))
                if round_number > 0:  # the first round only warms up
                    times[program].append(float(result["seconds"]))
        figures[count] = (statistics.median(times["launcher"]), statistics.median(times["direct"]),
                          statistics.median(times["box"]), started)
    return figures


# --- Entries dropped: products not installed, against the INI-read floor ----

DROPPED_COUNTS = (20, 1000)
DROPPED_DIR_NAME = "pl-bench-dropped"


def dropped_ini(count):
    """count entries of one family whose product is not installed: each is
    read, its uninstall key looked for, and dropped; no patch starts."""
    names = ["d%d.exe" % i for i in range(1, count + 1)]
    lines = ["[Main]", "PatchBranding=Benchmark", "Branding=Benchmark"]
    for section in ("Run64", "Run32"):
        lines.append("[%s]" % section)
        lines += ["%s=/exit:0" % name for name in names]
    lines.append("[Apps]")
    lines += ["%s=Marrowfen Tool %d" % (name, i) for i, name in enumerate(names, 1)]
    for i in range(1, count + 1):
        lines += ["[marrowfen tool %d]" % i, "MarrowfenToolNotInstalled%d=" % i]
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def measure_dropped(prefix, build, rounds, baseline=None):
    """Median wall times at DROPPED_COUNTS entries, each dropped, of the
    launcher (plain and quiet, and the baseline launcher when given) and of
    ini_floor.exe, which makes only the INI reads the launcher must.
    Returns ({program: {count: seconds}}, {count: entries the plain run
    dropped, from its log})."""
    helpers = build / "helpers"
    programs = {"plain": ["Launcher.exe"], "quiet": ["Launcher.exe", "/quiet"],
                "floor": ["ini_floor.exe"], "quiet floor": ["ini_floor.exe"]}
    if baseline is not None:
        programs["baseline"] = [BASELINE_NAME]
    times = {program: {} for program in programs}
    dropped = {}
    for count in DROPPED_COUNTS:
        folder, windows_folder = fresh_bundle_folder(prefix, build,
                                                     "%s-%d" % (DROPPED_DIR_NAME, count))
        if baseline is not None:
            shutil.copy(baseline, folder / BASELINE_NAME)
        for helper in ("ini_floor.exe", "stopwatch.exe"):
            shutil.copy(helpers / helper, folder / helper)
        (folder / "Launcher.ini").write_bytes(dropped_ini(count))
        runs = {program: [] for program in programs}
        for round_number in range(rounds + 1):
            order = list(programs)
            if round_number % 2:
                order.reverse()
            for program in order:
                log = prefix.temp_dir / "launcher.log"
                if log.exists():
                    log.unlink()
                args = [windows_folder + programs[program][0]] + programs[program][1:]
                if program.endswith("floor"):
                    args.append(windows_folder + "Launcher.ini")
                if program == "quiet floor":
                    args.append("/quiet")
                result = run_stopwatch(prefix, folder, windows_folder, args, any_exit=True)
                if program == "plain":
                    dropped[count] = (log.read_bytes().count(b" installed - FALSE")
                                      if log.exists() else 0)
                if round_number > 0:  # the first round only warms up
                    runs[program].append(float(result["seconds"]))
        for program in programs:
            times[program][count] = statistics.median(runs[program])
    return times, dropped


def print_dropped(times, dropped, rounds):
    low, high = DROPPED_COUNTS
    print()
    print("Entries dropped (a product not installed), %d and %d of them, %d rounds; the cost"
          % (low, high, rounds))
    print("per entry is the difference of the medians over the difference of the counts:")
    per_entry = {program: (figures[high] - figures[low]) * 1000.0 / (high - low)
                 for program, figures in times.items()}
    for program, figures in times.items():
        print("  %-22s %8.1f ms %8.1f ms   %.3f ms per entry" % (
            {"plain": "Launcher.exe", "quiet": "Launcher.exe /quiet", "floor": "ini_floor.exe",
             "quiet floor": "ini_floor.exe /quiet", "baseline": "baseline Launcher.exe"}[program],
            figures[low] * 1000,
            figures[high] * 1000, per_entry[program]))
    if dropped.get(high) != high:
        print("  (the plain run dropped %r of the entries, by its log)" % dropped)
    # A quiet run also lists the keys of [Processes], and reads an
    # application's value where the section has any: its floor reads as much.
    for program, floor_program in (("plain", "floor"), ("quiet", "quiet floor")):
        floor = per_entry[floor_program]
        ratio = per_entry[program] / floor if floor > 0 else float("inf")
        print("  %-6s against the floor  %.2fx (target at most %.0fx: %s)" % (
            program, ratio, DROPPED_TARGET, "met" if ratio <= DROPPED_TARGET else "MISSED"))
    quiet = per_entry["quiet"] / per_entry["plain"] if per_entry["plain"] > 0 else float("inf")
    print("  quiet against plain     %.3f (target at most %.2f: %s)" % (
        quiet, QUIET_TARGET, "met" if quiet <= QUIET_TARGET else "MISSED"))
    if "baseline" in per_entry and per_entry["baseline"] > 0:
        print("  plain against baseline  %.3f per entry" % (per_entry["plain"] / per_entry["baseline"]))


def print_series(figures, rounds):
    print()
    print("Windowed stand-in patches (%s), median wall times; the ratio is the launcher's"
          % PARAMETERS)
    print("against the direct runner that also ends with one box:")
    print("%-8s %6s %13s %13s %13s %6s  %s" % ("entries", "rounds", "Launcher.exe", "direct",
                                               "direct + box", "ratio", "started by the launcher"))
    for count, (launcher, direct, box, started) in sorted(figures.items()):
        note = "all" if started == count else (
            "%d of %d: the run list is cut at 260 characters; the figure awaits its end"
            % (started, count))
        print("%-8d %6d %10.1f ms %10.1f ms %10.1f ms %6.3f  %s" % (
            count, series_rounds(count, rounds), launcher * 1000, direct * 1000, box * 1000,
            launcher / box, note))


def print_size_and_memory(size, peak, private, box_peak, box_private):
    print("size of Launcher.exe        %d bytes (%.1f KB), %.0f %% of the peer's %d bytes" %
          (size, size / 1024.0, 100.0 * size / PEER_SIZE, PEER_SIZE))
    print("peak memory, direct runner ending with one message box: %s working set, %s private"
          % (megabytes(box_peak), megabytes(box_private)))
    print("  the launcher against it   %+.1f MB working set, %+.1f MB private" %
          ((peak - box_peak) / 1048576.0, (private - box_private) / 1048576.0))


def spread(values):
    return "%.0f-%.0f ms" % (min(values) * 1000, max(values) * 1000)


def megabytes(value):
    return "%.1f MB" % (value / 1048576.0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the win32 build folder")
    parser.add_argument("--prefix", required=True, help="the Wine prefix of the benchmark")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--baseline", help="an earlier Launcher.exe, run beside the one built")
    args = parser.parse_args()
    baseline = Path(args.baseline).resolve() if args.baseline else None
    build = Path(args.build).resolve()
    prefix = bench.Prefix(Path(args.prefix).resolve())
    try:
        # No display: nothing can wait for a user.
        if not (prefix.path / "system.reg").exists():
            print("making the Wine prefix %s (once)" % prefix.path, flush=True)
        prefix.make(64, display=bench.NO_DISPLAY)
        bundle = Bundle(prefix, build, baseline)
        bundle.lay_out()
        programs = ("Launcher.exe", "direct_runner.exe", "Launcher.exe" + QUIET) + (
            (BASELINE_NAME,) if baseline is not None else ())
        # A first round that is not counted: files into the cache, the prefix's
        # services started.
        for program in programs:
            bundle.run(program)
        times = {program: [] for program in programs}
        gaps = {program: [] for program in programs}
        began = time.monotonic()
        for round_number in range(args.rounds):
            # Alternating, and in the other order every second round, so that
            # a drift of the machine weighs on both alike.
            for program in programs if round_number % 2 == 0 else reversed(programs):
                seconds, run_gaps, _ = bundle.run(program)
                times[program].append(seconds)
                gaps[program] += run_gaps
        memory = {program: [] for program in programs}
        for _ in range(3):
            for program in programs[:2]:
                memory[program].append(bundle.run(program, memory=True)[2])
        box_peak, box_private = memory_with_box(bundle)
        series = measure_series(prefix, build, args.rounds)
        dropped = measure_dropped(prefix, build, max(5, args.rounds // 2), baseline)
        elapsed = time.monotonic() - began
    except (BenchmarkError, subprocess.SubprocessError, OSError) as error:
        print("benchmark error: %s" % error)
        return 2
    finally:
        prefix.end()

    wine_version = subprocess.run(["wine", "--version"], capture_output=True,
                                  text=True).stdout.strip()
    launcher, direct = programs[:2]
    median = {p: statistics.median(times[p]) for p in programs}
    median_gap = {p: statistics.median(gaps[p]) for p in programs}
    peak = {p: statistics.median(int(m["peak_working_set"]) for m in memory[p])
            for p in programs[:2]}
    private = {p: statistics.median(int(m["peak_private"]) for m in memory[p])
               for p in programs[:2]}
    ratio = median[launcher] / median[direct]
    overhead_ms = (median[launcher] - median[direct]) * 1000.0 / ENTRIES

    def verdict(met):
        return "met" if met else "MISSED"

    print()
    print("Benchmark under %s, 64-bit prefix %s, no X display" % (wine_version, prefix.path))
    print("%d entries of a stand-in patch that exits at once (%s); %d rounds, the two "
          "alternating (%.0f s)" % (ENTRIES, PARAMETERS, args.rounds, elapsed))
    print()
    print("%-28s %14s %14s" % ("", "Launcher.exe", "direct runner"))
    print("%-28s %12.1f ms %12.1f ms" % ("median wall time", median[launcher] * 1000,
                                         median[direct] * 1000))
    print("%-28s %15s %14s" % ("fastest to slowest round", spread(times[launcher]),
                               spread(times[direct])))
    print("%-28s %12.1f ms %12.1f ms" % ("median gap between patches", median_gap[launcher],
                                         median_gap[direct]))
    print("%-28s %15s %14s" % ("peak working set", megabytes(peak[launcher]),
                               megabytes(peak[direct])))
    print("%-28s %15s %14s" % ("peak private bytes", megabytes(private[launcher]),
                               megabytes(private[direct])))
    print()
    print("ratio of the medians        %.3f     (target at most %.2f: %s)" %
          (ratio, RATIO_TARGET, verdict(ratio <= RATIO_TARGET)))
    print("launcher overhead per entry %.2f ms (difference of the medians / %d)" %
          (overhead_ms, ENTRIES))
    quiet = median[launcher + QUIET] / median[launcher]
    print("quiet run against plain     %.3f     (%.1f ms; target at most %.2f: %s)" % (
        quiet, median[launcher + QUIET] * 1000, QUIET_TARGET, verdict(quiet <= QUIET_TARGET)))
    if baseline is not None:
        print("plain run against baseline  %.3f     (%.1f ms, %s)" % (
            median[launcher] / median[BASELINE_NAME], median[BASELINE_NAME] * 1000, baseline))
    print("median gap, launcher        %.1f ms   (target at most %.0f ms: %s)" %
          (median_gap[launcher], GAP_TARGET_MS, verdict(median_gap[launcher] <= GAP_TARGET_MS)))
    print("  of which Wine's own       %.1f ms   (the direct runner's median gap)" %
          median_gap[direct])
    print("  the launcher's share      %.1f ms" % (median_gap[launcher] - median_gap[direct]))
    print_size_and_memory(bundle.launcher_size, peak[launcher], private[launcher], box_peak,
                          box_private)
    print("peak memory of the launcher %s working set, %s private (median of 3 runs, read "
          "every %d ms with GetProcessMemoryInfo)" % (megabytes(peak[launcher]),
                                                      megabytes(private[launcher]),
                                                      MEMORY_POLL_MS))
    print()
    print("A gap runs from the last record of one patch to the first record of the next: the")
    print("patch's exit, the launcher noticing it, its work between two patches, and Wine")
    print("starting the next process.")
    print_series(series, args.rounds)
    print_dropped(*dropped, max(5, args.rounds // 2))
    return 0


if __name__ == "__main__":
    sys.exit(main())
