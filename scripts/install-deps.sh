#!/usr/bin/env bash
# Installs what building and testing the launcher needs on Debian 12, and
# nothing when it is all there already.  Runs as root (or through sudo).
set -euo pipefail

packages=(
  build-essential cmake make ninja-build python3 libgtest-dev libcli11-dev nlohmann-json3-dev
  libtoml11-dev robin-map-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 wine32:i386 xvfb osslsigncode openssl
  python3-jsonschema python3-yaml python3-junitparser unicode-data pre-commit git
)
# npm for the SARIF schema below; a Node.js that brings its own npm is kept.
command -v npm >/dev/null 2>&1 || packages+=(npm)

# The checker's tests validate its SARIF output against the SARIF 2.1.0
# schema that the SARIF multitool ships.
sarif_package=@microsoft/sarif-multitool-linux@5.7.0
install_sarif_schema() {
  local root
  root=$(npm root -g)
  [ -f "$root/@microsoft/sarif-multitool-linux/sarif-2.1.0.json" ] && return 0
  echo "install-deps: installing $sarif_package (npm)"
  npm install -g --no-fund --no-audit "$sarif_package" >/dev/null
}

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  install_sarif_schema
  echo "install-deps: everything is installed"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}" </dev/null
install_sarif_schema
