#!/usr/bin/env bash
# make demo: the launcher's main job on the example bundle, under Wine.
#
# Lays out examples/Launcher.ini with Launcher.exe and the demo patches in a
# Wine prefix of its own (build/demo/prefix, made on the first run and reused
# after), registers Marrowfen 9 there as installed, runs Launcher.exe and
# prints what happened: the message boxes, the patches with their exit codes
# and the run's part of launcher.log.  Last, launcher-check preview runs the
# same bundle on a description of the same machine and says whether it
# agrees with the real run.
#
# With a display ($DISPLAY set and reachable) you answer the boxes yourself.
# Without one it runs under an Xvfb of its own and answers them itself.
# Needs no input; the build comes first (make demo builds the win32 preset).
#   DEMO_PREFIX   another Wine prefix to use
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$root/build/win32
demo=$root/build/demo
prefix=${DEMO_PREFIX:-$demo/prefix}
wine_log=$demo/wine.log
bundle_name="Demo Bundle"
bundle_windows='C:\Demo Bundle\'
control_name=pl-demo
control_windows='C:\pl-demo\'

for file in "$build/Launcher.exe" "$build/examples/mf9upd.exe" "$build/examples/sharedrt.exe" \
            "$build/examples/box_watcher.exe" "$build/helpers/runner.exe" \
            "$build/helpers/box_answerer.exe"; do
  if [ ! -f "$file" ]; then
    echo "demo: $file is missing; build first: make win32" >&2
    exit 1
  fi
done
mkdir -p "$demo"
: >"$wine_log"
# The preview's tool: the host build of launcher-check.
cmake --preset host >/dev/null
cmake --build build/host --target launcher-check -j "${JOBS:-6}" >/dev/null

# First step: the bundle checker on the example bundle, laid out as below,
# tells what the launcher will do with it before anything runs.
checked=$demo/checked-bundle
rm -rf "$checked"
mkdir -p "$checked"
sed 's/\r*$/\r/' examples/Launcher.ini >"$checked/Launcher.ini"
cp "$build/Launcher.exe" "$checked/"
cp "$build/examples/mf9upd.exe" "$checked/mf9upd64.exe"
cp "$build/examples/mf9upd.exe" "$checked/mf9upd32.exe"
cp "$build/examples/sharedrt.exe" "$checked/sharedrt.exe"
echo "demo: launcher-check on the example bundle:"
if ! "$root/build/tools/launcher-check" "$checked" | sed 's/^/  | /'; then
  echo "demo: the example bundle does not check clean (see the findings above)" >&2
  exit 1
fi

export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# A 64-bit Windows; its temporary directory is the prefix's own.
unset WINEARCH TEMP TMP

wine_quietly() { wine "$@" </dev/null >>"$wine_log" 2>&1; }

