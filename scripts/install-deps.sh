#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test Glimmerholt. Needs root.
# Pass "play" to install only what building and playing the Linux build needs.
set -euo pipefail

play_packages=(cmake make g++ libasound2-dev)
test_packages=(cmake make g++ googletest libgtest-dev libbenchmark-dev mingw-w64 g++-mingw-w64-x86-64-posix
  wine wine64 xvfb xdotool tmux xterm openbox x11-utils libxfixes3 imagemagick tesseract-ocr tesseract-ocr-eng libasound2-dev clang python3 sox
  zip unzip strace)
# Terminals for the end-to-end tests of other terminals; where the registry lacks one, its
# test is skipped.
optional_test_packages=(xfce4-terminal rxvt-unicode)

# The fuzzers link clang's libFuzzer runtime, which is packaged per clang version: in
# libclang-rt-N-dev where the release has that package, else in libclang-common-N-dev.
# N is the version the release's "clang" package depends on. Prints nothing while the
# package lists are empty (before the first apt-get update).
clang_runtime_package() {
  local version
  version=$(apt-cache depends clang 2>/dev/null | sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1)
  [ -n "$version" ] || return 0
  if apt-cache show --no-all-versions "libclang-rt-$version-dev" 2>/dev/null | grep -q "^Package:"; then
    echo "libclang-rt-$version-dev"
  else
    echo "libclang-common-$version-dev"
  fi
}

if [ "${1:-}" = play ]; then packages=("${play_packages[@]}"); else packages=("${test_packages[@]}"); fi

missing=()
runtime_unknown=0
if [ "${1:-}" != play ]; then
  runtime=$(clang_runtime_package)
  if [ -n "$runtime" ]; then packages+=("$runtime"); else runtime_unknown=1; fi
fi
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for package in "${packages[@]}"; do
  installed "$package" || missing+=("$package")
done
missing_optional=()
if [ "${1:-}" != play ]; then
  for package in "${optional_test_packages[@]}"; do
    installed "$package" || missing_optional+=("$package")
  done
fi
if [ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && [ "$runtime_unknown" -eq 0 ]; then exit 0; fi

if [ "$(id -u)" -ne 0 ]; then
  [ "$runtime_unknown" -eq 0 ] || missing+=("clang's fuzzing runtime (libclang-rt-N-dev)")
  echo "Missing packages: ${missing[*]} ${missing_optional[*]}" >&2
  echo "Run this script as root (or install them with apt-get) and try again." >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
if [ "$runtime_unknown" -eq 1 ]; then
  runtime=$(clang_runtime_package)
  if [ -z "$runtime" ]; then
    echo "This release offers no clang package: the fuzzers cannot be built." >&2
    exit 1
  fi
  missing+=("$runtime")
fi
for package in "${missing_optional[@]}"; do
  if apt-cache show --no-all-versions "$package" 2>/dev/null | grep -q "^Package:"; then
    missing+=("$package")
  else
    echo "$package is not in the package registry: its end-to-end test will be skipped." >&2
  fi
done
[ ${#missing[@]} -gt 0 ] || exit 0
echo "Installing: ${missing[*]}"
apt-get install -y -q --no-install-recommends "${missing[@]}"
