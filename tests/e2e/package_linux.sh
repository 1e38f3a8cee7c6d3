#!/usr/bin/env bash
# The Linux release archive: it holds exactly the program and the read-me in a folder
# named after the version; the program links nothing but libc and the C++ runtime
# (readelf -d) and, unpacked, starts in tmux and shows its start menu on a machine without
# ALSA and libX11 (both hidden from it), then ends on Ctrl+C with exit code 0.
# The archive is the one in GLIMMERHOLT_PACKAGE_DIR when that is set (the test command
# packages first), else scripts/package.sh makes one here from BUILD_DIR.
source "$(dirname "$0")/lib.sh"
VERSION=${VERSION:?the version the build carries}
BUILD_DIR=${BUILD_DIR:?the build folder of the program}
folder=glimmerholt-$VERSION-linux-x86_64

if [ -n "${GLIMMERHOLT_PACKAGE_DIR:-}" ]; then
    archive=$GLIMMERHOLT_PACKAGE_DIR/$folder.tar.gz
else
    "$(dirname "$0")/../../scripts/package.sh" --from "$BUILD_DIR" --out "$WORK/dist" linux >/dev/null ||
        fail "scripts/package.sh could not package $BUILD_DIR"
    archive=$WORK/dist/$folder.tar.gz
fi
[ -s "$archive" ] || fail "no archive $archive"

listing=$(tar -tzf "$archive" | sort)
expected=$(printf '%s\n' "$folder/" "$folder/README.txt" "$folder/glimmerholt")
[ "$listing" = "$expected" ] || fail "the archive lists:"$'\n'"$listing"$'\n'"expected:"$'\n'"$expected"
mkdir -p "$WORK/unpacked"
tar -xzf "$archive" -C "$WORK/unpacked"
program=$WORK/unpacked/$folder/glimmerholt
[ -x "$program" ] || fail "the program is not executable"

# The read-me names the version, the keys, the options and the save's place.
readme=$WORK/unpacked/$folder/README.txt
for text in "Glimmerholt $VERSION" "W A S D" "--legacy" "--silent" "%APPDATA%\\Glimmerholt\\save.dat" \
    ".local/share/Glimmerholt/save.dat"; do
    grep -qF -- "$text" "$readme" || fail "the read-me does not say \"$text\""
done
grep -q $'\r' "$readme" && fail "the Linux read-me has CR line ends"

# Linked at build time: only the C library and the C++ runtime; no search paths baked in.
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort)
allowed=$'libc.so.6\nlibgcc_s.so.1\nlibm.so.6\nlibstdc++.so.6'
unexpected=$(comm -23 <(printf '%s\n' "$needed") <(printf '%s\n' "$allowed"))
[ -z "$unexpected" ] || fail "links more than libc and the C++ runtime: $unexpected"
printf '%s\n' "$needed" | grep -qx libc.so.6 || fail "readelf -d shows no libc: $needed"
readelf -d "$program" | grep -qE '\((RPATH|RUNPATH)\)' && fail "the program carries a library search path"
readelf -S "$program" | grep -q '\.symtab' && fail "the program is not stripped"

"$program" --help </dev/null | tail -1 | grep -qx "Glimmerholt $VERSION"$'\r' || fail "--help does not end with the version"

# A machine without ALSA and libX11: both libraries hidden behind empty files in a mount
# namespace of the game's own, so that loading them fails as it would there.
hidden=()
for library in libasound.so.2 libX11.so.6; do
    path=$(ldconfig -p | sed -n "s/^[[:space:]]*$library (libc6,x86-64) => //p" | head -1)
    [ -n "$path" ] && hidden+=("$(readlink -f "$path")")
done
[ ${#hidden[@]} -gt 0 ] || fail "neither ALSA nor libX11 is installed here: nothing to hide (scripts/install-deps.sh)"
: >"$WORK/empty"
unshare_mount=(unshare --mount)
[ "$(id -u)" = 0 ] || unshare_mount+=(--map-root-user)
"${unshare_mount[@]}" true 2>/dev/null || fail "no mount namespace here (unshare --mount): cannot hide the libraries"
{
    echo '#!/usr/bin/env bash'
    printf 'for library in'; printf ' %q' "${hidden[@]}"; echo '; do'
    printf '    mount --bind %q "$library" || exit 97\n' "$WORK/empty"
    echo 'done'
    printf 'exec %q "$@"\n' "$program"
} >"$WORK/without-libraries.sh"
GAME="${unshare_mount[*]} bash $WORK/without-libraries.sh"
# start_game runs "$GAME" as one word: point it at a wrapper that takes the arguments on.
printf '#!/usr/bin/env bash\nexec %s "$@"\n' "$GAME" >"$WORK/game"
chmod +x "$WORK/game"
GAME=$WORK/game

# A new game's start menu, exactly as the build's probe draws it.
start_game 60 16
wait_for 'shows_start_view 60 16' 60 || fail "the unpacked program did not show its start menu"
tm send-keys C-c
expect_clean_exit 0
[ "$(cat "$WORK/rc")" != 97 ] || fail "the libraries could not be hidden"
echo PASS
