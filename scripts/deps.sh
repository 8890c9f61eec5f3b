# Sourced by scripts/test.sh and .ci/run: installs the Debian packages that the build and the
# tests need when they are missing.
#
#   install_missing PACKAGE[:WITNESS] ...
#
# A WITNESS that starts with "/" is a file that the package installs, any other word a command
# that it puts on the PATH; a PACKAGE without one must be installed by dpkg's records. As root
# the missing packages are installed with apt-get; otherwise the function names them and
# returns 1.
install_missing() {
  local entry pkg witness need=()
  for entry in "$@"; do
    pkg=${entry%%:*}
    witness=${entry#"$pkg"}
    witness=${witness#:}
    if [[ -z $witness ]]; then
      [[ $(dpkg-query -W -f '${Status}' "$pkg" 2>/dev/null) == 'install ok installed' ]] && continue
    elif [[ $witness == /* ]]; then
      [[ -e $witness ]] && continue
    else
      command -v "$witness" >/dev/null 2>&1 && continue
    fi
    need+=("$pkg")
  done
  [[ ${#need[@]} -eq 0 ]] && return 0
  if [[ $(id -u) -ne 0 ]] || ! command -v apt-get >/dev/null 2>&1; then
    echo "missing packages: ${need[*]}; install them first, e.g. sudo apt-get install ${need[*]}" >&2
    return 1
  fi
  echo "installing ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
}

# What scripts/test.sh needs: the toolchain (make for the top-level Makefile), GoogleTest, Python
# for the end-to-end tests, the reference engine and the clients that the end-to-end tests
# drive, Node.js for the match scripts and their checks, gnuplot for the gauntlet plot,
# pgn-extract's ECO file, Graphviz, Chromium, groff for the manual page, and the Gaviota
# tablebase probing library with Debian's 3-piece tables.
TEST_PACKAGES=(
  cmake:cmake
  ninja-build:ninja
  make:make
  g++:g++
  libgtest-dev:/usr/include/gtest/gtest.h
  googletest:/usr/src/googletest/CMakeLists.txt
  python3:python3
  stockfish:/usr/games/stockfish
  polyglot:/usr/games/polyglot
  pgn-extract:/usr/share/pgn-extract/eco.pgn
  nodejs:node
  npm:npm
  gnuplot-nox:gnuplot
  graphviz:dot
  chromium:/usr/bin/chromium
  groff-base:groff
  libgaviotatb-dev:/usr/include/gtb-probe.h
  gaviotatb:/usr/share/gaviotatb/gtb4/kqk.gtb.cp4
)
