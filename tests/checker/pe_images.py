"""The headers of a Windows GUI program, all the bundle checker reads of a
patch: for the Python tests of the checker what pe_fixture.h is for its C++
ones."""

import struct


def program_headers(machine=0x14C):
    """A GUI program for machine 0x14c (x86) or 0x8664 (x64)."""
    wide = machine == 0x8664
    b = bytearray(0x400)
    b[0:2] = b"MZ"
    struct.pack_into("<I", b, 0x3C, 0x40)
    b[0x40:0x44] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", b, 0x44, machine, 1, 0, 0, 0, 0xF0 if wide else 0xE0,
                     0x0022 if wide else 0x0102)
    struct.pack_into("<H", b, 0x58, 0x20B if wide else 0x10B)
    struct.pack_into("<H", b, 0x58 + 68, 2)
    struct.pack_into("<I", b, 0x58 + (108 if wide else 92), 16)
    return bytes(b)
