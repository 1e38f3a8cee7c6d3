#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a floor above its own.

The floors, from the ground up, are listed in docs/architecture.md; a folder may include
its own floor and the floors below it. platform/posix and platform/win32 belong to the
platform floor. Usage: check_include_floors.py [SRC_DIR]
"""
import pathlib
import re
import sys

FLOORS = ["core", "console", "audio", "platform", "world", "creatures", "render", "save", "game", "shell"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')


def floor_of(folder):
    return FLOORS.index(folder) if folder in FLOORS else None


def main():
    src = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parents[2] / "src")
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        folder = path.relative_to(src).parts[0]
        own = floor_of(folder)
        if own is None:
            problems.append(f"{path}: folder '{folder}' is on no floor")
            continue
        for number, line in enumerate(path.read_text().splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = floor_of(match.group(1))
            if target is None:
                problems.append(f"{path}:{number}: includes from '{match.group(1)}', which is on no floor")
            elif target > own:
                problems.append(f"{path}:{number}: {folder} (floor {own}) includes upward: {line.strip()} "
                                f"({match.group(1)} is floor {target})")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} include(s) break the floor order {' < '.join(FLOORS)}")
        return 1
    print(f"every include in {src} points to its own floor or below")
    return 0


if __name__ == "__main__":
    sys.exit(main())
