#!/usr/bin/env python3
"""Checks the links of the README and of docs/: every relative link and picture names a file
that exists, and every #anchor names a heading of its page (as the page's renderer makes the
anchor: lower case, punctuation dropped, spaces as dashes).

Usage: check_docs.py [root]   (default: the repository holding this script)
Exit status 0 when every link holds, 1 when one does not (each is named as file:line).
"""

import pathlib
import re
import sys

LINK = re.compile(r"!?\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#+\s+(.*?)\s*$", re.MULTILINE)
FENCE = re.compile(r"^```.*?^```", re.MULTILINE | re.DOTALL)


def anchor(heading):
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def anchors(page):
    return {anchor(h) for h in HEADING.findall(FENCE.sub("", page.read_text(encoding="utf-8")))}


def check(root):
    pages = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    faults = []
    for page in pages:
        if not page.exists():
            continue
        for number, line in enumerate(page.read_text(encoding="utf-8").splitlines(), 1):
            for target in LINK.findall(line):
                if re.match(r"[a-z]+:", target):
                    continue  # a web address
                path, _, name = target.partition("#")
                file = (page.parent / path).resolve() if path else page
                where = "%s:%d" % (page.relative_to(root), number)
                if not file.exists():
                    faults.append("%s: no file %s" % (where, path))
                elif name and file.suffix == ".md" and name not in anchors(file):
                    faults.append("%s: no heading #%s in %s" % (where, name, file.name))
    return faults


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    faults = check(root.resolve())
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
