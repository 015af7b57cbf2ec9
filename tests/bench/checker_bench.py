#!/usr/bin/env python3
"""launcher-check and its run preview on bundles of 100, 1,000 and 10,000
entries, on the host.

  checker_bench.py --check build/tools/launcher-check --work DIR [--rounds N]
                   [--entries 100,1000,10000]

Each bundle: [Run64] with N keys and their parameters, [Run32] with the same
keys taking their parameters from [Run], an application for each (half of
them marked, in ten application sections), and the N patch files (each a
small 32-bit program image).  The time is the wall time of the whole command,
start-up included, median of the rounds (fewer rounds for the larger
bundles).  Targets: the check of 100 entries in at most 50 ms; 10,000 entries
in under 1 s, for the check and for the preview; the time per entry within a
factor of two from the smallest bundle to the largest.

Then Launcher.ini files of hostile shapes, each checked once for its time
and peak memory: 64,000 stacked suppression lines, and 16 MiB (the largest
Launcher.ini the check reads) of suppressions, of one section written again
and again (with and without a key), of one key written again and again, of
comments, of blank lines, of distinct sections and of one long value.
Target: each in under 1 s.

A benchmark, not a test: it prints its figures and fails only when it cannot
measure.
"""

import argparse
import os
import statistics
import struct
import subprocess
import sys
import time
from pathlib import Path

TARGET_100_MS = 50.0
TARGET_LARGEST_MS = 1000.0
TARGET_SHAPE_MS = 1000.0
SHAPE_BYTES = 16 << 20
MAIN = b"[Main]\r\nPatchBranding=Benchmark Update\r\nBranding=Benchmark\r\n"
SUPPRESSION = b"; launcher-check: ignore temp-unquoted -- never a space\r\n"


