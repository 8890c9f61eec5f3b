#!/usr/bin/env bash
# Builds and installs the engine the ways users and engine-testing frameworks do, from the
# checkout, and runs what each way gives:
#   - "make EXE=build/ob-test" (the top-level Makefile: CMake's Makefiles generator, link-time
#     and profile-guided optimisation), then "build/ob-test bench" read as those frameworks read
#     it: the last "N nodes" and "N nps", within 10 s of processor time;
#   - "cmake --install" of that build into a scratch prefix;
#   - "cpack -G DEB" there, the package unpacked into a scratch root (dpkg -x) and its
#     /usr/games/quorvane run from it.
#   scripts/check_install.sh [SCRATCH_DIR]       (default build/install-check)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
install_missing make:make dpkg-dev:dpkg-shlibdeps file:file

scratch=$PWD/${1:-build/install-check}
build=build/make-g++
rm -rf "$scratch"
mkdir -p "$scratch"

fail() {
  echo "check_install: $*" >&2
  exit 1
}

# The signature lines of a bench's standard output, then the reading of a framework.
check_bench() {
  local program=$1 out=$scratch/bench.out
  TIMEFORMAT='%U %S %R'
  { time timeout 120 "$program" bench >"$out" 2>"$scratch/bench.err"; } 2>"$scratch/bench.time" ||
    fail "$program bench failed: $(cat "$scratch/bench.err")"
  head -n -1 "$out" | diff -u tests/data/bench.txt - || fail "$program bench: the signature differs"
  python3 - "$out" "$scratch/bench.time" <<'EOF' || fail "$1 bench: read wrongly (above)"
import re, sys
sys.path.insert(0, "tests/e2e")
from test_bench import framework_reading
text = open(sys.argv[1]).read()
user, system, wall = map(float, open(sys.argv[2]).read().split())
nodes, nps = framework_reading(text)
searched = int(re.search(r"^Nodes searched: (\d+)$", text, re.M).group(1))
print("bench read as %s nodes, %s nps; %.2f s of processor time, %.2f s of wall time"
      % (nodes, nps, user + system, wall))
assert nodes == searched and nps and nps > 0, (nodes, nps, searched)
assert user + system <= 10, "the bench takes more than 10 s of processor time"
EOF
}

echo "== make EXE=build/ob-test"
env -u CXX make EXE=build/ob-test >"$scratch/make.log" 2>&1 || { tail -30 "$scratch/make.log"; fail "make failed"; }
[[ -f $build/pgo/profile.stamp ]] || fail "the make build did not train its profile"
check_bench build/ob-test

echo "== cmake --install $build --prefix $scratch/usr/local"
cmake --install "$build" --prefix "$scratch/usr/local" >"$scratch/install.log"
for f in bin/quorvane share/man/man6/quorvane.6 share/doc/quorvane/README.md; do
  [[ -f $scratch/usr/local/$f ]] || fail "cmake --install left out $f"
done
version=$("$scratch/usr/local/bin/quorvane" --version)

echo "== cpack -G DEB, dpkg -x"
(cd "$build" && rm -f quorvane_*.deb && cpack -G DEB >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$(ls "$build"/quorvane_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
echo "$(basename "$deb"): Depends: $depends"
for lib in libc6 libstdc++6; do
  [[ $depends == *"$lib "* ]] || fail "the package does not declare $lib"
done
[[ $version == *" $(dpkg-deb -f "$deb" Version) "* ]] ||
  fail "the package's version $(dpkg-deb -f "$deb" Version) is not the engine's ($version)"
dpkg -x "$deb" "$scratch/root"
[[ -f $scratch/root/usr/share/man/man6/quorvane.6.gz ]] || fail "the package has no manual page"
[[ ! -e $scratch/root/usr/bin ]] || fail "the package installs into /usr/bin"
check_bench "$scratch/root/usr/games/quorvane"
echo "check_install: make, cmake --install and the Debian package work"
