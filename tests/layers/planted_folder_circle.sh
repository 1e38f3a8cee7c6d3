#!/usr/bin/env bash
# The circle check must catch two files of one folder that call each other, and must let
# the same two files pass when they sit in different folders.
# usage: planted_folder_circle.sh CXX NM
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cxx=$1
nm=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/demo" "$work/src/other"
cat > "$work/a.cpp" <<'CPP'
int b_value(int depth);
int a_value(int depth) { return depth <= 0 ? 1 : b_value(depth - 1) + 1; }
CPP
cat > "$work/b.cpp" <<'CPP'
int a_value(int depth);
int b_value(int depth) { return depth <= 0 ? 2 : a_value(depth - 1) * 2; }
CPP
"$cxx" -c "$work/a.cpp" -o "$work/src/demo/a.cpp.o"
"$cxx" -c "$work/b.cpp" -o "$work/src/demo/b.cpp.o"
"$cxx" -c "$work/b.cpp" -o "$work/src/other/b.cpp.o"
if output=$(python3 "$here/check_folder_circles.py" "$nm" "$work/src/demo/a.cpp.o" "$work/src/demo/b.cpp.o"); then
  echo "the check passed two files of one folder that call each other:"; echo "$output"; exit 1
fi
grep -q 'src/demo: files use each other in a circle: demo/a.cpp, demo/b.cpp' <<<"$output" || {
  echo "the check failed without naming the planted circle:"; echo "$output"; exit 1; }
grep -q 'demo/a.cpp uses demo/b.cpp: b_value(int)' <<<"$output" || {
  echo "the check did not name the symbol that ties the files:"; echo "$output"; exit 1; }
if ! output=$(python3 "$here/check_folder_circles.py" "$nm" "$work/src/demo/a.cpp.o" "$work/src/other/b.cpp.o"); then
  echo "the check failed files of two folders:"; echo "$output"; exit 1
fi
echo "planted circle caught"
