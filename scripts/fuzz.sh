#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each one for a bounded time.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]      (default 60 s, every target)
# First the kept crash inputs of fuzz/regressions/<name>/ are replayed (each must run clean),
# then every target fuzzes from its seeds (fuzz/seeds/<name>/ plus positions taken from
# tests/data), where <name> is the target without its _fuzz ending. A crash, a hang or a sanitizer report fails the script and leaves the input in
# build/fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true

CXX_FUZZ="${CXX_FUZZ:-$(command -v clang++-14 || command -v clang++)}"
build="$PWD/build/fuzz"
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="$CXX_FUZZ" >/dev/null
cmake --build "$build"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Seeds from the test suites: one position per file for the board readers, and short UCI
# sessions on some suite positions for the command loop.
seed_from_data() {
  local target=$1 dir=$2
  case "$target" in
    fen_fuzz|epd_fuzz)
      local n=0
      for epd in tests/data/*.epd; do
        while IFS= read -r line; do
          n=$((n + 1))
          [ $((n % 7)) -eq 0 ] || continue
          printf '%s' "$line" > "$dir/data_$n"
        done < "$epd"
      done ;;
    uci_fuzz)
      local n=0
      while IFS= read -r line; do
        n=$((n + 1))
        [ $((n % 25)) -eq 0 ] || continue
        fen="${line%% bm *}"; fen="${fen%% am *}"
        printf 'position fen %s\ngo depth 1\nisready\n' "$fen" > "$dir/data_$n"
      done < tests/data/wac.epd ;;
  esac
}

status=0
for target in "${targets[@]}"; do
  binary="$build/$target"
  [ -x "$binary" ] || { echo "no fuzz target $target"; status=1; continue; }
  name="${target%_fuzz}"
  if [ -d "fuzz/regressions/$name" ] && [ -n "$(ls -A "fuzz/regressions/$name")" ]; then
    echo "== $target: regression inputs"
    "$binary" -runs=0 "$PWD/fuzz/regressions/$name"/* 2>"$build/$target.regressions.log" ||
      { echo "FAIL $target: a regression input fails, see $build/$target.regressions.log"; status=1; continue; }
  fi
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  [ -d "fuzz/seeds/$name" ] && cp -n fuzz/seeds/"$name"/* "$corpus"/ 2>/dev/null || true
  seed_from_data "$target" "$corpus"
  echo "== $target: fuzzing for $seconds s"
  dict=()
  [ -f "fuzz/$name.dict" ] && dict=(-dict="$PWD/fuzz/$name.dict")
  if ! "$binary" "$corpus" "${dict[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
       -max_len=4096 -print_final_stats=1 -artifact_prefix="$findings/" 2>"$build/$target.log"; then
    echo "FAIL $target: see $build/$target.log and $findings/"
    tail -40 "$build/$target.log"
    status=1
  else
    grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$build/$target.log" || true
    echo "ok   $target"
  fi
done
exit $status
