"""A corpus of malformed Launcher.ini files, made afresh for every run from a
fixed seed, so that a failure can be repeated byte for byte.

Files the launcher cannot make sense of must end the run quietly; files
whose damage leaves a usable part must run that part, and there the whole
run is compared with what it must be.
"""

import random

from bench import Setup
from robust_bench import Case
from scenarios import (BRANDING, CANCEL_LINE, CAPTION, MAIN, OK_LINE, Expect, Trace,
                       arch_section, cancel_question, ini, nothing_found, summary, way_out_b_log)

SEED = 20261218

# A whole application section is read first into 10240 characters (the
# reader's terminator included); what does not fit is read again, larger.
SECTION_ROOM = 10240


def _random(name):
    return random.Random("%d %s" % (SEED, name))


def _crlf(text):
    return text.replace("\n", "\r\n").encode("cp1252")


def _random_bytes(name, size):
    data = bytearray(_random(name).getrandbits(8) for _ in range(size))
    # A byte-order mark would make it a text file of another encoding.
    if data[:2] in (b"\xff\xfe", b"\xfe\xff") or data[:3] == b"\xef\xbb\xbf":
        data[0] = 0x20
    return bytes(data)


def _one_patch_ini(bench, parameters="/exit:0", main=MAIN):
    return ini(main, (arch_section(bench), ["p.exe=" + parameters]), ("Apps", ["p.exe=App P"]))


def _one_patch_run(bench, parameters="/exit:0", caption=CAPTION):
    trace = Trace(bench).begin()
    trace.arch()
    trace.patches_begin()
    trace.launch("p.exe", parameters, OK_LINE)
    return Expect(log=trace.end(), boxes=[summary(caption, ["App P"])],
                  starts=[("p.exe", parameters)])


def _garbage_cases(bench):
    """Files with nothing usable in them: any way out will do, as long as
    the run ends well."""
    for name, data in [
        ("empty file", b""),
        ("64 random bytes", _random_bytes("64", 64)),
        ("4 KB of random bytes", _random_bytes("4k", 4096)),
        ("64 KB of random bytes", _random_bytes("64k", 65536)),
        ("random bytes with line ends and brackets",
         bytes(_random("lines").choice(b"[]=;\r\n\x00\x1a\xffaZ%") for _ in range(8192))),
        ("NUL bytes only", b"\x00" * 4096),
        ("unterminated section headers",
         _crlf("[Main\nPatchBranding=X\n[Run64\np.exe=/exit:0\n[Run32\np.exe=/exit:0\n"
               "[Run\np.exe=/exit:0\n[Apps\np.exe=App P\n[\n[[[[\n[Run64]]\n")),
        ("a header that never ends, 100 KB long", b"[Run64" + b"x" * 102400),
    ]:
        yield Case(name, Setup(ini=""), ini_bytes=data)


