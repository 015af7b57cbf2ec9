#!/usr/bin/env bash
# Lays out the release folder build/dist/: Launcher.exe, an example
# Launcher.ini and the bundle guide.
set -euo pipefail
cd "$(dirname "$0")/.."
dist=build/dist
rm -rf "$dist"
mkdir -p "$dist"
cp build/win32/Launcher.exe "$dist/"
# Windows editors and the INI reader are happiest with CR LF line ends.
sed 's/\r*$/\r/' examples/Launcher.ini > "$dist/Launcher.ini"
sed 's/\r*$/\r/' docs/bundle-guide.md > "$dist/BUNDLE-GUIDE.txt"
(cd "$dist" && sha256sum Launcher.exe > SHA256SUMS)
echo "release folder: $dist"
ls -l "$dist"
