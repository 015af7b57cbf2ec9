#!/usr/bin/env python3
"""launcher-check as shipped needs no shared library.

  check_static.py --checker FILE --bundle DIR --work DIR

Reads the program's ELF headers (no interpreter, no needed library), then
runs it in a root that holds nothing but the program and two bundles: no C
library, no loader, no converter modules, no /proc, no /etc.  There its
report of each bundle, its preview and its --json report must be the bytes
it prints on this machine; one bundle is written in code page 1251.
The root is entered by chroot, as root directly and otherwise inside a user
namespace of its own (unshare).
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
from pathlib import Path

failures = []


def check(ok, what):
    print("%s %s" % ("ok" if ok else "FAIL", what))
    if not ok:
        failures.append(what)
    return ok


PT_INTERP, PT_DYNAMIC, DT_NEEDED = 3, 2, 1


def elf_links(path):
    """(interpreter or None, [needed libraries]) of a 64- or 32-bit
    little-endian ELF file."""
    data = path.read_bytes()
    if data[:4] != b"\x7fELF" or data[5] != 1:
        raise ValueError("%s is no little-endian ELF file" % path)
    wide = data[4] == 2
    if wide:
        phoff, = struct.unpack_from("<Q", data, 0x20)
        phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    else:
        phoff, = struct.unpack_from("<I", data, 0x1C)
        phentsize, phnum = struct.unpack_from("<HH", data, 0x2A)
    interpreter, needed = None, []
    for index in range(phnum):
        at = phoff + index * phentsize
        kind, = struct.unpack_from("<I", data, at)
        if wide:
            offset, = struct.unpack_from("<Q", data, at + 8)
            size, = struct.unpack_from("<Q", data, at + 32)
        else:
            offset, = struct.unpack_from("<I", data, at + 4)
            size, = struct.unpack_from("<I", data, at + 16)
        if kind == PT_INTERP:
            interpreter = data[offset:offset + size].rstrip(b"\0").decode()
        elif kind == PT_DYNAMIC:
            step = 16 if wide else 8
            for entry in range(offset, offset + size, step):
                tag, = struct.unpack_from("<q" if wide else "<i", data, entry)
                if tag == DT_NEEDED:
                    needed.append(entry)
    return interpreter, needed


def in_root(root, argv):
    """argv run inside root, with nothing of this machine reachable."""
    chroot = [shutil.which("chroot") or "/usr/sbin/chroot", str(root)] + argv
    if os.geteuid() != 0:
        chroot = [shutil.which("unshare") or "/usr/bin/unshare", "--user",
                  "--map-root-user"] + chroot
    return subprocess.run(chroot, capture_output=True, stdin=subprocess.DEVNULL, env={})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--checker", required=True)
    parser.add_argument("--bundle", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    checker, bundle, work = (Path(p).resolve() for p in (args.checker, args.bundle, args.work))

    interpreter, needed = elf_links(checker)
    check(interpreter is None, "no program interpreter (%s)" % interpreter)
    check(not needed, "no needed shared library")

    root = work / "root"
    if work.exists():
        shutil.rmtree(work)
    root.mkdir(parents=True)
    shutil.copy(checker, root / "launcher-check")
    shutil.copytree(bundle, root / "bundle")
    # A bundle written in an ANSI code page beyond ASCII: its characters come
    # from tables inside the program, not from converter modules of the machine.
    cyrillic = root / "cyrillic"
    cyrillic.mkdir()
    (cyrillic / "Launcher.ini").write_bytes(
        "[Main]\r\nPatchBranding=Обновление\r\nBranding=Жук\r\n[Run]\r\nupd.exe=/q\r\n"
        "[Apps]\r\nupd.exe=Жук 1\r\n".encode("cp1251"))
    check(sorted(p.name for p in root.iterdir()) == ["bundle", "cyrillic", "launcher-check"],
          "the root holds the program and the bundles alone")

    for name, argv in (("check", ["bundle"]), ("json", ["--format", "json", "bundle"]),
                       ("preview", ["preview", "bundle"]), ("help", ["--help"]),
                       ("code page 1251", ["--codepage", "1251", "--format", "json", "cyrillic"]),
                       ("code page 1251 text", ["--codepage", "1251", "cyrillic"])):
        here = subprocess.run([str(root / "launcher-check")] + argv, cwd=root, capture_output=True,
                              stdin=subprocess.DEVNULL)
        there = in_root(root, ["/launcher-check"] + argv)
        if not check(there.returncode == here.returncode,
                     "%s: exit status %d in the empty root, %d here"
                     % (name, there.returncode, here.returncode)):
            print(there.stderr.decode(errors="replace"))
        check(there.stdout == here.stdout and there.stdout,
              "%s: the same report in the empty root" % name)
        if name.startswith("code page"):
            check("Обновление".encode() in there.stdout,
                  "%s: the Cyrillic branding read in the empty root" % name)

    for failure in failures:
        print("FAILED: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
