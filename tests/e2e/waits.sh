# Waits shared by the end-to-end tests (sourced by lib.sh and x_session.sh). The test
# defines fail, and capture: what the screen shows now (text or a picture's checksum).

# wait_for CONDITION [LIMIT]: polls the condition every 50 ms until it holds or LIMIT
# seconds have passed (default 30: a busy machine can be many times slower than an idle one).
wait_for() {
    local condition=$1 deadline=$((SECONDS + ${2:-30}))
    while true; do
        if eval "$condition"; then return 0; fi
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# Waits until the view has not changed for a second: a step or turn is over.
wait_until_still() {
    local previous current
    previous=$(capture)
    for _ in $(seq 120); do
        sleep 1
        current=$(capture)
        [ "$current" = "$previous" ] && return 0
        previous=$current
    done
    fail "the view never came to rest"
}