def filled(unit, before=MAIN, after=b""):
    """before, unit as often as fits, after: at most SHAPE_BYTES in all."""
    return before + unit * ((SHAPE_BYTES - len(before) - len(after)) // len(unit)) + after


def shapes():
    run = MAIN + b"[Run]\r\n"
    target = b"a.exe=/log __TEMP__\\a.log\r\n"
    yield "64,000 stacked suppressions", run + SUPPRESSION * 64000 + target
    yield "16 MiB of suppressions", filled(SUPPRESSION, run, target)
    yield "16 MiB of one section again", filled(b"[Run]\r\n")
    yield "16 MiB of one section and key again", filled(b"[Run]\r\na=1\r\n")
    yield "16 MiB of one key again", filled(b"a.exe=/q\r\n", run)
    yield "16 MiB of comments", filled(b"; c\r\n", run)
    yield "16 MiB of blank lines", filled(b"\r\n", run)
    yield "16 MiB of distinct sections", MAIN + b"".join(
        b"[S%07d]\r\n" % i for i in range((SHAPE_BYTES - len(MAIN)) // 12))
    yield "16 MiB of one value", run + b"a.exe=" + b"x" * (SHAPE_BYTES - len(run) - 10) + b"\r\n"


def timed_once(command):
    """Wall time in ms and peak resident memory in MB of one run."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               stdin=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    ms = (time.perf_counter() - start) * 1000.0
    if os.waitstatus_to_exitcode(status) not in (0, 1):
        raise SystemExit("%s failed (%d)" % (" ".join(command), os.waitstatus_to_exitcode(status)))
    return ms, usage.ru_maxrss / 1024.0


def bench_shapes(check, work):
    print("\n%-38s %10s %10s %10s" % ("Launcher.ini", "size", "time", "peak"))
    for name, data in shapes():
        folder = Path(work) / ("checker-shape-" + name.replace(" ", "-").replace(",", ""))
        folder.mkdir(parents=True, exist_ok=True)
        ini = folder / "Launcher.ini"
        if not ini.is_file() or ini.stat().st_size != len(data):
            ini.write_bytes(data)
        ms, peak = timed_once([str(check), str(folder)])
        print("%-38s %7.1f MiB %7.0f ms %7.0f MB   (target under %.0f ms: %s)"
              % (name, len(data) / 1048576.0, ms, peak, TARGET_SHAPE_MS,
                 "met" if ms < TARGET_SHAPE_MS else "MISSED"))


def program_image():
    """The headers of a 32-bit GUI program: what the check reads of a patch."""
    image = bytearray(0x400)
    image[0:2] = b"MZ"
    struct.pack_into("<I", image, 0x3C, 0x40)
    image[0x40:0x44] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", image, 0x44, 0x14C, 1, 0, 0, 0, 0xE0, 0x0102)
    struct.pack_into("<H", image, 0x58, 0x10B)
    struct.pack_into("<H", image, 0x58 + 68, 2)
    struct.pack_into("<I", image, 0x58 + 92, 16)
    return bytes(image)


def lay_out(folder, entries):
    folder.mkdir(parents=True, exist_ok=True)
    names = ["p%05d.exe" % i for i in range(entries)]
    lines = ["[Main]", "PatchBranding=Benchmark Update", "Branding=Benchmark", "", "[Run64]"]
    lines += ['%s=/quiet /log "__TEMP__\\%s.log"' % (n, n) for n in names]
    lines += ["", "[Run32]"] + ["%s=" % n for n in names]
    lines += ["", "[Run]"] + ['%s=/quiet /log "__TEMP__\\%s-32.log"' % (n, n) for n in names]
    lines += ["", "[Apps]"]
    lines += ["%s=Marrowfen %d" % (n, i % 10) if i % 2 == 0 else "%s=Tool %d" % (n, i)
              for i, n in enumerate(names)]
    for k in range(10):
        lines += ["", "[Marrowfen %d]" % k, "MarrowfenSuite%d=1" % k, "MarrowfenViewer%d" % k]
    ini = ("\r\n".join(lines) + "\r\n").encode("ascii")
    ini_path = folder / "Launcher.ini"
    if not ini_path.is_file() or ini_path.read_bytes() != ini:
        ini_path.write_bytes(ini)
    image = program_image()
    for n in names:
        path = folder / n
        if not path.is_file():
            path.write_bytes(image)


def median_ms(command, rounds):
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL)
        times.append((time.perf_counter() - start) * 1000.0)
        # The check ends with 1 when it finds errors (the bundle's marked
        # applications have no uninstall keys of their own in some rounds);
        # 2 is a failure to read the bundle.
        if result.returncode not in (0, 1):
            raise SystemExit("%s failed (%d): %s" % (" ".join(command), result.returncode,
                                                   result.stderr.decode(errors="replace")))
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True, help="launcher-check as shipped")
    parser.add_argument("--work", required=True)
    parser.add_argument("--rounds", type=int, default=21, help="rounds at 100 entries")
    parser.add_argument("--entries", default="100,1000,10000")
    parser.add_argument("--no-shapes", action="store_true", help="leave out the hostile shapes")
    options = parser.parse_args()
    if not Path(options.check).is_file():
        print("%s is missing: make tools builds it" % options.check)
        return 1
    sizes = [int(n) for n in options.entries.split(",")]
    figures = {}
    print("%8s  %-9s %11s %14s" % ("entries", "command", "median", "per entry"))
    for entries in sizes:
        bundle = Path(options.work) / ("checker-bundle-%d" % entries)
        lay_out(bundle, entries)
        rounds = max(3, options.rounds * 100 // max(entries, 100))
        for name, command in (("check", [str(options.check), str(bundle)]),
                              ("preview", [str(options.check), "preview", str(bundle)])):
            ms = median_ms(command, rounds)
            figures[(name, entries)] = ms
            print("%8d  %-9s %8.1f ms %11.3f ms   (%d rounds)"
                  % (entries, name, ms, ms / entries, rounds))
    for name in ("check", "preview"):
        first, last = sizes[0], sizes[-1]
        spread = (figures[(name, last)] / last) / (figures[(name, first)] / first)
        verdict = "met" if spread <= 2.0 else "MISSED"
        print("%s: time per entry at %d entries / at %d: %.2f (target at most 2: %s)"
              % (name, last, first, spread, verdict))
        largest = figures[(name, last)]
        if last >= 10000:
            print("%s: %d entries in %.1f ms (target under %.0f ms: %s)"
                  % (name, last, largest, TARGET_LARGEST_MS,
                     "met" if largest < TARGET_LARGEST_MS else "MISSED"))
    if ("check", 100) in figures:
        ms = figures[("check", 100)]
        print("check: 100 entries in %.1f ms (target at most %.0f ms: %s)"
              % (ms, TARGET_100_MS, "met" if ms <= TARGET_100_MS else "MISSED"))
    if not options.no_shapes:
        bench_shapes(options.check, options.work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
