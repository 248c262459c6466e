// Each raster HLSL text, compiled to SPIR-V and run on Mesa's CPU Vulkan driver (lavapipe),
// draws what its native program draws on softgpu: the show's own passes are captured as they
// run on softgpu at several show times and drawn again on lavapipe from the same vertices,
// constants, textures and target contents, and the two pictures are compared texel by texel.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "picture_compare.h"
#include "shaders/embedded_texts.h"
#include "show_screens.h"
#include "spirv_programs.h"
#include "vulkan_device.h"
#include "vulkan_replay.h"

namespace vulkan_test {
namespace {

// The text the show embeds for each native program.
const std::map<std::string, std::string_view>& embeddedTexts() {
  static const std::map<std::string, std::string_view> texts = {
      {"loading_bar", shaders::loading_barText},
      {"line_grid", shaders::line_gridText},
      {"circles", shaders::circlesText},
      {"sprite", shaders::spriteText},
      {"colored_mesh", shaders::colored_meshText},
      {"composite", shaders::compositeText},
      {"atrous_filter", shaders::atrous_filterText},
  };
  return texts;
}

struct PassCheck {
  const char* pass;     // the command list's name
  const char* program;  // the native program it runs
  Tolerance tolerance;
};

// Tolerances. The full-screen texts and the coloured mesh compute in float as their native
// programs do: the pictures differ by one step of the half-float target (2^-11 relative)
// where two float results round apart, more where lavapipe's sin and cos approximations
// differ in the last bits. Texture reads differ more: lavapipe snaps vertices to 1/256 of a
// pixel and weighs texels in steps of 1/256, softgpu in float. Where a texel lies on the
// screen (composite, filter) that moves a sample by at most a few thousandths of a texel;
// the sprite shrinks its picture about eight times, so the snapping moves its samples up to
// 1/64 of a texel, a few hundredths of the step between neighbouring texels. The outliers
// allowed are about twice the most seen over the tested times, under 0.02 % of the texels;
// the box's faces seen edge-on give the most.
const PassCheck passChecks[] = {
    {"progressPass", "loading_bar", {0.0f, 0}},
    {"backgroundPassA", "line_grid", {1e-3f, 8}},
    {"backgroundPassB", "circles", {1e-3f, 8}},
    {"textPassA", "colored_mesh", {1e-3f, 24}},
    {"textPassB", "colored_mesh", {1e-3f, 16}},
    {"boxPass", "colored_mesh", {1e-3f, 96}},
    {"spritePass", "sprite", {4e-2f, 8}},
    {"compositePass", "composite", {5e-3f, 8}},
    {"denoisePasses[0]", "atrous_filter", {5e-3f, 8}},
};

const PassCheck& checkOf(const std::string& pass) {
  for (const PassCheck& check : passChecks) {
    if (pass == check.pass) {
      return check;
    }
  }
  throw std::runtime_error("no tolerance for pass " + pass);
}

struct Largest {
  float difference = 0.0f;  // apart from the outliers
  std::size_t outliers = 0;
  std::size_t edgeTexels = 0;
  std::string where;
};

class Harness : public ::testing::Environment {
 public:
  // Empty when everything is ready, else why Vulkan cannot run.
  const std::string& start() {
    if (device_ || !unavailable_.empty()) {
      return unavailable_;
    }
    try {
      device_ = std::make_unique<VulkanDevice>();
    } catch (const VulkanUnavailable& missing) {
      unavailable_ = missing.what();
      return unavailable_;
    }
    std::printf("Vulkan device: %s\n", device_->driverName().c_str());
    replay_ = std::make_unique<RasterReplay>(
        *device_, [this](const std::string& name) { return std::cref(program(name)); });
    screens_ = std::make_unique<ShowScreens>();
    return unavailable_;
  }

  const SpirvProgram& program(const std::string& name) {
    std::unique_ptr<SpirvProgram>& program = programs_[name];
    if (!program) {
      program = std::make_unique<SpirvProgram>(compileHlslText(name, embeddedTexts().at(name)));
    }
    return *program;
  }

