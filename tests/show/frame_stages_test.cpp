// Which stage a command of the frame belongs to, by its list's name and its description.

#include <gtest/gtest.h>

#include "show/frame_stages.h"

namespace {

using show::FrameStage;
using show::stageOfCommand;

// One table row: the two strings handed to stageOfCommand and the stage it must return. The
// pointers refer to string literals, so a row owns nothing.
struct StageCase {
  const char* list;
  const char* description;
  FrameStage stage;
};

// Neither string decides alone: in backgroundPassB a draw counts as CIRCLES but a clear as
// CLEARS_AND_SPRITE, and a barrier is COMPOSITE in compositePass but COPIES in the ray tracing
// list. The last two rows pin what falls to OTHER.
TEST(FrameStages, CommandsGoToTheStageOfTheirListAndKind) {
  const StageCase cases[] = {
      {"backgroundPassA", "DrawInstanced(6 vertices, 1 instances)", FrameStage::LINE_GRID},
      {"backgroundPassB", "DrawInstanced(6 vertices, 1 instances)", FrameStage::CIRCLES},
      {"backgroundPassB", "ClearRenderTargetView(effectTargets[1], (1, 1, 0, 1))",
       FrameStage::CLEARS_AND_SPRITE},
      {"textPassA", "DrawIndexedInstanced(900 indices, 1 instances)", FrameStage::TEXTS_AND_BOX},
      {"textPassB", "ClearDepthStencilView(effectTargets[1] depth, 1.0)",
       FrameStage::CLEARS_AND_SPRITE},
      {"boxPass", "DrawIndexedInstanced(90 indices, 1 instances)", FrameStage::TEXTS_AND_BOX},
      {"spritePass", "DrawInstanced(6 vertices, 1 instances)", FrameStage::CLEARS_AND_SPRITE},
      {"compositePass", "DrawInstanced(6 vertices, 1 instances)", FrameStage::COMPOSITE},
      {"denoisePasses[0]", "DrawInstanced(6 vertices, 1 instances)", FrameStage::DENOISE},
      {"denoisePasses[4]", "SetGraphicsRootDescriptorTable(3)", FrameStage::DENOISE},
      {"denoisePasses[2]", "ClearDepthStencilView(denoised[0] depth, 1.0)",
       FrameStage::CLEARS_AND_SPRITE},
      {"compositePass", "ResourceBarrier(back buffer, PRESENT -> RENDER_TARGET)",
       FrameStage::COMPOSITE},
      {"top-level build", "BuildRaytracingAccelerationStructure(top level, 26 descriptions)",
       FrameStage::TOP_LEVEL_AND_RECORDING},
      {"ray tracing", "DispatchRays(800 x 600 x 1)", FrameStage::RAY_DISPATCH},
      {"ray tracing", "SetComputeRootSignature(global)", FrameStage::RAY_DISPATCH},
      {"ray tracing", "CopyResource(outputCopies[0] <- ray-traced colour)", FrameStage::COPIES},
      {"ray tracing", "ResourceBarrier(ray-traced colour, UNORDERED_ACCESS -> COPY_SOURCE)",
       FrameStage::COPIES},
      {"bottom-level build", "BuildRaytracingAccelerationStructure(bottom level, 1 descriptions)",
       FrameStage::OTHER},
      {"progressPass", "DrawInstanced(6 vertices, 1 instances)", FrameStage::OTHER},
  };
  for (const StageCase& c : cases) {
    // A failed EXPECT_EQ lets the loop go on, so one run reports every misplaced row; the message
    // tells which row it was.
    EXPECT_EQ(stageOfCommand(c.list, c.description), c.stage) << c.list << ": " << c.description;
  }
}

TEST(FrameStages, EveryStageHasItsOwnLabelAndKey) {
  // Stages are made by casting indices, so this relies on the enumerators running without gaps
  // from 0 to frameStageCount - 1.
  for (std::size_t i = 0; i < show::frameStageCount; ++i) {
    // Starting at i + 1 compares each pair once and no stage with itself: three stages would give
    // (0, 1), (0, 2) and (1, 2).
    for (std::size_t j = i + 1; j < show::frameStageCount; ++j) {
      const auto a = static_cast<FrameStage>(i);
      const auto b = static_cast<FrameStage>(j);
      EXPECT_NE(show::stageLabel(a), show::stageLabel(b));
      EXPECT_NE(show::stageKey(a), show::stageKey(b));
    }
  }
}

}  // namespace
