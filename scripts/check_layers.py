#!/usr/bin/env python3
"""Checks that the modules of src/ include one another in one direction only.

The layering is the one the build declares: every `quorvane_module(name DEPENDS a b ...)` call
in the top CMakeLists.txt says which modules `name` links. A source file of src/<name>/ may
include headers of its own module and of every module reachable through DEPENDS, nothing else.
The check fails when the declared graph has a circle, when a folder of src/ is no module, or
when an #include names a module that is not below the including one.

Usage: check_layers.py [source root]   (default: the repository holding this script)
Exit status 0 when the tree is layered, 1 when it is not.
"""

import pathlib
import re
import sys

MODULE_CALL = re.compile(r"^\s*quorvane_module\(\s*(\w+)([^)]*)\)", re.MULTILINE)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]+"', re.MULTILINE)


def read_modules(cmake_text):
    modules = {}
    for name, rest in MODULE_CALL.findall(cmake_text):
        words = rest.split()
        deps = words[words.index("DEPENDS") + 1:] if "DEPENDS" in words else []
        modules[name] = deps
    return modules


def find_circle(modules):
    """A list of modules forming a circle of DEPENDS, or None."""
    state = {}

    def visit(m, path):
        state[m] = "open"
        for d in modules.get(m, []):
            if state.get(d) == "open":
                return path[path.index(d):] + [d]
            if d not in state:
                found = visit(d, path + [d])
                if found:
                    return found
        state[m] = "done"
        return None

    for m in modules:
        if m not in state:
            found = visit(m, [m])
            if found:
                return found
    return None


def below(modules, name):
    seen = set()
    stack = list(modules.get(name, []))
    while stack:
        m = stack.pop()
        if m not in seen:
            seen.add(m)
            stack.extend(modules.get(m, []))
    return seen


def check(root):
    root = pathlib.Path(root)
    modules = read_modules((root / "CMakeLists.txt").read_text())
    errors = []
    if not modules:
        errors.append("CMakeLists.txt declares no quorvane_module")
    for name, deps in modules.items():
        for d in deps:
            if d not in modules:
                errors.append(f"module {name} depends on unknown module {d}")
    circle = find_circle(modules)
    if circle:
        errors.append("circle of modules: " + " -> ".join(circle))
    src = root / "src"
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        if folder.name not in modules:
            errors.append(f"src/{folder.name} is not a module")
    for name in sorted(modules):
        allowed = below(modules, name) | {name}
        for path in sorted((src / name).glob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            text = path.read_text()
            for match in INCLUDE.finditer(text):
                target = match.group(1)
                if target in modules and target not in allowed:
                    line = text.count("\n", 0, match.start()) + 1
                    rel = path.relative_to(root)
                    errors.append(f"{rel}:{line}: upward include of {target} from module {name}")
    return errors


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    errors = check(root)
    for e in errors:
        print(e)
    if errors:
        return 1
    print("layers ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
