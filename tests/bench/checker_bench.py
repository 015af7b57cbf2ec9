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

A benchmark, not a test: it prints its figures and fails only when it cannot
measure.
"""

import argparse
import statistics
import struct
import subprocess
import sys
import time
from pathlib import Path

TARGET_100_MS = 50.0
TARGET_LARGEST_MS = 1000.0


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
    return 0


if __name__ == "__main__":
    sys.exit(main())
