#pragma once
// The stages of a show frame that the frame-rate readout and the frame benchmark report,
// and which stage a command belongs to, told by the name of the list that holds it and the
// command's description.

#include <array>
#include <cstddef>
#include <string_view>

namespace show {

enum class FrameStage : std::size_t {
  LINE_GRID,      // background A
  CIRCLES,        // background B
  TEXTS_AND_BOX,  // text passes A and B, the box pass (their draws)
  CLEARS_AND_SPRITE,
  TOP_LEVEL_AND_RECORDING,  // the top-level build and everything the frame code does on the host
  RAY_DISPATCH,
  COPIES,   // the copy-out of the three ray-traced images and its barriers
  DENOISE,  // the five filter passes, when the picture is denoised
  COMPOSITE,
  PRESENTATION,
  OTHER,  // a command of a list the benchmark does not know
};
inline constexpr std::size_t frameStageCount = static_cast<std::size_t>(FrameStage::OTHER) + 1;

// The stages that run on the raster pipeline.
inline constexpr std::array<FrameStage, 6> rasterStages = {
    FrameStage::LINE_GRID,         FrameStage::CIRCLES, FrameStage::TEXTS_AND_BOX,
    FrameStage::CLEARS_AND_SPRITE, FrameStage::DENOISE, FrameStage::COMPOSITE};

std::string_view stageLabel(FrameStage stage);  // for the table
std::string_view stageKey(FrameStage stage);    // for JSON

FrameStage stageOfCommand(std::string_view listName, std::string_view description);

}  // namespace show
