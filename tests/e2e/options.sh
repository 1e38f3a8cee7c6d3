#!/usr/bin/env bash
# "--help" prints the help text, its last line the version, and exits without touching the
# console; words that merely contain it do not count; without a terminal the game refuses
# to start.
source "$(dirname "$0")/lib.sh"

printf 'WASD move, Shift run, LMB attack, Tab shop, Esc menu.\r\n--legacy  --silent\r\n--record FILE   play and write everything the game reads to FILE\r\n--replay FILE   play FILE back in the console (Esc ends it)\r\n--timedemo FILE [--size WxH]   replay FILE at full speed and print the timings\r\nGlimmerholt %s\r\n' \
    "${VERSION:?the version the build carries}" >"$WORK/help.expected"
printf 'Console required.\r\n' >"$WORK/required.expected"

expect_output() {
    local expected_rc=$1 expected_file=$2
    shift 2
    local rc=0
    "$@" >"$WORK/out" 2>"$WORK/err" || rc=$?
    [ "$rc" = "$expected_rc" ] || fail "'$*': exit code $rc, expected $expected_rc"
    cmp -s "$WORK/out" "$expected_file" || fail "'$*': wrong output: $(od -c "$WORK/out" | head -5)"
    [ ! -s "$WORK/err" ] || fail "'$*': wrote to standard error"
}

# Standard input is no terminal either: any console set-up would fail with code 2.
expect_output 0 "$WORK/help.expected" "$GAME" --help </dev/null
expect_output 0 "$WORK/help.expected" "$GAME" --legacy --help --silent </dev/null
expect_output 0 "$WORK/help.expected" bash -c 'exec -a --help "$0"' "$GAME" </dev/null
for word in --helpme x--help -help --HELP "--help=1" "x --help" "--help "; do
    expect_output 2 "$WORK/required.expected" "$GAME" "$word" </dev/null
done
echo "not a console" >"$WORK/input"
expect_output 2 "$WORK/required.expected" "$GAME" <"$WORK/input"
expect_output 2 "$WORK/required.expected" "$GAME" --legacy --silent <"$WORK/input"

# A terminal on input but a file on output is no console either, and nothing of the
# terminal is changed.
start_game 60 16
stop_server
rm -f "$WORK/pid"
cat >"$WORK/redirected.sh" <<SCRIPT
stty -g >"$WORK/stty-before"
"$GAME" >"$WORK/out"
echo \$? >"$WORK/rc"
stty -g >"$WORK/stty-after"
exec sleep 600
SCRIPT
tm -f /dev/null new-session -d -x 60 -y 16 "bash $WORK/redirected.sh"
wait_for '[ -s "$WORK/stty-after" ]' 30 || fail "the redirected run did not end"
[ "$(cat "$WORK/rc")" = 2 ] || fail "redirected output: exit code $(cat "$WORK/rc")"
cmp -s "$WORK/out" "$WORK/required.expected" || fail "redirected output: wrong message"
cmp -s "$WORK/stty-before" "$WORK/stty-after" || fail "redirected output: terminal changed"
echo PASS
