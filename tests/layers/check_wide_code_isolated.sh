#!/usr/bin/env bash
# AVX2 instructions may appear only in the eight-lane march, which runs after the CPU
# check. Every other object of the core library must be free of VEX-encoded instructions,
# and the eight-lane object may export only its entry point: a shared inline function
# compiled there could otherwise be picked by the linker for code that runs on any CPU.
#   check_wide_code_isolated.sh OBJDUMP NM object...
set -euo pipefail
objdump=$1
nm=$2
shift 2
failed=0
wide_seen=0
for object in "$@"; do
  case "$object" in
    *ray_march_avx2*)
      wide_seen=1
      exported=$("$nm" -C --defined-only "$object" | awk '$2 ~ /^[TWVu]$/ {print}' | grep -v 'ray_march::march_eight_lanes(' || true)
      if [ -n "$exported" ]; then
        echo "$object exports more than march_eight_lanes:"
        echo "$exported"
        failed=1
      fi
      ;;
    *)
      vex=$("$objdump" -d --no-show-raw-insn "$object" | grep -E $'^\\s+[0-9a-f]+:\\s+v[a-z0-9]+' | head -5 || true)
      if [ -n "$vex" ]; then
        echo "$object holds VEX-encoded instructions:"
        echo "$vex"
        failed=1
      fi
      ;;
  esac
done
if [ "$wide_seen" -eq 0 ]; then
  echo "the eight-lane march object was not among the objects checked"
  failed=1
fi
exit "$failed"
