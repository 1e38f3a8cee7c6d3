#!/usr/bin/env bash
# Kills a process that saves full games back to back at random moments (SIGKILL, so no
# clean-up runs) and checks after every kill that the save file is still a complete,
# valid game: the old one or the new one, never a mixture or a torn write.
# Usage: save_crash_safety.sh PROBE [ROUNDS]
set -euo pipefail
probe=$1
rounds=${2:-40}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/data
save=$XDG_DATA_HOME/Glimmerholt/save.dat

"$probe" save stress 1 >/dev/null
previous_coins=0
for round in $(seq 1 "$rounds"); do
  "$probe" save stress 0 >"$work/stress.out" 2>&1 &
  pid=$!
  # Up to about 0.3 s: from inside the very first write to a dozen saves later.
  sleep "0.$(printf '%03d' $((RANDOM % 300)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true

  size=$(stat -c %s "$save")
  info=$("$probe" save info)
  if [ "$size" -ne 581352 ] || ! grep -q '^result 2 ' <<<"$info"; then
    echo "round $round: damaged save file (size $size)" >&2
    echo "$info" >&2
    exit 1
  fi
  coins=$(sed -n 's/.* coins \([0-9]*\) .*/\1/p' <<<"$info")
  previous_coins=$coins
done
echo "save file intact after $rounds kills (last save held $previous_coins coins)"
