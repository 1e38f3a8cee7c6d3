#!/usr/bin/env bash
# The timedemo in this build: the fixture journal (recorded once from the Linux game by
# tests/data/record_fixture_journal.sh) replays to the expected state and last frame in
# every build, and unusable journals end with one line naming the file and the problem
# on standard error, nothing on standard output and exit code 2.
# Usage: timedemo_checks.sh "EMULATOR" GAME FIXTURE "state HHHH cells HHHH"
set -euo pipefail
EMULATOR=$1 GAME=$2 FIXTURE=$3 EXPECTED=$4
WORK=$(mktemp -d "${TMPDIR:-/tmp}/glimmerholt-timedemo.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
run() { $EMULATOR "$GAME" "$@"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

line=$(run --timedemo "$FIXTURE" | tr -d '\r') || fail "the fixture's timedemo failed"
echo "$line"
[[ $line =~ ^frames\ ([0-9]+)\ seconds\ [0-9.]+\ fps\ [0-9.]+\ p50\ [0-9.]+\ ms\ p99\ [0-9.]+\ ms\ (state\ [0-9a-f]{16}\ cells\ [0-9a-f]{16})$ ]] ||
    fail "the timedemo line has the wrong form: $line"
[ "${BASH_REMATCH[2]}" = "$EXPECTED" ] || fail "the fixture replayed to '${BASH_REMATCH[2]}', expected '$EXPECTED'"
[ "${BASH_REMATCH[1]}" -gt 500 ] || fail "only ${BASH_REMATCH[1]} frames replayed"

# The same journal drawn at another size: the state is the same, the last frame is not.
sized=$(run --timedemo "$FIXTURE" --size 200x60 | tr -d '\r') || fail "the timedemo at 200x60 failed"
[ "${sized##* state }" != "${line##* state }" ] || fail "--size 200x60 drew the same last frame"
[ "${sized#* state }" != "$sized" ] && [ "$(echo "$sized" | awk '{print $15}')" = "$(echo "$line" | awk '{print $15}')" ] ||
    fail "--size changed the replayed state: $sized"

# Unusable journals, made from the fixture.
python3 - "$FIXTURE" "$WORK" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
out = sys.argv[2]
def fnv32(b):
    h = 0x811C9DC5
    for x in b: h = ((h ^ x) * 16777619) & 0xffffffff
    return h
def write(name, b): open(f"{out}/{name}", "wb").write(b)
write("truncated", data[:len(data) - 100])
damaged = bytearray(data); damaged[len(data) - 50] ^= 0x10; write("damaged", bytes(damaged))
version = bytearray(data[:32]); version[8] = 9; version[28:32] = struct.pack("<I", fnv32(bytes(version[:28])))
write("version", bytes(version) + data[32:])
write("foreign", b"MQZ4" + bytes(600))
write("empty", b"")
count = bytearray(data); size = struct.unpack_from("<I", data, 36)[0]
first = 32 + 16 + size  # the first event block: claim one event too many
struct.pack_into("<I", count, first + 8, struct.unpack_from("<I", data, first + 8)[0] + 1)
write("counted", bytes(count))
PY
expect_bad() {
    local file=$1 words=$2 rc=0
    run --timedemo "$file" >"$WORK/out" 2>"$WORK/err" || rc=$?
    [ "$rc" = 2 ] || fail "$file: exit code $rc, expected 2"
    [ ! -s "$WORK/out" ] || fail "$file: wrote to standard output: $(cat "$WORK/out")"
    [ "$(grep -c . "$WORK/err")" = 1 ] || fail "$file: not one line on standard error: $(cat "$WORK/err")"
    grep -qF "$(basename "$file")" "$WORK/err" && grep -qF "$words" "$WORK/err" ||
        fail "$file: the line does not name the file and '$words': $(cat "$WORK/err")"
}
expect_bad "$WORK/truncated" "cut short"
expect_bad "$WORK/damaged" "damaged"
expect_bad "$WORK/version" "another version"
expect_bad "$WORK/foreign" "not a Glimmerholt journal"
expect_bad "$WORK/empty" "cut short"
expect_bad "$WORK/counted" "count that does not fit"
expect_bad "$WORK/missing" "cannot be read"
expect_bad "$WORK" "cannot be read"
echo PASS
