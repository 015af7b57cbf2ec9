#!/usr/bin/env python3
"""launcher-check on a bundle of 100 entries, on the host.

  checker_bench.py --check build/tools/launcher-check --work DIR [--rounds N]

The bundle: [Run64] with 100 keys and their parameters, [Run32] with the
same keys taking their parameters from [Run], an application for each (half
of them marked, in ten application sections), and the 100 patch files (each
a small 32-bit program image).  The time is the wall time of the whole
command, start-up included, median of the rounds; the target is 50 ms.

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

ENTRIES = 100
TARGET_MS = 50.0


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


def lay_out(folder):
    folder.mkdir(parents=True, exist_ok=True)
    names = ["p%03d.exe" % i for i in range(ENTRIES)]
    lines = ["[Main]", "PatchBranding=Benchmark Update", "Branding=Benchmark", "", "[Run64]"]
    lines += ['%s=/quiet /log "__TEMP__\\%s.log"' % (n, n) for n in names]
    lines += ["", "[Run32]"] + ["%s=" % n for n in names]
    lines += ["", "[Run]"] + ['%s=/quiet /log "__TEMP__\\%s-32.log"' % (n, n) for n in names]
    lines += ["", "[Apps]"]
    lines += ["%s=Marrowfen %d" % (n, i % 10) if i % 2 == 0 else "%s=Tool %d" % (n, i)
              for i, n in enumerate(names)]
    for k in range(10):
        lines += ["", "[Marrowfen %d]" % k, "MarrowfenSuite%d=1" % k, "MarrowfenViewer%d" % k]
    (folder / "Launcher.ini").write_bytes(("\r\n".join(lines) + "\r\n").encode("ascii"))
    image = program_image()
    for n in names:
        (folder / n).write_bytes(image)


def measure_checker(check, work, rounds):
    """Prints the median wall time of launcher-check on the 100-entry bundle."""
    bundle = Path(work) / "checker-bundle-100"
    lay_out(bundle)
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        result = subprocess.run([str(check), str(bundle)], stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        times.append((time.perf_counter() - start) * 1000.0)
        if result.returncode != 0:
            raise SystemExit("launcher-check failed (%d): %s"
                             % (result.returncode, result.stderr.decode(errors="replace")))
    median = statistics.median(times)
    print("launcher-check, %d entries, %d rounds: median %.1f ms (min %.1f, max %.1f); "
          "target at most %.0f ms: %s" % (ENTRIES, rounds, median, min(times), max(times),
                                          TARGET_MS, "met" if median <= TARGET_MS else "MISSED"))
    return median


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True, help="launcher-check as shipped")
    parser.add_argument("--work", required=True)
    parser.add_argument("--rounds", type=int, default=21)
    options = parser.parse_args()
    if not Path(options.check).is_file():
        print("%s is missing: make tools builds it" % options.check)
        return 1
    measure_checker(options.check, options.work, options.rounds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
