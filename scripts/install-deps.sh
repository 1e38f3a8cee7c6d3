#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test Glimmerholt. Needs root.
# Pass "play" to install only what building and playing the Linux build needs.
set -euo pipefail

play_packages=(cmake make g++ libasound2-dev)
test_packages=(cmake make g++ googletest libgtest-dev libbenchmark-dev mingw-w64 g++-mingw-w64-x86-64-posix
  wine wine64 xvfb xdotool tmux xterm openbox x11-utils imagemagick tesseract-ocr tesseract-ocr-eng libasound2-dev clang libclang-rt-14-dev python3 sox)

if [ "${1:-}" = play ]; then packages=("${play_packages[@]}"); else packages=("${test_packages[@]}"); fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run this script as root (or install them with apt-get) and try again." >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