xvfb_pid=""
box_pid=""
finish() {
  [ -n "$box_pid" ] && kill "$box_pid" 2>/dev/null || true
  wineserver -k </dev/null >>"$wine_log" 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap finish EXIT

display_reachable() {
  [ -n "${DISPLAY:-}" ] || return 1
  python3 - "$DISPLAY" <<'EOF'
import re, socket, sys
match = re.fullmatch(r"(?:unix)?(?P<host>[^:]*):(?P<number>\d+)(?:\.\d+)?", sys.argv[1])
if not match:
    sys.exit(1)
number = int(match["number"])
try:
    if match["host"] in ("", "unix"):
        sock = socket.socket(socket.AF_UNIX)
        sock.settimeout(3)
        sock.connect("/tmp/.X11-unix/X%d" % number)
    else:
        sock = socket.create_connection((match["host"], 6000 + number), timeout=3)
    sock.close()
except OSError:
    sys.exit(1)
EOF
}

if display_reachable; then
  mode=user
  run_timeout_ms=1800000
else
  mode=auto
  run_timeout_ms=120000
  # Xvfb picks a free display number itself and tells it through a file.
  rm -f "$demo/xvfb.display"
  exec {display_fd}>"$demo/xvfb.display"
  Xvfb -displayfd "$display_fd" -screen 0 1024x768x24 -nolisten tcp </dev/null \
    >"$demo/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec {display_fd}>&-
  for _ in $(seq 100); do
    [ -s "$demo/xvfb.display" ] && break
    sleep 0.1
  done
  if [ ! -s "$demo/xvfb.display" ]; then
    echo "demo: Xvfb did not start (see $demo/xvfb.log)" >&2
    exit 1
  fi
  export DISPLAY=":$(tr -d '[:space:]' <"$demo/xvfb.display")"
fi

# Nothing of an earlier demo may keep talking to an old display.
wineserver -k </dev/null >>"$wine_log" 2>&1 || true
if [ ! -f "$prefix/system.reg" ]; then
  echo "demo: making the Wine prefix $prefix (once; about half a minute)"
  if ! wineboot -i </dev/null >>"$wine_log" 2>&1; then
    echo "demo: wineboot failed (see $wine_log)" >&2
    exit 1
  fi
fi
echo "demo: registering Marrowfen 9 as installed"
wine_quietly reg add 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\MarrowfenSuite9' \
  /v DisplayName /d "Marrowfen 9" /reg:32 /f

# The bundle: the example Launcher.ini with CR LF line ends, the launcher and
# the patches under the names the file gives them.
bundle=$prefix/drive_c/$bundle_name
control=$prefix/drive_c/$control_name
rm -rf "$bundle" "$control"
mkdir -p "$bundle" "$control"
sed 's/\r*$/\r/' examples/Launcher.ini >"$bundle/Launcher.ini"
cp "$build/Launcher.exe" "$bundle/"
cp "$build/examples/mf9upd.exe" "$bundle/mf9upd64.exe"
cp "$build/examples/mf9upd.exe" "$bundle/mf9upd32.exe"
cp "$build/examples/sharedrt.exe" "$bundle/sharedrt.exe"

temp_dir=$prefix/drive_c/users/$(id -un)/Temp
log_offset=$(stat -c %s "$temp_dir/launcher.log" 2>/dev/null || echo 0)

if [ "$mode" = user ]; then
  echo "demo: running Launcher.exe on your display ($DISPLAY): answer its message boxes there"
  wine "$build/examples/box_watcher.exe" "/out:${control_windows}boxes" \
    "/stop:${control_windows}stop" </dev/null >>"$wine_log" 2>&1 &
else
  echo "demo: no display found: running under a private Xvfb ($DISPLAY)"
  echo "demo: the message boxes are answered automatically (OK)"
  wine "$build/helpers/box_answerer.exe" "/out:${control_windows}boxes" \
    "/stop:${control_windows}stop" "/timeout:$((run_timeout_ms + 60000))" \
    </dev/null >>"$wine_log" 2>&1 &
fi
box_pid=$!
wine_quietly "$build/helpers/runner.exe" "/out:${control_windows}result" \
  "/timeout:$run_timeout_ms" "${bundle_windows}Launcher.exe" || true
: >"$control/stop"
wait "$box_pid" || true
box_pid=""

python3 - "$mode" "$DISPLAY" "$prefix" "$bundle_windows" "$control" "$temp_dir" "$log_offset" \
  <<'EOF'
import re, sys
from pathlib import Path

mode, display, prefix, bundle_windows, control, temp_dir, log_offset = sys.argv[1:]
control, temp_dir = Path(control), Path(temp_dir)
OUTCOMES = ("Execution was successful", "Reboot required",
            "Execution failed for the actual component",
            "The actual component being upgraded may be missing or the patch updates a "
            "different version of the program.", "Error occured, exiting...",
            "User pressed OK. Exiting...",
            "User pressed CANCEL. Installation process will continue with the remaining "
            "components...")


def unescape(text):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r", "t": "\t"}.get(m[1], m[1]), text)


def windows_to_linux(path):
    """C:\\x\\y in the prefix as a Linux path (drive C only)."""
    if not re.match(r"[A-Za-z]:\\", path):
        return None
    return Path(prefix) / "dosdevices" / (path[0].lower() + ":") / Path(*path[3:].split("\\"))


result_file = control / "result"
result = result_file.read_text().strip() if result_file.exists() else "no result"
boxes = []
box_file = control / "boxes"
if box_file.exists():
    for line in box_file.read_text(encoding="utf-8").splitlines():
        fields = line.split("\t")
        if fields[0] in ("box", "foreign") and len(fields) == 5:
            boxes.append((fields[0], unescape(fields[1]), unescape(fields[2]), fields[3], fields[4]))

log_path = temp_dir / "launcher.log"
data = log_path.read_bytes() if log_path.exists() else b""
offset = int(log_offset)
run_log = (data[offset:] if len(data) >= offset else data).decode("latin-1")
log_lines = [line for line in run_log.split("\r\n") if line != ""]

patches = []
for index, line in enumerate(log_lines):
    text = line.strip()
    if not text.startswith("Executable to launch: "):
        continue
    executable = text[len("Executable to launch: "):]
    parameters = ""
    if index + 1 < len(log_lines):
        following = log_lines[index + 1].strip()
        if following.startswith("With command-line parameters:"):
            parameters = following[len("With command-line parameters:"):].strip()
    outcome = None
    if index + 2 < len(log_lines) and log_lines[index + 2].strip() in OUTCOMES:
        outcome = log_lines[index + 2].strip()
    exit_code = "not started (no such file)" if outcome is None else "unknown"
    own_log = None
    # The example quotes its log paths: /log "__TEMP__\...".
    match = re.search(r'/log\s+(?:"([^"]*)"|(\S+))', parameters)
    if match and outcome is not None:
        own_log = match[1] or match[2]
        linux = windows_to_linux(own_log)
        if linux is not None and linux.exists():
            lines = linux.read_text(errors="replace").splitlines()
            starts = [i for i, l in enumerate(lines) if " started ===" in l]
            for l in lines[starts[-1] if starts else 0:]:
                found = re.search(r"Exit code (\d+)", l)
                if found:
                    exit_code = found[1]
    patches.append((executable.rsplit("\\", 1)[-1], parameters, exit_code, outcome, own_log))

print()
print("=== make demo: %sLauncher.exe, the example bundle ===" % bundle_windows)
print("Wine prefix %s (64-bit Windows), Marrowfen 9 registered as installed" % prefix)
if mode == "user":
    print("Boxes shown on your display %s and answered by you" % display)
else:
    print("No display found: the run had a private Xvfb (%s) and its boxes were answered" % display)
    print("automatically (OK)")
print("Launcher.exe ended: %s" % result)
print()
print("Message boxes (%d):" % len(boxes))
for number, (kind, caption, text, buttons, pressed) in enumerate(boxes, 1):
    who = "by you" if pressed == "user" else "automatically: " + pressed
    owner = "" if kind == "box" else " (of another program)"
    print("  %d. caption \"%s\"%s, buttons %s, answered %s" % (number, caption, owner, buttons,
                                                            who))
    for text_line in text.rstrip("\n").split("\n"):
        print("     " + text_line)
if not boxes:
    print("  (none)")
print()
print("Patches (%d run):" % len([p for p in patches if p[3] is not None]))
for name, parameters, exit_code, outcome, own_log in patches:
    if outcome is None:
        print("  %-14s not started: no such file in the bundle" % name)
    else:
        print("  %-14s exit code %-5s %s" % (name, exit_code, outcome))
    print("  %-14s %s" % ("", parameters))
if not patches:
    print("  (none)")
print()
print("launcher.log of this run (C:\\users\\%s\\Temp\\launcher.log):" % temp_dir.parent.name)
for line in log_lines:
    print("  " + line)
if not log_lines:
    print("  (nothing written)")
EOF

python3 scripts/demo_preview.py "$root/build/host/launcher-check" "$demo/preview" "$bundle" \
  "$bundle_windows" "$temp_dir" "C:\\users\\$(id -un)\\Temp" "$log_offset" "$control/boxes" "$mode"
