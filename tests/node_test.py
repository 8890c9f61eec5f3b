"""Runs a node test that needs npm packages from scripts/node_modules (put there by "npm ci" in
scripts/). Without them the test cannot run: outside CI it exits 77 (skipped) and says which
packages are missing; under CI=true, where they must be installed, it fails.

Usage: node_test.py SCRIPTS_DIR PACKAGE[,PACKAGE...] NODE ARGUMENTS..."""
import os
import subprocess
import sys

SKIP_STATUS = 77


def main():
    scripts, packages, node = sys.argv[1], sys.argv[2].split(","), sys.argv[3]
    modules = os.path.join(scripts, "node_modules")
    missing = [p for p in packages if not os.path.isfile(os.path.join(modules, p, "package.json"))]
    if missing:
        reason = "npm package%s %s not in %s (run npm ci in %s)" % (
            "s" if len(missing) > 1 else "", ", ".join(missing), modules, scripts)
        if os.environ.get("CI") == "true":
            print("cannot run under CI: " + reason)
            return 1
        print("skipped: " + reason)
        return SKIP_STATUS
    return subprocess.call([node] + sys.argv[4:])


if __name__ == "__main__":
    sys.exit(main())