  void TearDown() override {
    if (!largest_.empty()) {
      printSummary();
    }
    screens_.reset();
    replay_.reset();
    programs_.clear();
    device_.reset();
  }

  ShowScreens& screens() { return *screens_; }
  VulkanDevice& device() { return *device_; }

  // The comparison alone, for the tests that show the harness sees a departure.
  Comparison compare(const CapturedPass& pass, RasterReplay& replay) {
    const CapturedTexture drawn = replay.replay(pass);
    device_->takeValidationMessages();
    return comparePictures(pass.colourAfter, drawn, checkOf(pass.listName).tolerance.difference);
  }
  Comparison compare(const CapturedPass& pass) { return compare(pass, *replay_); }

  // Draws the pass again on lavapipe and compares; `label` says which frame it belongs to.
  void check(const CapturedPass& pass, const std::string& label) {
    const PassCheck& check = checkOf(pass.listName);
    for (const CapturedDraw& draw : pass.draws) {
      ASSERT_EQ(draw.pipeline->program().name, check.program) << pass.listName;
    }
    const CapturedTexture drawn = replay_->replay(pass);
    const Comparison comparison =
        comparePictures(pass.colourAfter, drawn, check.tolerance.difference);
    for (const std::string& message : device_->takeValidationMessages()) {
      ADD_FAILURE() << "Vulkan validation, " << pass.listName << " " << label << ": " << message;
    }
    Largest& l = largest_[pass.listName];
    if (comparison.largestWithin >= l.difference) {
      l.difference = comparison.largestWithin;
      l.where = label;
    }
    if (comparison.outliers >= l.outliers) {
      l.outliers = comparison.outliers;
      l.edgeTexels = comparison.edgeTexels;
    }
    EXPECT_TRUE(comparison.within(check.tolerance))
        << pass.listName << " (" << check.program << ") " << label << ": " << comparison.describe();
  }

 private:
  void printSummary() const {
    std::printf("%-17s %-14s %-10s %-9s %-12s %-9s %s\n", "pass", "program", "tolerance", "allowed",
                "largest", "outliers", "(at an edge)");
    for (const PassCheck& check : passChecks) {
      const auto found = largest_.find(check.pass);
      if (found == largest_.end()) {
        continue;
      }
      const Largest& l = found->second;
      std::printf("%-17s %-14s %-10g %-9zu %-12g %-9zu (%zu) largest %s\n", check.pass,
                  check.program, static_cast<double>(check.tolerance.difference),
                  check.tolerance.outliers, static_cast<double>(l.difference), l.outliers,
                  l.edgeTexels, l.where.c_str());
    }
  }

  std::string unavailable_;
  std::unique_ptr<VulkanDevice> device_;
  std::map<std::string, std::unique_ptr<SpirvProgram>> programs_;
  std::unique_ptr<RasterReplay> replay_;
  std::unique_ptr<ShowScreens> screens_;
  std::map<std::string, Largest> largest_;
};

Harness* const harness = static_cast<Harness*>(::testing::AddGlobalTestEnvironment(new Harness));

class RasterTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string& unavailable = harness->start();
    ASSERT_TRUE(unavailable.empty()) << "Vulkan is needed to run the HLSL texts: " << unavailable;
  }
  static ShowScreens& screens() { return harness->screens(); }
  static void check(const CapturedPass& pass, const std::string& label) {
    harness->check(pass, label);
  }
};

class ShowFrames : public RasterTexts, public ::testing::WithParamInterface<float> {};

TEST_P(ShowFrames, EveryScreenPassMatchesItsNativeProgram) {
  const CapturedFrame frame = screens().captureFrame(GetParam());
  for (const char* pass : {"backgroundPassA", "backgroundPassB", "textPassA", "textPassB",
                           "boxPass", "spritePass", "compositePass"}) {
    ASSERT_TRUE(frame.contains(pass)) << pass << " drew nothing";
    check(frame.at(pass), "at " + std::to_string(GetParam()) + " s");
  }
}

