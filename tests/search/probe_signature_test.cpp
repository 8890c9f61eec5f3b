#include <gtest/gtest.h>

#include "probe_workload.h"

// The node-count signature of the probe search: fixed-depth probes over 30 WAC positions. Any
// change of node counting, move order, pruning or evaluation changes these numbers, so a
// speed-up that keeps them has kept the search's behaviour. They are the same on x86-64 and
// i386, in release and debug builds.
TEST(ProbeSignature, FixedDepthProbesOverWacPositions) {
  const auto fens = LoadWorkloadPositions(QUORVANE_TEST_DATA "/wac.epd");
  ASSERT_EQ(fens.size(), 30u);
  static CPartida context;
  const ProbeWorkloadResult r = RunProbeWorkload(context, fens);
  EXPECT_EQ(r.positions, 30);
  EXPECT_EQ(r.nodes, 1496907) << r.detail;
  EXPECT_EQ(r.hash, 0xa820143263ab488full) << r.detail;
  EXPECT_EQ(context.sorterLevel, 0);
}
