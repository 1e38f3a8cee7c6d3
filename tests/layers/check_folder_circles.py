#!/usr/bin/env python3
"""No two files of one folder use each other in a circle.

Reads the symbols of the given object files with nm: a file uses another when it leaves
a symbol undefined that the other defines. Within each folder of src/ the uses must form
no circle (a file that needs another may not be needed by it, directly or round several
files); a circle means the two halves are one piece of code split in the wrong place.

usage: check_folder_circles.py NM OBJECT...   (objects named .../src/FOLDER/FILE.cpp.o; an
argument may hold several objects separated by ';')
Exit 0 when there is no circle, 1 naming every circle and the symbols that close it.
"""
import os
import re
import subprocess
import sys

# Symbols only one object can hold: weak and unique ones (inline functions, templates)
# are in every object that uses them and tie nothing together.
STRONG_TYPES = set("TDBRGSC")


def source_of(object_path):
    """src-relative source path of an object file, or None when it is not from src/."""
    match = re.search(r"(?:^|/)src/(.+?)\.o(?:bj)?$", object_path.replace("\\", "/"))
    return match.group(1) if match else None


def read_symbols(nm, object_path):
    output = subprocess.run([nm, "-P", object_path], check=True, capture_output=True, text=True).stdout
    defined, undefined = set(), set()
    for line in output.splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue
        name, kind = fields[0], fields[1]
        if kind == "U":
            undefined.add(name)
        elif kind in STRONG_TYPES:
            defined.add(name)
    return defined, undefined


def folder_circles(files):
    """files: source -> (defined, undefined). Returns [(folder, [sources], {(a, b): symbols})]."""
    owner = {}
    for source, (defined, _) in files.items():
        for name in defined:
            owner.setdefault(name, []).append(source)
    uses = {source: {} for source in files}
    for source, (_, undefined) in files.items():
        for name in undefined:
            holders = owner.get(name, [])
            if len(holders) != 1 or holders[0] == source:
                continue
            other = holders[0]
            if os.path.dirname(other) == os.path.dirname(source):
                uses[source].setdefault(other, set()).add(name)
    circles = []
    for component in strongly_connected(uses):
        if len(component) < 2:
            continue
        members = sorted(component)
        ties = {(a, b): uses[a][b] for a in members for b in uses[a] if b in component}
        circles.append((os.path.dirname(members[0]), members, ties))
    return circles


def strongly_connected(graph):
    """Tarjan's components of graph (node -> iterable of nodes), without recursion."""
    index, low, on_stack, stack, components = {}, {}, set(), [], []
    counter = 0
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = set()
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.add(member)
                    if member == node:
                        break
                components.append(component)
    return components


def main(argv):
    if len(argv) < 3:
        print("usage: check_folder_circles.py NM OBJECT...")
        return 2
    nm = argv[1]
    # CMake hands a target's objects over as one ';'-separated list.
    objects = [path for argument in argv[2:] for path in argument.split(";") if path]
    files = {}
    for object_path in objects:
        source = source_of(object_path)
        if source is not None:
            files[source] = read_symbols(nm, object_path)
    if not files:
        print("no object files from src/ were given")
        return 2
    circles = folder_circles(files)
    for folder, members, ties in circles:
        print(f"src/{folder}: files use each other in a circle: {', '.join(members)}")
        for (user, used), names in sorted(ties.items()):
            shown = ", ".join(sorted(demangled(names))[:4])
            print(f"  {user} uses {used}: {shown}")
    if circles:
        return 1
    print(f"no circles among the files of any folder ({len(files)} files)")
    return 0


def demangled(names):
    try:
        output = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True, text=True)
        return output.stdout.split("\n")[: len(names)]
    except (OSError, subprocess.CalledProcessError):
        return list(names)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
