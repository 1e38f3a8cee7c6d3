#!/usr/bin/env bash
# Builds the release archives a player downloads:
#   dist/glimmerholt-VERSION-windows-x64.zip      glimmerholt.exe and README.txt
#   dist/glimmerholt-VERSION-linux-x86_64.tar.gz  glimmerholt and README.txt
# each inside a folder of the same name. The version is the one CMakeLists.txt declares.
#
# Usage: scripts/package.sh [--out DIR] [--from BUILD_DIR] [linux] [windows]
#   linux, windows  only these archives (default: both)
#   --out DIR       where the archives go (default: dist)
#   --from DIR      take the program from this build folder instead of building the
#                   preset (with one platform only)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

out=dist from="" platforms=()
while [ $# -gt 0 ]; do
    case $1 in
        --out) out=${2:?--out needs a folder}; shift 2 ;;
        --from) from=${2:?--from needs a build folder}; shift 2 ;;
        linux | windows) platforms+=("$1"); shift ;;
        *) echo "package.sh: unknown argument \"$1\"" >&2; exit 2 ;;
    esac
done
[ ${#platforms[@]} -gt 0 ] || platforms=(linux windows)
if [ -n "$from" ] && [ ${#platforms[@]} -ne 1 ]; then
    echo "package.sh: --from takes one platform, linux or windows" >&2
    exit 2
fi

# The cross compiler, Wine (which draws the icon at build time), ImageMagick and zip.
[ -n "$from" ] || scripts/install-deps.sh
# Wine works in the project's own prefix, as in the test command, not in ~/.wine.
export WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}" WINEDEBUG="${WINEDEBUG:--all}"

version=$(sed -n 's/^project(glimmerholt VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package.sh: no version in CMakeLists.txt" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The program from the preset's build (built here) or from the folder given.
program_of() {
    local preset=$1 name=$2
    if [ -n "$from" ]; then
        echo "$from/$name"
        return
    fi
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target glimmerholt -j "$(nproc)" >&2
    echo "$root/build/$preset/$name"
}

# stage FOLDER PROGRAM STRIP LINE_END: a fresh folder under the staging area with the
# stripped program and the read-me (lines ending in LINE_END).
stage() {
    local folder=$1 program=$2 strip=$3 line_end=$4
    [ -x "$program" ] || { echo "package.sh: $program was not built" >&2; exit 1; }
    rm -rf "$staging/$folder"
    mkdir -p "$staging/$folder"
    cp "$program" "$staging/$folder/"
    "$strip" "$staging/$folder/$(basename "$program")"
    sed -e "s/@VERSION@/$version/" -e "s/\$/$line_end/" docs/release-readme.txt >"$staging/$folder/README.txt"
}

staging=$(mktemp -d "${TMPDIR:-/tmp}/glimmerholt-package.XXXXXX")
trap 'rm -rf "$staging"' EXIT

for platform in "${platforms[@]}"; do
    case $platform in
        linux)
            folder=glimmerholt-$version-linux-x86_64
            stage "$folder" "$(program_of native glimmerholt)" strip ""
            rm -f "$out/$folder.tar.gz"
            tar -C "$staging" --owner=0 --group=0 --numeric-owner --sort=name -czf "$out/$folder.tar.gz" "$folder"
            echo "$out/$folder.tar.gz"
            ;;
        windows)
            folder=glimmerholt-$version-windows-x64
            # Notepad and the other Windows tools expect CR LF line ends.
            stage "$folder" "$(program_of windows glimmerholt.exe)" x86_64-w64-mingw32-strip $'\r'
            rm -f "$out/$folder.zip"
            (cd "$staging" && zip -q -X -r "$out/$folder.zip" "$folder")
            echo "$out/$folder.zip"
            ;;
    esac
done
