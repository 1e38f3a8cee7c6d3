#!/usr/bin/env bash
# The Windows build's failed save at exit, in Wine's console started from a terminal
# (tmux), ended by Ctrl+C: with save.dat a folder (the settings cannot be moved over it),
# and with a saved game on a full disk (files may not grow past 64 KiB). After the console
# is given back, one line on standard error names the file and the reason, the exit code
# is 3 and the old save is untouched. A prefix of its own, so that it can run beside the
# other tests.
EXE=${EXE:?path of glimmerholt.exe}
PROBE=${PROBE_EXE:?path of glimmerholt-probe.exe}
GAME=${WINE:-wine}
export WINEDEBUG=-all
source "$(dirname "$0")/../lib.sh"
export WINEPREFIX=$WORK/prefix
# This run's own Wine server ends with it, before its files are removed.
trap 'wineserver -k 2>/dev/null || true; cleanup' EXIT
wineboot --init >/dev/null 2>&1
wineserver -w
appdata=$("$GAME" cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
folder=$(winepath -u "$appdata" 2>/dev/null)/Glimmerholt
[ -n "$appdata" ] || fail "no APPDATA in the Wine prefix"
mkdir -p "$folder/save.dat"

# write_wrapper SETUP: the game through Wine with standard error in a file (Wine's own
# loader may add lines of its own there) after the shell commands SETUP.
WINE_COMMAND=$GAME
write_wrapper() {
    printf '#!/usr/bin/env bash\n%s\nexec %q "$@" 2>%q\n' "$1" "$WINE_COMMAND" "$WORK/stderr" >"$WORK/game.sh"
    chmod +x "$WORK/game.sh"
}
GAME=$WORK/game.sh

# expect_report LINE-START: the exit code 3 and exactly one report line that starts so.
expect_report() {
    local reports
    expect_clean_exit 3 any-screen
    reports=$(tr -d '\r' <"$WORK/stderr" | grep -c '^Glimmerholt: ' || true)
    [ "$reports" = 1 ] || fail "$reports report lines on standard error: $(cat "$WORK/stderr")"
    tr -d '\r' <"$WORK/stderr" | grep -q '^Glimmerholt: ' &&
        [ "$(tr -d '\r' <"$WORK/stderr" | grep '^Glimmerholt: ' | cut -c1-${#1})" = "$1" ] ||
        fail "standard error: $(cat "$WORK/stderr"), expected a line starting: $1"
}

mkdir -p "$folder/save.dat"
write_wrapper ""
start_game 80 24 "$EXE" --legacy
wait_for '[ -n "$(capture | tr -d " \n")" ]' 60 || fail "nothing was drawn"
tm send-keys C-c
expect_report "Glimmerholt: the settings were not saved to $appdata\\Glimmerholt\\save.dat: replacing save.dat: "
[ -d "$folder/save.dat" ] || fail "the folder in the save's place was touched"
echo "ok: save.dat a folder"

stop_server
rm -f "$WORK/pid" "$WORK/rc" "$WORK/stty-before" "$WORK/stty-after" "$WORK/stderr"
rm -rf "$folder"
"$WINE_COMMAND" "$PROBE" save stress 1 >/dev/null 2>&1 || fail "the probe could not write a saved game"
cp "$folder/save.dat" "$WORK/saved-game"
# The Wine server keeps running outside the limit; only the game's own writes are limited.
wineserver -w
wineserver -p || fail "the Wine server did not start"
write_wrapper "ulimit -f 64; trap '' XFSZ"
start_game 80 24 "$EXE" --legacy
wait_for '[ -n "$(capture | tr -d " \n")" ]' 60 || fail "nothing was drawn"
tm send-keys C-c
# Wine's write stops at the limit and reports the bytes it wrote; Windows' own call fails
# with ERROR_DISK_FULL when the disk fills up.
expect_report "Glimmerholt: the game was not saved to $appdata\\Glimmerholt\\save.dat: writing save.tmp: only 65536 of 581352 bytes were written"
cmp -s "$folder/save.dat" "$WORK/saved-game" || fail "the saved game changed"
[ ! -e "$folder/save.tmp" ] || fail "save.tmp left behind"
echo "ok: full disk: $(tr -d '\r' <"$WORK/stderr" | grep '^Glimmerholt: ')"
wineserver -k 2>/dev/null || true
echo PASS
