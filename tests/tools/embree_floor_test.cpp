// Comparing the hits of a replay with the dispatch's.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tools/framebench/embree_floor.h"

namespace {

using framebench::ReplayHit;

// One replayed hit and the counts it must give against the same dispatched ray; at most one of the
// three is nonzero.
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
  // A tie needs the same instance and the same distance with another primitive; at 2.75 instead of
  // 2.5 the other triangle is a real difference. 2.5000002f is the next float after 2.5f, so even
  // the smallest step in distance is counted, but apart from the different hits.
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
  // Neither side hit anything, which counts as agreement.
  framebench::RecordedRay missed;
  const ReplayHit alsoMissed;
  EXPECT_EQ(framebench::compareHits(std::span(&missed, 1), std::span(&alsoMissed, 1)).differentHits,
            0u);
}

TEST(HitAgreement, ComparesOcclusionQueriesByHitAlone) {
  framebench::RecordedRay dispatched;
  dispatched.hit = true;
  dispatched.instanceIndex = 3;
  dispatched.primitiveIndex = 10;
  dispatched.hitT = 2.5f;
  // A hit with no instance, primitive or distance filled in: compared as an intersection it
  // differs from the dispatched ray in all three.
  const ReplayHit occluded{true, 0, 0, 0.0f};
  // The list holds indices into the recorded rays, here just ray 0. The two sets differ only in
  // their kernel, so the kernel alone decides how strictly the hit is compared.
  const framebench::RaySet occlusion{"deep", framebench::Kernel::OCCLUDED_INCOHERENT, {0}};
  const framebench::RaySet intersection{"deep", framebench::Kernel::INTERSECT_INCOHERENT, {0}};
  EXPECT_EQ(framebench::compareHits(std::span(&dispatched, 1), std::span(&occluded, 1), occlusion)
                .differentHits,
            0u);
  EXPECT_EQ(
      framebench::compareHits(std::span(&dispatched, 1), std::span(&occluded, 1), intersection)
          .differentHits,
      1u);
  // Hit against miss is still a difference for an occlusion query.
  const ReplayHit missed;
  EXPECT_EQ(framebench::compareHits(std::span(&dispatched, 1), std::span(&missed, 1), occlusion)
                .differentHits,
            1u);
}

// Two pixels of one tile, each a camera ray whose hit is shaded down to the third bounce
// along one chain: 9 probes and 4 cones per shaded hit, the last of each level shaded.
std::vector<framebench::RecordedRay> shadedChains() {
  // Gives 1 + 3 * 13 = 40 rays per pixel, 80 in all, with the pixel at x = 3 first.
  std::vector<framebench::RecordedRay> rays;
  for (std::uint32_t x : {3u, 4u}) {
    // No ray is marked as probe or cone, so classifyRays has to tell them apart from nesting and
    // order.
    const auto add = [&](std::uint32_t nesting) {
      framebench::RecordedRay ray;
      ray.x = x;
      ray.y = 7;
      ray.nesting = nesting;
      rays.push_back(ray);
    };
    add(0);
    // A level's 13 rays are finished before the next level starts, so the deeper rays come right
    // after the last cone, the one whose hit is shaded.
    for (std::uint32_t nesting = 1; nesting <= 3; ++nesting) {
      for (int child = 0; child < 13; ++child) {
        add(nesting);
      }
    }
  }
  return rays;
}

TEST(BestKernelSets, EachRayGoesToTheKernelOfItsClassOnce) {
  const auto rays = shadedChains();
  const auto classes = framebench::classifyRays(rays);
  const auto sets = framebench::bestKernelSets(rays, classes);
  // Counts how often each ray is handed out, so that both a ray left out and a ray given to two
  // sets show up.
  std::vector<int> seen(rays.size(), 0);
  for (const framebench::RaySet& set : sets) {
    for (const std::uint32_t i : set.rays) {
      ++seen[i];
      const framebench::RecordedRay& ray = rays[i];
      const framebench::RayKind kind = classes[i].kind;
      // Camera rays and first-level probes go coherent, first-level cones and the whole second
      // level incoherent, and the third level only asks for occlusion: 20 + 34 + 26 = 80 rays.
      switch (set.kernel) {
        case framebench::Kernel::INTERSECT_COHERENT:
          EXPECT_TRUE(ray.nesting == 0 || (ray.nesting == 1 && kind == framebench::RayKind::PROBE));
          break;
        case framebench::Kernel::INTERSECT_INCOHERENT:
          EXPECT_TRUE(ray.nesting == 2 || (ray.nesting == 1 && kind == framebench::RayKind::CONE));
          break;
        case framebench::Kernel::OCCLUDED_INCOHERENT:
          EXPECT_EQ(ray.nesting, 3u);
          break;
        case framebench::Kernel::SINGLE:
          ADD_FAILURE() << "no single rays in the best floor";
      }
    }
  }
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](int n) { return n == 1; }));
}

TEST(BestKernelSets, ProbesGoByLightAndEachPixelsConesSideBySide) {
  const auto rays = shadedChains();
  const auto classes = framebench::classifyRays(rays);
  const auto sets = framebench::bestKernelSets(rays, classes);
  // Sets are picked by position here: the coherent one has to come first and the first-level cones
  // second.
  const framebench::RaySet& coherent = sets[0];
  // The two camera rays, then per light the two pixels' probes.
  ASSERT_EQ(coherent.rays.size(), 2u + 2u * 9u);
  // Skips the camera rays and walks the probes in pairs: same light index, different pixel. The
  // even size asserted above keeps k + 1 in range.
  for (std::size_t k = 2; k < coherent.rays.size(); k += 2) {
    EXPECT_EQ(classes[coherent.rays[k]].index, classes[coherent.rays[k + 1]].index);
    EXPECT_NE(rays[coherent.rays[k]].x, rays[coherent.rays[k + 1]].x);
  }
  const framebench::RaySet& cones = sets[1];
  ASSERT_EQ(cones.rays.size(), 8u);
  // Two pixels with 4 cones each: k = 5 is cone 1 of the pixel at x = 4. Cone indices start at 0,
  // apart from the probes'.
  for (std::size_t k = 0; k < cones.rays.size(); ++k) {
    EXPECT_EQ(rays[cones.rays[k]].x, k < 4 ? 3u : 4u);
    EXPECT_EQ(classes[cones.rays[k]].index, k % 4);
  }
}

}  // namespace
