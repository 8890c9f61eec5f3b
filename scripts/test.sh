#!/usr/bin/env bash
# Builds the release preset and runs every test of it. What the tests need and the machine
# lacks is installed first (as root; otherwise the missing packages are named), and so are the
# match scripts' npm packages.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_missing "${TEST_PACKAGES[@]}"
if [[ ! -e scripts/node_modules/.package-lock.json ||
      scripts/package-lock.json -nt scripts/node_modules/.package-lock.json ]]; then
  (cd scripts && npm ci --no-audit --no-fund)
fi
cmake --preset release
cmake --build --preset release
ctest --preset release
