#!/usr/bin/env bash
# "--legacy" draws whole frames with 16-colour SGR codes only, with or without
# "--silent" in either order, and ends cleanly.
source "$(dirname "$0")/lib.sh"

for options in "--legacy" "--legacy --silent" "--silent --legacy"; do
    rm -f "$WORK/pid" "$WORK/rc" "$WORK/raw" "$WORK/stty-before" "$WORK/stty-after"
    start_game 70 20 $options
    wait_for 'shows_start_view 70 20' || fail "no frame appeared ($options)"
    expect_full_frame 70 20
    expect_more_frames "$options"
    tm send-keys C-c
    expect_clean_exit 0
    stop_server
    raw=$(cat "$WORK/raw")
    # Every SGR code in the output: colours 30-37/90-97 and 40-47/100-107, or a reset.
    codes=$(printf '%s' "$raw" | grep -ao $'\e\[[0-9;]*m' | tr -d '\033[m' | sort -u)
    [ -n "$codes" ] || fail "no SGR codes ($options)"
    for code in $codes; do
        IFS=';' read -ra parts <<<"$code"
        for part in "${parts[@]}"; do
            [[ $part =~ ^(0|3[0-7]|9[0-7]|4[0-7]|10[0-7])$ ]] || fail "SGR code $code is not a 16-colour code ($options)"
        done
    done
    [ "$(printf '%s\n' "$codes" | wc -l)" -gt 2 ] || fail "only one colour ($options)"
done
echo PASS
