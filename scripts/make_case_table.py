#!/usr/bin/env python3
"""Writes the simulated machine's case table: Unicode's simple upper-case
mapping for the Basic Multilingual Plane, from the UnicodeData.txt that
Debian's unicode-data package ships, as a C++ array of pairs (small, capital)
in the order of the small characters.

Only the pairs that go both ways count: a character whose capital's own small
letter is another character keeps its case, as the system's upper-casing
(RtlUpcaseUnicodeChar, LCMapStringW, CharUpperW) keeps it: the micro sign,
dotless i, long s, final sigma, the title-case digraphs, the Greek symbol
forms and the old Cyrillic letter variants stay as they are.

    make_case_table.py [UnicodeData.txt] OUTPUT
"""
import sys

DEFAULT_SOURCE = "/usr/share/unicode/UnicodeData.txt"


def pairs(source):
    upper, lower = {}, {}
    with open(source, encoding="utf-8") as data:
        for line in data:
            fields = line.rstrip("\n").split(";")
            code = int(fields[0], 16)
            # A character or capital outside the plane would not fit a UTF-16 unit.
            if code >= 0x10000:
                continue
            if fields[12] and int(fields[12], 16) < 0x10000:
                upper[code] = int(fields[12], 16)
            if fields[13]:
                lower[code] = int(fields[13], 16)
    return sorted((small, capital) for small, capital in upper.items()
                  if small != capital and lower.get(capital) == small)


def main(argv):
    if len(argv) not in (2, 3):
        sys.exit(__doc__)
    source = argv[1] if len(argv) == 3 else DEFAULT_SOURCE
    table = pairs(source)
    lines = ["// Made by scripts/make_case_table.py from " + source + ".",
             "// {small, capital}, sorted by the small character."]
    for i in range(0, len(table), 6):
        row = table[i:i + 6]
        lines.append(" ".join("{0x%04X, 0x%04X}," % pair for pair in row))
    with open(argv[-1], "w", encoding="ascii") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv)
