#!/usr/bin/env bash
# The Windows build under Wine: "--help" with standard output redirected prints exactly
# the help text and exits 0; words that merely contain it do not count; standard input
# from a file gives "Console required." and exit code 2.
EXE=${EXE:?path of glimmerholt.exe}
WINE=${WINE:-wine}
export WINEDEBUG=-all
WORK=$(mktemp -d "${TMPDIR:-/tmp}/glimmerholt-wine.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

printf 'WASD move, Shift run, LMB attack, Tab shop, Esc menu.\r\n--legacy  --silent\r\n--record FILE   play and write everything the game reads to FILE\r\n--replay FILE   play FILE back in the console (Esc ends it)\r\n--timedemo FILE [--size WxH]   replay FILE at full speed and print the timings\r\nGlimmerholt %s\r\n' \
    "${VERSION:?the version the build carries}" >"$WORK/help.expected"
printf 'Console required.\r\n' >"$WORK/required.expected"
echo "not a console" >"$WORK/input"

check() {
    local expected_rc=$1 expected_file=$2
    shift 2
    local rc=0
    "$WINE" "$EXE" "$@" <"$WORK/input" >"$WORK/out" 2>/dev/null || rc=$?
    [ "$rc" = "$expected_rc" ] || { echo "FAIL: $*: exit code $rc, expected $expected_rc"; exit 1; }
    cmp -s "$WORK/out" "$expected_file" || { echo "FAIL: $*: wrong output"; od -c "$WORK/out" | head; exit 1; }
}

check 0 "$WORK/help.expected" --help
check 0 "$WORK/help.expected" --silent --help --legacy
check 2 "$WORK/required.expected" --helpme
check 2 "$WORK/required.expected" x--help
check 2 "$WORK/required.expected"
check 2 "$WORK/required.expected" --legacy --silent
echo PASS
