#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that the layers include one way and that no two files include each other.

Layers, from the top: src/ui -> src/core -> src/platform; src/helper may use core and platform;
heifconvert/ includes nothing of ours outside it. Of the conversion library the program (src/)
uses only the public header (heifconvert/include) and the internals shared with it
(heifconvert/shared), never a stage folder; the shared headers use nothing else of the library.
A file's includes are those of its header and its source together (a.h and a.cpp are one unit),
so a cycle through two .cpp files is found as well.

    python3 scripts/check_includes.py [ROOT]

Prints every upward include and every cycle, and exits 1 when there is one.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
INCLUDE = re.compile(r'^\s*#\s*include\s+[<"]([^">]+)[">]', re.M)

# The parts of the conversion library that the program may include.
LIBRARY_INTERFACE = {"heifconvert/include", "heifconvert/shared"}

# What each layer may include of ours (by folder below the root).
ALLOWED = {
    "src/ui": {"src/ui", "src/core", "src/platform"} | LIBRARY_INTERFACE,
    "src/core": {"src/core", "src/platform"} | LIBRARY_INTERFACE,
    "src/platform": {"src/platform"},
    "src/helper": {"src/helper", "src/core", "src/platform"} | LIBRARY_INTERFACE,
    "heifconvert/include": {"heifconvert/include"},
    "heifconvert/shared": LIBRARY_INTERFACE,
    "heifconvert": {"heifconvert"} | LIBRARY_INTERFACE,
}


def layer_of(path):
    """The layer of a path: the longest layer folder it lies in."""
    matches = [layer for layer in ALLOWED if path == layer or path.startswith(layer + "/")]
    return max(matches, key=len) if matches else None


def sources():
    for top in ("src", "heifconvert"):
        for folder, _, names in os.walk(os.path.join(ROOT, top)):
            for name in names:
                if name.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(folder, name), ROOT)


def resolve(including, target, known, folders):
    """The repository path an include names, or None for a system or outside header. Besides the
    folders the build names, every folder of ours is tried, so that an include that reaches into
    one by its bare name (a stage of the library put on a target's include path) is found."""
    candidates = [
        os.path.normpath(os.path.join(os.path.dirname(including), target)),
        os.path.join("src", target),
        os.path.join("heifconvert", target),
        os.path.join("heifconvert/include", target),
        os.path.join("heifconvert/shared", target),
    ] + [os.path.join(folder, target) for folder in folders]
    for candidate in candidates:
        if candidate in known:
            return candidate
    return None


def unit(path):
    return os.path.splitext(path)[0]


def main():
    files = sorted(sources())
    known = set(files)
    folders = sorted({os.path.dirname(path) for path in files})
    problems = []
    edges = {}
    for path in files:
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for target in INCLUDE.findall(text):
            resolved = resolve(path, target, known, folders)
            if not resolved:
                continue
            source_layer, target_layer = layer_of(path), layer_of(resolved)
            if target_layer not in ALLOWED[source_layer]:
                problems.append(f"{path}: includes {resolved} ({source_layer} may not use {target_layer})")
            if unit(resolved) != unit(path):
                edges.setdefault(unit(path), set()).add(unit(resolved))

    # Cycles between units, found by a depth-first walk; each reported once.
    seen_cycles = set()
    state = {}

    def walk(node, stack):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                cycle = stack[stack.index(nxt):]
                key = frozenset(cycle)
                if key not in seen_cycles:
                    seen_cycles.add(key)
                    problems.append("include cycle: " + " -> ".join(cycle + [nxt]))
            elif nxt not in state:
                walk(nxt, stack)
        stack.pop()
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            walk(node, [])

    for line in problems:
        print(line)
    if problems:
        return 1
    print(f"includes: {len(files)} files, layers one way, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
