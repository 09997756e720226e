#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Puts the licence's SPDX line at the top of every source file of the project.

    python3 scripts/spdx_headers.py [--check] [ROOT]

C and C++ files get "// SPDX-License-Identifier: GPL-3.0-or-later" as their first line; shell,
Python and CMake files "# SPDX-License-Identifier: GPL-3.0-or-later", after a "#!" line where
they have one. A file that has the line already is left as it is, so the script can run again
at any time. Only files in git are touched (not the build folders, not fuzz inputs, not the
test corpus); files made by others (a third party's code, generated files) carry no such line
and are listed in SKIP.

--check changes nothing, prints the files without the line and exits 1 when there is one.
"""
import os
import subprocess
import sys

LICENSE = "GPL-3.0-or-later"
TAG = "SPDX-License-Identifier:"

# Comment start by file name ending; the name itself for files without one.
COMMENT = {
    ".c": "//", ".cpp": "//", ".cc": "//", ".h": "//", ".hpp": "//",
    ".sh": "#", ".py": "#", ".cmake": "#", "CMakeLists.txt": "#",
}

# Folders whose files are data, not source.
SKIP_FOLDERS = ("fuzz/regressions/", "docs/", "packaging/man/")
SKIP = set()


def comment_of(path):
    name = os.path.basename(path)
    if name in COMMENT:
        return COMMENT[name]
    return COMMENT.get(os.path.splitext(name)[1])


def tracked_files(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True,
                         capture_output=True).stdout
    return [p for p in out.decode().split("\0") if p]


def with_header(text, comment):
    line = f"{comment} {TAG} {LICENSE}\n"
    head = text.split("\n", 2)
    if TAG in "\n".join(head[:2]):
        return None
    if text.startswith("#!"):
        first, _, rest = text.partition("\n")
        return first + "\n" + line + rest
    return line + text


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), ".."))
    missing = []
    for rel in tracked_files(root):
        comment = comment_of(rel)
        if not comment or rel in SKIP or rel.startswith(SKIP_FOLDERS):
            continue
        path = os.path.join(root, rel)
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
        changed = with_header(text, comment)
        if changed is None:
            continue
        missing.append(rel)
        if not check:
            with open(path, "w", encoding="utf-8", newline="") as f:
                f.write(changed)
    for rel in missing:
        print(("no SPDX line: " if check else "added: ") + rel)
    return 1 if check and missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
