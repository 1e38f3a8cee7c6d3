#!/usr/bin/env bash
# Installs what is missing, builds every target (Linux, Linux with sanitizers, Windows)
# and runs every test suite: unit tests natively, under the sanitizers and under Wine,
# then the end-to-end tests. Any failure stops it with a non-zero exit code.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$PWD/build/wineprefix}"
# The Wine tests read their screens with tesseract, whose OpenMP threads spin and crowd out
# the game on a busy machine: one thread each.
export OMP_THREAD_LIMIT=1

step() { printf '\n==== %s ====\n' "$*"; }

for preset in native native-sanitize native-tsan windows; do
  step "configure and build: $preset"
  cmake --preset "$preset" -DGLIMMERHOLT_WERROR=ON >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

# The archives a player downloads, made from the builds above; the e2e tests check these.
step "release archives"
scripts/package.sh
export GLIMMERHOLT_PACKAGE_DIR=$PWD/dist

step "prepare the Wine prefix"
mkdir -p "$WINEPREFIX"
wineboot --init >/dev/null 2>&1 || true
wineserver -w || true

failed=0
for preset in native native-sanitize native-tsan windows; do
  step "tests: $preset"
  # Unit, probe and layer tests run once: a retry there could hide an intermittent fault
  # (a race under ThreadSanitizer above all).
  if ! ctest --preset "$preset" -j 4 --label-exclude e2e; then failed=1; fi
  # End-to-end tests (label e2e) drive real terminals, Wine and X servers, whose timing on a
  # loaded machine is not ours; a failing one is run again up to twice, every retry in the log.
  if ! ctest --preset "$preset" -j 4 --label-regex '^e2e$' --repeat until-pass:3 --no-tests=ignore; then failed=1; fi
done

step "fuzzers (bounded runs from the seed corpora)"
cmake --preset fuzz -DGLIMMERHOLT_WERROR=ON >/dev/null
cmake --build --preset fuzz -j "$jobs"
for fuzzer in build/fuzz/tests/fuzz/*_fuzz; do
  [ -x "$fuzzer" ] || continue
  name=$(basename "$fuzzer" _fuzz)
  corpus=$(mktemp -d)
  [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
  # A fuzzer's dictionary (tests/fuzz/<name>_fuzz.dict) holds the words its checks look for.
  dictionary=()
  [ -f "tests/fuzz/${name}_fuzz.dict" ] && dictionary=(-dict="tests/fuzz/${name}_fuzz.dict")
  echo "fuzzing $name for ${GLIMMERHOLT_FUZZ_SECONDS:-30} s"
  if ! "$fuzzer" "${dictionary[@]}" -max_total_time="${GLIMMERHOLT_FUZZ_SECONDS:-30}" -print_final_stats=1 "$corpus" >"build/fuzz/$name.log" 2>&1; then
    tail -40 "build/fuzz/$name.log"
    failed=1
  fi
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "build/fuzz/$name.log" | sed 's/^/  /' || true
  rm -rf "$corpus"
done

if [ "$failed" -ne 0 ]; then
  echo "Some test suites failed." >&2
  exit 1
fi
echo "All test suites passed."
