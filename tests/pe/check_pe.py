#!/usr/bin/env python3
"""Checks what a shipped Launcher.exe must be: a GUI-subsystem PE of the
expected machine type, at most 46 KB, that imports system DLLs only, with a
manifest asking for elevation and DPI awareness, and a version resource."""
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "advapi32.dll", "shell32.dll", "msvcrt.dll"}
MACHINES = {"i386": (0x14C, 0x10B), "x86-64": (0x8664, 0x20B)}
# 46 KiB: 40 KiB held until the quiet run's own trace lines, its run record
# and the log that cannot be silenced came in (44,544 and 46,080 bytes).
MAX_SIZE = 47104
# Imports are resolved before the launcher's first instruction, while the
# library search still begins in the bundle folder: only these, whose own
# imports stay within themselves and ntdll, may be imported; everything else
# is loaded later from the system folder.
STARTUP_DLLS = {"kernel32.dll", "msvcrt.dll"}
LOAD_LIBRARY_SEARCH_SYSTEM32 = 0x800


def check_library_search(data, dirs, magic, sections, dlls):
    """Only STARTUP_DLLS imported; where the linker filled in the load
    configuration, its DependentLoadFlags restrict the imports' search to the
    system folder (binutils 2.40 leaves it out: it does not know the
    _load_config_used symbol)."""
    if not dlls <= STARTUP_DLLS:
        fail("imports %s before it can restrict the library search; only %s may be imported" %
             (sorted(dlls), sorted(STARTUP_DLLS)))
    rva, size = struct.unpack_from("<II", data, dirs + 10 * 8)
    if rva == 0:
        print("note: no load configuration (the linker does not fill it in)")
        return
    offset = next((raw + rva - va for va, vsize, raw in sections if va <= rva < va + vsize), None)
    if offset is None:
        fail("load configuration at RVA 0x%x outside every section" % rva)
    flags_at = 54 if magic == 0x10B else 78
    struct_size = struct.unpack_from("<I", data, offset)[0]
    if struct_size < flags_at + 2:
        fail("load configuration of %d bytes has no DependentLoadFlags" % struct_size)
    flags = struct.unpack_from("<H", data, offset + flags_at)[0]
    if flags != LOAD_LIBRARY_SEARCH_SYSTEM32:
        fail("DependentLoadFlags 0x%x, expected 0x%x" % (flags, LOAD_LIBRARY_SEARCH_SYSTEM32))


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def read_resources(data, sections, rsrc_rva):
    """Returns {(type, id): bytes} for the first language of each resource."""
    def to_offset(rva):
        for va, size, raw in sections:
            if va <= rva < va + size:
                return raw + rva - va
        fail("resource RVA 0x%x outside every section" % rva)

    base = to_offset(rsrc_rva)

    def entries(offset):
        named, ids = struct.unpack_from("<HH", data, offset + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", data, offset + 16 + 8 * i)
            yield name, target

    found = {}
    for type_id, type_target in entries(base):
        for res_id, res_target in entries(base + (type_target & 0x7FFFFFFF)):
            for _, lang_target in entries(base + (res_target & 0x7FFFFFFF)):
                rva, size = struct.unpack_from("<II", data, base + lang_target)
                found[(type_id, res_id)] = data[to_offset(rva):to_offset(rva) + size]
                break
    return found


def main(path, machine, objdump):
    data = open(path, "rb").read()
    if len(data) > MAX_SIZE:
        fail("%d bytes, more than the %d allowed" % (len(data), MAX_SIZE))
    if data[:2] != b"MZ":
        fail("not an MZ executable")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        fail("no PE signature")
    machine_type, nsections, _, _, _, optsize, _ = struct.unpack_from("<HHIIIHH", data, pe + 4)
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    want_machine, want_magic = MACHINES[machine]
    if (machine_type, magic) != (want_machine, want_magic):
        fail("machine 0x%x magic 0x%x, expected 0x%x 0x%x" % (machine_type, magic, want_machine, want_magic))
    subsystem = struct.unpack_from("<H", data, opt + 68)[0]
    if subsystem != 2:
        fail("subsystem %d, expected 2 (Windows GUI)" % subsystem)
    dirs = opt + (96 if magic == 0x10B else 112)
    rsrc_rva = struct.unpack_from("<I", data, dirs + 2 * 8)[0]
    sections = []
    for i in range(nsections):
        s = opt + optsize + 40 * i
        vsize, va, rawsize, raw = struct.unpack_from("<IIII", data, s + 8)
        sections.append((va, max(vsize, rawsize), raw))

    dump = subprocess.run([objdump, "-p", path], capture_output=True, text=True, check=True).stdout
    dlls = {line.split(":", 1)[1].strip().lower() for line in dump.splitlines() if "DLL Name:" in line}
    if not dlls or not dlls <= SYSTEM_DLLS:
        fail("imports %s; only system DLLs %s are allowed" % (sorted(dlls), sorted(SYSTEM_DLLS)))
    check_library_search(data, dirs, magic, sections, dlls)
    if "__wgetmainargs" not in dump:
        fail("no wide start-up: the program is not entered through wWinMain")

    resources = read_resources(data, sections, rsrc_rva)
    manifest = resources.get((24, 1))
    if manifest is None:
        fail("no manifest resource")
    root = ET.fromstring(manifest)
    level = [e for e in root.iter() if e.tag.endswith("requestedExecutionLevel")]
    if len(level) != 1 or level[0].get("level") != "requireAdministrator" or level[0].get("uiAccess") != "false":
        fail("manifest does not ask for requireAdministrator without UI access")
    dpi = [e.text for e in root.iter() if e.tag.endswith("}dpiAware")]
    if dpi != ["true"]:
        fail("manifest does not declare DPI awareness")
    version = resources.get((16, 1))
    if version is None or "OriginalFilename".encode("utf-16-le") not in version:
        fail("no version resource")
    print("OK: %s is a %s GUI executable of %d bytes importing %s, elevated and DPI-aware, "
          "with version info" % (path, machine, len(data), ", ".join(sorted(dlls))))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3])