INSTANTIATE_TEST_SUITE_P(ShowTimes, ShowFrames,
                         ::testing::Values(0.0f, 6.0f, 9.5f, 13.0f, 20.0f, 45.0f, 60.0f, 88.0f,
                                           95.0f, 102.0f),
                         [](const ::testing::TestParamInfo<float>& time) {
                           return "At" + std::to_string(static_cast<int>(time.param * 10)) +
                                  "Tenths";
                         });

class LoadingScreen : public RasterTexts, public ::testing::WithParamInterface<float> {};

TEST_P(LoadingScreen, MatchesTheNativeProgram) {
  check(screens().captureLoadingBar(GetParam()), "at fraction " + std::to_string(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Fractions, LoadingScreen,
                         ::testing::Values(0.0f, 0.1f, 0.2f, 0.7f, 0.9f, 1.0f, 1.5f),
                         [](const ::testing::TestParamInfo<float>& fraction) {
                           return "At" + std::to_string(static_cast<int>(fraction.param * 100)) +
                                  "Percent";
                         });

struct FilterCase {
  const char* name;
  shaders::FilterConstants constants;
};

void PrintTo(const FilterCase& filterCase, std::ostream* out) {
  *out << filterCase.name;
}

const FilterCase filterCases[] = {
    {"Step1", {800.0f, 600.0f, 0.5f, 0.5f, 0.5f, 1}},
    {"Step2", {800.0f, 600.0f, 0.1f, 1.0f, 2.0f, 2}},
    {"Step4", {800.0f, 600.0f, 2.0f, 0.2f, 0.05f, 4}},
};

class FilterSteps : public RasterTexts, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(FilterSteps, MatchTheNativeProgram) {
  screens().captureFrame(20.0f);
  check(screens().captureFilter(GetParam().constants), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Constants, FilterSteps, ::testing::ValuesIn(filterCases),
                         [](const ::testing::TestParamInfo<FilterCase>& c) {
                           return std::string(c.param.name);
                         });

// The harness itself: a text or a constant that departs from what softgpu ran is seen.
class Departures : public RasterTexts {};

// glslang's floored fmod would draw the circles' rings before their time.
TEST_F(Departures, AFlooredModuloInTheCirclesIsSeenAtTimeZero) {
  const CapturedFrame frame = screens().captureFrame(0.0f);
  const CapturedPass& circles = frame.at("backgroundPassB");
  const SpirvProgram floored =
      compileHlslText("circles", embeddedTexts().at("circles"), /*hlslRemainders=*/false);
  EXPECT_EQ(floored.truncatedRemainders, 0);
  EXPECT_GT(harness->program("circles").truncatedRemainders, 0);
  RasterReplay flooredReplay(harness->device(), [&](const std::string& name) {
    return std::cref(name == "circles" ? floored : harness->program(name));
  });
  const Comparison comparison = harness->compare(circles, flooredReplay);
  EXPECT_FALSE(comparison.within(checkOf("backgroundPassB").tolerance)) << comparison.describe();
}

// A show time a hundredth of a second off moves the grid's slanted lines by a pixel or two.
TEST_F(Departures, AnotherTimeInTheLineGridsConstantsIsSeen) {
  const CapturedFrame frame = screens().captureFrame(20.0f);
  CapturedPass grid = frame.at("backgroundPassA");
  ASSERT_EQ(grid.draws.size(), 1u);
  std::vector<std::byte>& constants = grid.draws[0].constantBuffers.at(0);
  shaders::TimeConstants time;
  std::memcpy(&time, constants.data(), sizeof time);
  ASSERT_EQ(time.time, 20.0f);
  time.time += 0.01f;
  std::memcpy(constants.data(), &time, sizeof time);
  const Comparison comparison = harness->compare(grid);
  EXPECT_FALSE(comparison.within(checkOf("backgroundPassA").tolerance)) << comparison.describe();
}

}  // namespace
}  // namespace vulkan_test
