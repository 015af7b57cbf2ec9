#!/usr/bin/env bash
# Lays out the release folder build/dist/: Launcher.exe, an example
# Launcher.ini and the bundle guide (the last section of the README).
set -euo pipefail
cd "$(dirname "$0")/.."
dist=build/dist
rm -rf "$dist"
mkdir -p "$dist"
cp build/win32/Launcher.exe "$dist/"
# Windows editors and the INI reader are happiest with CR LF line ends.
sed 's/\r*$/\r/' examples/Launcher.ini > "$dist/Launcher.ini"
sed -n '/^## Bundle guide$/,$p' README.md | sed 's/^#//; s/\r*$/\r/' > "$dist/BUNDLE-GUIDE.txt"
[ -s "$dist/BUNDLE-GUIDE.txt" ] || { echo "dist: no bundle guide in README.md" >&2; exit 1; }
(cd "$dist" && sha256sum Launcher.exe > SHA256SUMS)
echo "release folder: $dist"
ls -l "$dist"