def _damaged_cases(bench):
    section = arch_section(bench)

    text = _one_patch_ini(bench)
    yield Case("random bytes before the sections", Setup(ini="", patches=("p.exe",)),
               ini_bytes=b"x" + _random_bytes("before", 4096).replace(b"[", b"(") + b"\r\n" +
               _crlf(text), expect=_one_patch_run(bench))
    yield Case("random bytes after the sections", Setup(ini="", patches=("p.exe",)),
               ini_bytes=_crlf(text) + _random_bytes("after", 4096).replace(b"[", b"("),
               expect=_one_patch_run(bench))

    # NUL bytes inside names and values cut them where they stand.
    yield Case("NUL bytes inside lines", Setup(ini="", patches=("p.exe",)),
               ini_bytes=_crlf("[Main]\nPatchBranding=%s\nBranding=%s\n[%s]\np.exe=/exit:0\n"
                               "q.exe=/exit:0\n[Apps]\np.exe=App P\n" %
                               (CAPTION, BRANDING, section)).replace(
                                   b"q.exe=", b"q\x00.exe=").replace(b"[Apps]", b"[Ap\x00ps]"),
               check=_starts_only(["p.exe"]))

    # A header without its closing bracket opens no section: the reader
    # drops its line and keeps those after it in the section before, so the
    # run section lists p.exe twice, both with the first value, and there is
    # no Apps section.  Both entries run.
    trace = Trace(bench).begin()
    trace.arch()
    trace.patches_begin()
    trace.launch("p.exe", "/exit:0", OK_LINE)
    trace.launch("p.exe", "/exit:0", OK_LINE)
    yield Case("an unterminated header between sections", Setup(ini="", patches=("p.exe",)),
               ini_bytes=_crlf(ini(MAIN, (section, ["p.exe=/exit:0"])) +
                               "[Apps\np.exe=App P\n"),
               expect=Expect(log=trace.end(), boxes=[summary(CAPTION, ["", ""])],
                             starts=[("p.exe", "/exit:0"), ("p.exe", "/exit:0")]))

    # Lines of "=" only: keys without a name, which are never taken.
    equals = ["=", "==", "===", "=/exit:0", "= ="]
    yield Case("lines of = only", Setup(ini="", patches=("p.exe",)),
               ini_bytes=_crlf("\n".join(equals * 200) + "\n" +
                               ini(MAIN, (section, equals), ("Run", equals),
                                   ("Apps", equals))),
               expect=Expect(log=way_out_b_log(bench)))
    trace = Trace(bench).begin()
    trace.arch()
    trace.no_section("marrowfen 9")
    trace.patches_begin()
    yield Case("an application section of = lines", Setup(
        ini=ini(MAIN, (section, ["mf.exe=/exit:0"]), ("Apps", equals + ["mf.exe=Marrowfen 9"]),
                ("Marrowfen 9", equals * 100)), patches=("mf.exe",),
        registry=[("MarrowfenSuite9", "32")]),
        expect=Expect(log=trace.end(), boxes=[nothing_found(CAPTION, BRANDING)]))

    # UTF-16 without a byte-order mark reads as single bytes: every name then
    # has NUL bytes between its letters, and none matches.
    text = _one_patch_ini(bench).replace("\n", "\r\n")
    for name, encoding in [("UTF-16LE without byte-order mark", "utf-16-le"),
                           ("UTF-16BE without byte-order mark", "utf-16-be")]:
        yield Case(name, Setup(ini="", patches=("p.exe",)), ini_bytes=text.encode(encoding),
                   expect=Expect(log=way_out_b_log(bench)))

    # A file of 1 MB: values longer than their first read are used whole.
    long_caption = "C" * 600
    parameters = "/exit:0 " + "x" * 2000
    filler = ("Filler", ["x=" + "x" * (1 << 20)])
    yield Case("1 MB file with values longer than their first read", Setup(
        ini=ini(filler) + _one_patch_ini(
            bench, parameters, ("Main", ["PatchBranding=" + long_caption, "Branding=" + BRANDING])),
        patches=("p.exe",)),
        expect=_one_patch_run(bench, parameters, long_caption))

    # Thousands of sections before the ones that count.
    sections = [("Section %d" % i, ["key%d=value %d" % (i, i)]) for i in range(5000)]
    yield Case("5000 sections before the bundle's own", Setup(
        ini=ini(*sections) + _one_patch_ini(bench), patches=("p.exe",)),
        expect=_one_patch_run(bench))

    # An application section far larger than its first read: every uninstall
    # key is probed, in order, up to the first that exists; before, only those
    # whose entry ended within the first read were, and none of them exists.
    keys = ["UninstallKey%04d" % i for i in range(2000)]
    first_read = 0
    end = 0
    for key in keys:
        end += len(key) + 1
        if end <= SECTION_ROOM - 2:
            first_read += 1
    trace = Trace(bench).begin()
    trace.arch()
    trace.installed("marrowfen 9", [False] * first_read + [True])
    trace.patches_begin()
    trace.launch("mf.exe", "/exit:0", OK_LINE)
    yield Case("an application section of 2000 uninstall keys", Setup(
        ini=ini(MAIN, (section, ["mf.exe=/exit:0"]), ("Apps", ["mf.exe=Marrowfen 9"]),
                ("Marrowfen 9", keys)), patches=("mf.exe",),
        registry=[(keys[-1], "32"), (keys[first_read], "32")]),
        expect=Expect(log=trace.end(), boxes=[summary(CAPTION, ["Marrowfen 9"])],
                      starts=[("mf.exe", "/exit:0")]))

    # Format directives in every text the launcher logs or shows stay text.
    directives = "%s%n%d"
    caption = "%n%s %x"
    branding = "%s%n%d%p"
    patch = directives + ".exe"
    app = "Marrowfen " + directives
    trace = Trace(bench).begin()
    trace.arch()
    trace.installed(app.lower(), [False])
    trace.patches_begin()
    trace.launch(patch, "/exit:0 " + directives, OK_LINE)
    trace.launch("ask.exe", "/exit:1602 %n", CANCEL_LINE)
    yield Case('"%s%n%d" in names and values', Setup(
        ini=ini(("Main", ["PatchBranding=" + caption, "Branding=" + branding]),
                (section, ["mf.exe=/exit:0", patch + "=/exit:0 " + directives,
                           "ask.exe=/exit:1602 %n"]),
                ("Apps", ["mf.exe=" + app, patch + "=" + directives, "ask.exe=%n%n"]),
                (app, [directives + "=%n"])),
        patches=("mf.exe", patch, "ask.exe"), answers="c"),
        expect=Expect(log=trace.end(), boxes=[
            cancel_question(caption, branding, False, "Cancel"), summary(caption, [directives])],
            starts=[(patch, "/exit:0 " + directives), ("ask.exe", "/exit:1602 %n")]))


def _starts_only(patches):
    def check(bench, outcome, state):
        started = [name for name, _ in outcome.starts]
        if started != patches:
            return ["patches started: expected %r, actual %r" % (patches, started)]
        return []
    return check


def cases(bench):
    yield from _garbage_cases(bench)
    yield from _damaged_cases(bench)
