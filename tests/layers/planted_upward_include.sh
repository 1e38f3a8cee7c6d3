#!/usr/bin/env bash
# The floor check must catch an upward include: plant one in a copy of src/ and expect
# the check to fail naming it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp -r "$here/../../src/." "$copy/"
echo '#include "game/game_update.h"' >> "$copy/world/random.cpp"
if output=$(python3 "$here/check_include_floors.py" "$copy"); then
  echo "the check passed a world file that includes game/:"; echo "$output"; exit 1
fi
grep -q 'world/random.cpp:.*includes upward: #include "game/game_update.h"' <<<"$output" || {
  echo "the check failed without naming the planted include:"; echo "$output"; exit 1; }
echo "planted upward include caught"
