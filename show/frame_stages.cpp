/*
 * Sorts commands into frame stages and gives the stages their printed names. stageOfCommand()
 * looks at the list name first and then at how the description begins, while stageLabel() and
 * stageKey() index one table by the enum's value. The tables are constant, so lookups share no
 * changing state.
 */
#include "show/frame_stages.h"

namespace show {
namespace {

struct StageNames {
  std::string_view label;
  std::string_view key;
};

// Row order must follow FrameStage, because the enum value is the index; a row out of place would
// put a wrong name on a stage without a compile error.
constexpr std::array<StageNames, frameStageCount> names = {{
    {"line-grid background", "line_grid"},
    {"circles/metaballs background", "circles"},
    {"texts A+B and box", "texts_and_box"},
    {"clears, sprite", "clears_and_sprite"},
    {"top-level build, recording", "top_level_and_recording"},
    {"ray dispatch", "ray_dispatch"},
    {"copy-out (3 images)", "copies"},
    {"denoise (5 filter passes)", "denoise"},
    {"composite", "composite"},
    {"presentation", "presentation"},
    {"other commands", "other"},
}};

// The lists the frame code records, by the names it gives them.
struct ListStage {
  std::string_view listName;
  FrameStage stage;
};

constexpr std::array<ListStage, 13> listStages = {{
    {"backgroundPassA", FrameStage::LINE_GRID},
    {"backgroundPassB", FrameStage::CIRCLES},
    {"textPassA", FrameStage::TEXTS_AND_BOX},
    {"textPassB", FrameStage::TEXTS_AND_BOX},
    {"boxPass", FrameStage::TEXTS_AND_BOX},
    {"spritePass", FrameStage::CLEARS_AND_SPRITE},
    {"denoisePasses[0]", FrameStage::DENOISE},
    {"denoisePasses[1]", FrameStage::DENOISE},
    {"denoisePasses[2]", FrameStage::DENOISE},
    {"denoisePasses[3]", FrameStage::DENOISE},
    {"denoisePasses[4]", FrameStage::DENOISE},
    {"compositePass", FrameStage::COMPOSITE},
    {"top-level build", FrameStage::TOP_LEVEL_AND_RECORDING},
}};

constexpr std::string_view rayTracingList = "ray tracing";

FrameStage rayTracingStage(std::string_view description) {
  if (description.starts_with("CopyResource") || description.starts_with("ResourceBarrier")) {
    return FrameStage::COPIES;
  }
  return FrameStage::RAY_DISPATCH;  // the dispatch and its bindings
}

}  // namespace

std::string_view stageLabel(FrameStage stage) {
  return names[static_cast<std::size_t>(stage)].label;
}

std::string_view stageKey(FrameStage stage) {
  return names[static_cast<std::size_t>(stage)].key;
}

FrameStage stageOfCommand(std::string_view listName, std::string_view description) {
  // The ray tracing list is split by command, so it is handled before the table, which gives a
  // list one stage. In boxPass, a description starting with Clear gives CLEARS_AND_SPRITE and
  // another one gives TEXTS_AND_BOX; a list name found in neither place gives OTHER.
  if (listName == rayTracingList) {
    return rayTracingStage(description);
  }
  for (const ListStage& entry : listStages) {
    if (entry.listName == listName) {
      // Every pass starts with clearing its target or depth; those count apart from drawing.
      return description.starts_with("Clear") ? FrameStage::CLEARS_AND_SPRITE : entry.stage;
    }
  }
  return FrameStage::OTHER;
}

}  // namespace show
