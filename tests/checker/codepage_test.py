#!/usr/bin/env python3
"""An ANSI Launcher.ini in each Windows ANSI code page: --fix without
--codepage leaves it as it is and its encoding finding names the code pages
that read other text from it; --fix --codepage N saves it as UTF-16 LE with a
byte-order mark, every character kept, and the report shows the caption as
written.  Python's own codecs write the files.

  codepage_test.py --check launcher-check --work DIR
  codepage_test.py --check launcher-check --work DIR --exe LauncherCheck.exe --prefix P
"""

import argparse
import shutil
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "wine"))
import bench  # noqa: E402

# (code page, a caption in its script); 1258's tone mark is a character of
# its own (U+0301), as the code page writes it.
ROWS = [
    (874, "ปรับปรุง"),
    (932, "更新プログラム"),
    (936, "更新程序"),
    (949, "업데이트"),
    (950, "更新程式"),
    (1250, "Aktualizace źžłńů"),
    (1251, "Обновление"),
    (1252, "Mise à jour €"),
    (1253, "Ενημέρωση"),
    (1254, "Güncelleştirme"),
    (1255, "עדכון"),
    (1256, "تحديث"),
    (1257, "Atnaujinimas ąčęėįšųūž"),
    (1258, "Ca\u0301p nhâ\u0323t"),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--exe")
    parser.add_argument("--prefix")
    options = parser.parse_args()
    work = Path(options.work).resolve()
    if work.exists():
        shutil.rmtree(work)
    env = None
    if options.exe:
        env = bench.wine_environment(Path(options.prefix).resolve())
        env["LC_ALL"] = "C.UTF-8"
        env.pop("DISPLAY", None)

    def run(*arguments):
        arguments = list(arguments)
        if options.exe:
            arguments[-1] = "Z:" + arguments[-1].replace("/", "\\")
            command = bench.wine_command(["wine", options.exe, *arguments])
        else:
            command = [options.check, *arguments]
        return subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=120)

    failures = []
    for codepage, caption in ROWS:
        wrong = []
        folder = work / str(codepage)
        folder.mkdir(parents=True)
        text = "[Main]\r\nPatchBranding=%s\r\nBranding=T\r\n[Run]\r\na.exe=/q\r\n" % caption
        written = text.encode("cp%d" % codepage)
        (folder / "Launcher.ini").write_bytes(written)
        (folder / "a.exe").write_bytes(b"MZ")
        plain = run("--fix", "--unsafe-fixes", str(folder))
        report = plain.stdout.decode("utf-8", "replace")
        if (folder / "Launcher.ini").read_bytes() != written:
            wrong.append("fixed without --codepage")
        finding = [line for line in report.splitlines() if line.endswith("[encoding]")]
        if codepage != 1252 and not (finding and str(codepage) in finding[0] and
                                     "--codepage" in finding[0]):
            wrong.append("the encoding finding names neither %d nor --codepage: %r"
                         % (codepage, finding))
        fixed = run("--fix", "--unsafe-fixes", "--codepage", str(codepage), str(folder))
        after = (folder / "Launcher.ini").read_bytes()
        if after != b"\xff\xfe" + text.encode("utf-16-le"):
            wrong.append("--codepage %d: not the text as written: %r"
                         % (codepage, after[2:].decode("utf-16-le", "replace")))
        if ('caption (PatchBranding): "%s"' % caption).encode() not in fixed.stdout:
            wrong.append("the report does not show the caption as written")
        if wrong:
            failures.append(str(codepage))
            print("FAIL %d: %s\n  %s" % (codepage, "; ".join(wrong), fixed.stderr[-300:]))
        else:
            print("ok   %d" % codepage)
    print("%s: %s" % ("FAIL" if failures else "ok",
                      ", ".join(failures) or "every code page kept every character"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
