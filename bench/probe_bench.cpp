// Probe search speed over the workload of the node-count signature: 30 WAC positions probed to a
// fixed depth (5 unless the benchmark's argument says otherwise). Reports probe nodes per
// second. With "--once [DEPTH]" it runs the workload a single time and prints its node count and
// hash instead (scripts/probe_callgrind.sh counts instructions per node that way).
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../tests/search/probe_workload.h"

namespace {

const std::vector<std::string>& Positions() {
  static const std::vector<std::string> fens = LoadWorkloadPositions(QUORVANE_TEST_DATA "/wac.epd");
  return fens;
}

CPartida context;

void BM_ProbeWorkload(benchmark::State& state) {
  const int depth = int(state.range(0));
  if (Positions().size() != 30) {
    state.SkipWithError("tests/data/wac.epd not found");
    return;
  }
  int64_t nodes = 0, perRun = 0;
  for (auto _ : state) {
    const ProbeWorkloadResult r = RunProbeWorkload(context, Positions(), depth);
    benchmark::DoNotOptimize(r.hash);
    nodes += r.nodes;
    perRun = r.nodes;
  }
  state.counters["nodes"] = double(perRun);
  state.counters["nps"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProbeWorkload)->Arg(4)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);

}  // namespace

// Kept out of line so that a profiler can collect exactly this call.
__attribute__((noinline)) ProbeWorkloadResult RunProbeWorkloadOnce(int depth) {
  return RunProbeWorkload(context, Positions(), depth);
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--once") == 0) {
    const int depth = argc > 2 ? std::atoi(argv[2]) : WORKLOAD_DEPTH;
    if (Positions().size() != 30) {
      std::fprintf(stderr, "tests/data/wac.epd not found\n");
      return 1;
    }
    const ProbeWorkloadResult r = RunProbeWorkloadOnce(depth);
    std::printf("depth %d\npositions %d\nnodes %" PRId64 "\nhash %016" PRIx64 "\n", depth, r.positions, r.nodes,
                r.hash);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
