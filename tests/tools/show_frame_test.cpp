// The frame benchmark's bookkeeping on real show frames: every command of a frame lands in a
// known stage, the rays of a frame without shading are all primary, a frame with shading
// gives every shaded hit its nine probes and four cone rays, and Embree alone finds the
// dispatch's hits again.

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

#include "core/render_size.h"
#include "tools/framebench/embree_floor.h"
#include "tools/framebench/ray_classification.h"
#include "tools/framebench/show_frames.h"

namespace {

using framebench::FrameStage;

class ShowFrameTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { show = std::make_unique<framebench::ShowFrames>(); }
  static void TearDownTestSuite() { show.reset(); }
  static std::unique_ptr<framebench::ShowFrames> show;
};
std::unique_ptr<framebench::ShowFrames> ShowFrameTest::show;

// The set's rays replayed through Embree alone as the floor packs them, against the
// dispatch's hits.
framebench::HitAgreement replayed(const framebench::ReplayScene& replay,
                                  std::span<const framebench::RecordedRay> rays,
                                  const framebench::RaySet& set) {
  std::vector<framebench::ReplayHit> hits(rays.size());
  framebench::PackedRays packed(set, rays);
  packed.reset();
  packed.trace(replay.scene());
  packed.readHits(hits);
  const framebench::HitAgreement agreement = framebench::compareHits(rays, hits, set);
  EXPECT_EQ(agreement.compared, set.rays.size()) << set.label;
  return agreement;
}

// Until the greeting letters come, every primary ray misses or meets a light source.
TEST_F(ShowFrameTest, AtTenSecondsEveryRayIsPrimaryAndEmbreeAloneFindsTheSameHits) {
  const auto rays = show->renderRecordingRays(10.0f);
  const auto classes = framebench::classifyRays(rays);
  const framebench::RayCounts counts = framebench::countRays(rays, classes);
  EXPECT_EQ(counts.primary, std::uint64_t{core::renderWidth} * core::renderHeight);
  EXPECT_EQ(counts.total, counts.primary);
  EXPECT_GT(counts.primaryMisses, 0u);
  EXPECT_LT(counts.primaryMisses, counts.primary);
  EXPECT_TRUE(counts.probes.empty());
  EXPECT_TRUE(counts.cones.empty());
  EXPECT_TRUE(counts.shadedHits.empty());
  EXPECT_EQ(counts.unexpected, 0u);

  const framebench::ReplayScene replay(show->state().content.scene);
  // The dispatch traces coherent rays in packets, whose kernel may settle a ray that grazes an
  // edge or meets two surfaces at one distance otherwise than the single-ray kernel.
  EXPECT_LT(replayed(replay, rays, framebench::dispatchOrderSet(rays)).differentHits,
            rays.size() / 10000);
  EXPECT_LT(replayed(replay, rays, framebench::coherentPacketSet(rays, classes)).differentHits,
            rays.size() / 1000);
}

TEST_F(ShowFrameTest, EveryCommandOfAFrameLandsInAKnownStage) {
  const framebench::FrameMeasurement frame = show->renderMeasured(20.0f);
  ASSERT_TRUE(frame.drawn);
  const auto commands = [&frame](FrameStage stage) {
    return frame.stages.commands[static_cast<std::size_t>(stage)];
  };
  EXPECT_EQ(commands(FrameStage::OTHER), 0u);
  for (const FrameStage stage : {FrameStage::LINE_GRID, FrameStage::CIRCLES,
                                 FrameStage::TEXTS_AND_BOX, FrameStage::CLEARS_AND_SPRITE,
                                 FrameStage::TOP_LEVEL_AND_RECORDING, FrameStage::COMPOSITE}) {
    EXPECT_GT(commands(stage), 0u) << framebench::stageLabel(stage);
  }
  EXPECT_EQ(commands(FrameStage::COPIES), 3u * 5u);  // per image: two barriers, copy, two back
  EXPECT_GT(frame.stages.cpu(FrameStage::RAY_DISPATCH), 0.0);
  // The pauses are counted apart, and the work without them is less than the whole frame.
  EXPECT_GE(frame.pauseBeforeTables, 0.048);
  EXPECT_GE(frame.pauseAfterWait, 0.004);
  EXPECT_LT(frame.stages.totalWall() + frame.pauseBeforeTables + frame.pauseAfterWait,
            frame.whole.wall * 1.001);
}

// Once the statue is lit, hits are shaded down to the last depth: each shaded hit at depth d
// has exactly nine probes and four cone rays at depth d + 1.
TEST_F(ShowFrameTest, ShadedHitsHaveNineProbesAndFourConeRaysEach) {
  const auto rays = show->renderRecordingRays(60.0f);
  const framebench::RayCounts counts = framebench::countRays(rays, framebench::classifyRays(rays));
  EXPECT_EQ(counts.unexpected, 0u);
  ASSERT_GE(counts.shadedHits.size(), 2u);
  ASSERT_EQ(counts.probes.size(), counts.shadedHits.size() + 1);
  EXPECT_GT(counts.shadedHits[0], 0u);
  std::uint64_t total = counts.primary;
  for (std::size_t depth = 1; depth < counts.probes.size(); ++depth) {
    EXPECT_EQ(counts.probes[depth], 9 * counts.shadedHits[depth - 1]) << depth;
    EXPECT_EQ(counts.cones[depth], 4 * counts.shadedHits[depth - 1]) << depth;
    total += counts.probes[depth] + counts.cones[depth];
  }
  EXPECT_EQ(total, counts.total);

  // Embree alone with the best kernel per class finds the dispatch's hits again.
  const framebench::ReplayScene replay(show->state().content.scene);
  std::uint64_t compared = 0;
  for (const framebench::RaySet& set :
       framebench::bestKernelSets(rays, framebench::classifyRays(rays))) {
    const framebench::HitAgreement agreement = replayed(replay, rays, set);
    EXPECT_LE(agreement.differentHits, set.rays.size() / 1000) << set.label;
    compared += agreement.compared;
  }
  EXPECT_EQ(compared, rays.size());
}

}  // namespace
