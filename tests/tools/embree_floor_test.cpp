// Comparing the hits of a replay with the dispatch's.

#include <gtest/gtest.h>

#include "tools/framebench/embree_floor.h"

namespace {

using framebench::ReplayHit;

struct AgreementCase {
  const char* name;
  ReplayHit replayed;
  std::uint64_t different, ties, distances;
};

TEST(HitAgreement, TellsRealDifferencesFromSharedEdgeTies) {
  framebench::RecordedRay dispatched;
  dispatched.hit = true;
  dispatched.instanceIndex = 3;
  dispatched.primitiveIndex = 10;
  dispatched.hitT = 2.5f;
  const AgreementCase cases[] = {
      {"the same hit", {true, 3, 10, 2.5f}, 0, 0, 0},
      {"a miss", {false, 0, 0, 0.0f}, 1, 0, 0},
      {"another instance", {true, 4, 10, 2.5f}, 1, 0, 0},
      {"the other triangle of an edge", {true, 3, 11, 2.5f}, 0, 1, 0},
      {"another triangle further on", {true, 3, 11, 2.75f}, 1, 0, 0},
      {"the same triangle a little further", {true, 3, 10, 2.5000002f}, 0, 0, 1},
  };
  for (const AgreementCase& c : cases) {
    const framebench::HitAgreement agreement =
        framebench::compareHits(std::span(&dispatched, 1), std::span(&c.replayed, 1));
    EXPECT_EQ(agreement.compared, 1u) << c.name;
    EXPECT_EQ(agreement.differentHits, c.different) << c.name;
    EXPECT_EQ(agreement.sharedEdgeTies, c.ties) << c.name;
    EXPECT_EQ(agreement.differentDistances, c.distances) << c.name;
  }
  framebench::RecordedRay missed;
  const ReplayHit alsoMissed;
  EXPECT_EQ(framebench::compareHits(std::span(&missed, 1), std::span(&alsoMissed, 1)).differentHits,
            0u);
}

}  // namespace
