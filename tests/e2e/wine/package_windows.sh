#!/usr/bin/env bash
# The Windows release archive: it holds exactly glimmerholt.exe and the read-me (CR LF
# lines) in a folder named after the version; the .exe reads back, with the cross
# toolchain's tools, its version information, its application manifest (Windows 10 and
# 11, per-monitor DPI awareness) and its icon in every size, and imports only Windows' own
# DLLs; unpacked, it starts in Wine's windowed console under Xvfb and shows its start
# menu, and Exit, Yes in that menu ends it with exit code 0.
# The archive is the one in GLIMMERHOLT_PACKAGE_DIR when that is set (the test command
# packages first), else scripts/package.sh makes one here from BUILD_DIR.
# Environment: VERSION, BUILD_DIR, WINDRES and OBJDUMP (the cross toolchain's).
set -euo pipefail

VERSION=${VERSION:?the version the build carries}
BUILD_DIR=${BUILD_DIR:?the build folder of glimmerholt.exe}
WINDRES=${WINDRES:?the cross toolchain windres}
OBJDUMP=${OBJDUMP:?the cross toolchain objdump}
source "$(dirname "$0")/windowed_console.sh"
wine_run_begin package Xvfb xdotool import convert tesseract wine winepath unzip
export WINEPREFIX=$WORK/prefix
folder=glimmerholt-$VERSION-windows-x64

wait_for() {
    local condition=$1 limit=${2:-15}
    for _ in $(seq $((limit * 4))); do
        if eval "$condition"; then return 0; fi
        sleep 0.25
    done
    return 1
}
menu_text() { [ -n "${window:-}" ] && console_menu_text; }
fail() {
    echo "FAIL: $*" >&2
    if [ -n "${window:-}" ]; then
        echo "--- menu panel (OCR) ---" >&2
        menu_text >&2 || true
    fi
    exit 1
}

if [ -n "${GLIMMERHOLT_PACKAGE_DIR:-}" ]; then
    archive=$GLIMMERHOLT_PACKAGE_DIR/$folder.zip
else
    "$(dirname "$0")/../../../scripts/package.sh" --from "$BUILD_DIR" --out "$WORK/dist" windows >/dev/null ||
        fail "scripts/package.sh could not package $BUILD_DIR"
    archive=$WORK/dist/$folder.zip
fi
[ -s "$archive" ] || fail "no archive $archive"

listing=$(unzip -Z1 "$archive" | sort)
expected=$(printf '%s\n' "$folder/" "$folder/README.txt" "$folder/glimmerholt.exe")
[ "$listing" = "$expected" ] || fail "the archive lists:"$'\n'"$listing"$'\n'"expected:"$'\n'"$expected"
unzip -q "$archive" -d "$WORK/unpacked"
GAME=$WORK/unpacked/$folder/glimmerholt.exe

readme=$WORK/unpacked/$folder/README.txt
for text in "Glimmerholt $VERSION" "W A S D" "--legacy" "--silent" "%APPDATA%\\Glimmerholt\\save.dat"; do
    grep -qF -- "$text" "$readme" || fail "the read-me does not say \"$text\""
done
[ "$(grep -c $'\r$' "$readme")" = "$(wc -l <"$readme")" ] || fail "the read-me's lines do not all end in CR LF"

# The resources as windres writes them back as a resource script.
"$WINDRES" -i "$GAME" -O rc -o "$WORK/resources.rc" || fail "windres cannot read the resources of the .exe"
IFS=. read -r major minor patch <<<"$VERSION"
for text in "FILEVERSION $major, $minor, $patch, 0" "PRODUCTVERSION $major, $minor, $patch, 0" \
    "VALUE \"FileVersion\", \"$VERSION\"" "VALUE \"ProductVersion\", \"$VERSION\"" \
    'VALUE "ProductName", "Glimmerholt"' 'VALUE "OriginalFilename", "glimmerholt.exe"' 'VALUE "FileDescription", "' \
    '1 24 /* RT_MANIFEST */' 'supportedOS Id=""{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}""' \
    '>PerMonitorV2</dpiAwareness>' '>true/pm</dpiAware>' 'requestedExecutionLevel level=""asInvoker""' \
    '1 14 /* RT_GROUP_ICON */'; do
    grep -qF -- "$text" "$WORK/resources.rc" || fail "the resources lack: $text"
done
# The icon group: 16 to 64 pixels and the 256-pixel picture (written as width 0).
for size in 256:'\000' 64:'\100' 48:'\060' 32:'\040' 24:'\030' 16:'\020'; do
    side=${size#*:}
    grep -qF "\"$side$side\\000\\000\", 1, 32," "$WORK/resources.rc" || fail "the icon has no ${size%%:*}-pixel picture"
done

# One self-contained program: Windows' own DLLs only.
dlls=$("$OBJDUMP" -p "$GAME" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$dlls" ] || fail "objdump shows no imports"
foreign=$(printf '%s\n' "$dlls" | grep -vxE 'kernel32\.dll|user32\.dll|winmm\.dll|msvcrt\.dll|api-ms-win-[a-z0-9-]+\.dll' || true)
[ -z "$foreign" ] || fail "imports DLLs that Windows does not have: $foreign"

start_wine_display 10
appdata_unix=$(winepath -u "$(wine cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')" 2>/dev/null)
[ -d "$appdata_unix" ] || fail "no APPDATA folder in the Wine prefix ($appdata_unix)"
# The console at its own size, not fullscreen, so that the menu sits where OCR reads it.
source "$(dirname "$0")/settings_file.sh"
write_settings_file "$appdata_unix/Glimmerholt/save.dat" 10 10 3 0

window=""
start_console_game --legacy
wait_for 'menu_text | grep -qF "> New Game"' 60 || fail "the unpacked program did not show its start menu"

# Held for many frames: the game polls the key state once per update step.
key() { xdotool keydown "$1"; sleep 0.8; xdotool keyup "$1"; sleep 0.5; }
for name in Up Return Down Return; do key "$name"; done
wait_for '[ -s "$WORK/rc" ]' 30 || fail "Exit, Yes in the start menu did not end the game"
[ "$(cat "$WORK/rc")" = 0 ] || fail "exit code $(cat "$WORK/rc"), expected 0"
echo PASS
