// glowroom-framebench: where a show frame's time goes. Renders show times off screen with
// the show's own frame code and prints, per time, each stage's median CPU and wall time, the
// specified pauses apart, the dispatch's CPU time inside Embree and outside it, the rays per
// frame by kind, the same rays through Embree alone (one at a time, in coherent packets, and
// with the best exact kernel per class: the "best floor"), and the scaling from one thread
// to all.
//
//   glowroom-framebench [--times LIST] [--frames N] [--json FILE]
//                       [--no-rays] [--no-floor] [--no-scaling] [--straightforward-raster]
//                       [--denoise]
//
// --denoise draws the five filter passes of the denoised picture, a stage of their own.
// --straightforward-raster runs the rasterizer's straightforward form (each draw on its own,
// each list after the one before), the reference its fast form is measured against.
//
// LIST is comma-separated show times in seconds, or FROM:TO:STEP (0:102.5:0.5 is the whole
// show, a frame every half second).

#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/arguments.h"
#include "core/render_size.h"
#include "show/show_clock.h"
#include "softgpu/api/device_settings.h"
#include "softgpu/raster/rasterizer.h"
#include "tools/common/output_checks.h"
#include "tools/common/pending_file.h"
#include "tools/framebench/frame_summary.h"
#include "tools/framebench/report.h"

namespace {

using namespace framebench;

constexpr int defaultFrames = 5;
constexpr int mostFrames = 1000;
constexpr double shortestStep = 0.01;
constexpr std::int64_t mostTimes = 10'000;

struct Options {
  std::vector<float> times = {10.0f, 30.0f, 50.0f, 70.0f, 95.0f};
  int frames = defaultFrames;
  std::string jsonFile;
  bool rays = true;
  bool floor = true;
  bool scaling = true;
  bool straightforwardRaster = false;
  bool denoise = false;
};

constexpr const char* usageText =
    "usage: glowroom-framebench [--times LIST] [--frames N] [--json FILE] [--no-rays]\n"
    "                           [--no-floor] [--no-scaling] [--straightforward-raster]\n"
    "                           [--denoise]\n"
    "\n"
    "Renders show times off screen with the show's own frame code and reports each stage's\n"
    "CPU and wall time, the rays by kind, Embree's floor for the same rays and the scaling\n"
    "from one thread to all.\n"
    "  --times LIST              show times in seconds (0 to 102.5), comma-separated, or\n"
    "                            FROM:TO:STEP with STEP at least 0.01 (default: 10,30,50,70,95)\n"
    "  --frames N                measured frames per show time, 1 to 1000 (default: 5)\n"
    "  --json FILE               the results also as JSON (default: none)\n"
    "  --no-rays                 neither count the rays nor measure Embree's floor\n"
    "  --no-floor                do not measure Embree's floor\n"
    "  --no-scaling              do not measure on one thread\n"
    "  --straightforward-raster  the rasterizer's straightforward form, the fast one's\n"
    "                            reference\n"
    "  --denoise                 draw the denoised picture; its five filter passes are a\n"
    "                            stage of their own\n"
    "  -h, --help                this text\n";

double parseShowTime(std::string_view text) {
  return core::parseNumberArgument("--times", text, 0.0, show::showEndTime);
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) {
    parts.push_back(part);
  }
  if (!text.empty() && text.back() == separator) {
    parts.emplace_back();
  }
  return parts;
}

// FROM:TO:STEP in whole microseconds, so that TO is included when it lies on the grid.
std::vector<float> parseTimeRange(const std::vector<std::string>& range) {
  const auto microseconds = [](double seconds) { return std::llround(seconds * 1e6); };
  const std::int64_t from = microseconds(parseShowTime(range[0]));
  const std::int64_t to = microseconds(parseShowTime(range[1]));
  const std::int64_t step = microseconds(
      core::parseNumberArgument("--times step", range[2], shortestStep, show::showEndTime));
  if (to < from) {
    throw core::ArgumentError("--times: " + range[1] + " comes before " + range[0]);
  }
  const std::int64_t count = (to - from) / step + 1;
  if (count > mostTimes) {
    throw core::ArgumentError("--times: more than " + std::to_string(mostTimes) + " show times");
  }
  std::vector<float> times;
  for (std::int64_t i = 0; i < count; ++i) {
    times.push_back(static_cast<float>(static_cast<double>(from + i * step) / 1e6));
  }
  return times;
}

std::vector<float> parseTimes(const std::string& text) {
  const std::vector<std::string> range = split(text, ':');
  if (range.size() == 3) {
    return parseTimeRange(range);
  }
  if (range.size() != 1) {
    throw core::ArgumentError("--times: \"" + text + "\" is neither a list nor FROM:TO:STEP");
  }
  std::vector<float> times;
  for (const std::string& part : split(text, ',')) {
    times.push_back(static_cast<float>(parseShowTime(part)));
  }
  return times;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  core::ArgumentWalk walk(argc, argv);
  while (!walk.done()) {
    const std::string arg(walk.next());
    if (arg == "--times") {
      options.times = parseTimes(std::string(walk.value()));
      continue;
    } else if (arg == "--frames") {
      options.frames =
          static_cast<int>(core::parseIntegerArgument(arg, walk.value(), 1, mostFrames));
      continue;
    } else if (arg == "--json") {
      options.jsonFile = walk.value();
      if (options.jsonFile.empty()) {
        throw core::ArgumentError("--json: needs a file name");
      }
      continue;
    }
    walk.expectNoValue();
    if (arg == "--help" || arg == "-h") {
      std::cout << usageText;
      std::exit(0);
    } else if (arg == "--no-rays") {
      options.rays = false;
      options.floor = false;
    } else if (arg == "--no-floor") {
      options.floor = false;
    } else if (arg == "--no-scaling") {
      options.scaling = false;
    } else if (arg == "--straightforward-raster") {
      options.straightforwardRaster = true;
    } else if (arg == "--denoise") {
      options.denoise = true;
    } else {
      throw core::ArgumentError("unknown argument " + arg + " (--help lists the options)");
    }
  }
  // The camera route only moves on, as in the show.
  std::sort(options.times.begin(), options.times.end());
  return options;
}

StageSummary measureFrames(ShowFrames& show, float time, int count) {
  std::vector<FrameMeasurement> frames;
  std::vector<double> embreeSeconds;
  for (int i = 0; i < count; ++i) {
    frames.push_back(show.renderMeasured(time));
    embreeSeconds.push_back(show.lastEmbreeCpuSeconds());
  }
  return summarize(frames, embreeSeconds);
}

TimeResult measureTime(ShowFrames& show, float time, const Options& options) {
  TimeResult result;
  result.showTime = time;
  if (options.rays) {
    // Also the warm-up frame: the measured frames that follow run without the recorder.
    const std::vector<RecordedRay> rays = show.renderRecordingRays(time);
    const std::vector<RayClass> classes = classifyRays(rays);
    result.rays = countRays(rays, classes);
    if (options.floor && !rays.empty()) {  // a frame whose scene could not be built has none
      result.floor = measureFloor(show.state().content.scene, rays, classes, options.frames);
    }
  } else {
    show.renderMeasured(time);
  }
  result.bothCores = measureFrames(show, time, options.frames);
  if (options.scaling) {
    const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    result.oneThread = measureFrames(show, time, options.frames);
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = parseOptions(argc, argv);
    softgpu::checkDeviceSettings();
  } catch (const core::ArgumentError& error) {
    std::cerr << "glowroom-framebench: " << error.what() << "\n";
    return 2;
  } catch (const softgpu::SettingError& error) {
    std::cerr << "glowroom-framebench: " << error.what() << "\n";
    return 2;
  }
  if (options.straightforwardRaster) {
    softgpu::setRasterizerForm(softgpu::RasterizerForm::STRAIGHTFORWARD);
  }
  try {
    if (!options.jsonFile.empty()) {
      tools::checkWritableFolderOf(options.jsonFile);
    }
    BenchResult result;
    result.threads = tbb::info::default_concurrency();
    result.header = describeRun(result.threads);
    result.framesPerTime = options.frames;
    std::cerr << "loading the show..." << std::endl;
    ShowFrames show(options.denoise);
    for (std::size_t i = 0; i < options.times.size(); ++i) {
      std::cerr << "[" << i + 1 << "/" << options.times.size() << "] t = " << options.times[i]
                << " s" << std::endl;
      result.times.push_back(measureTime(show, options.times[i], options));
    }
    if (!options.jsonFile.empty()) {
      std::ostringstream json;
      writeJson(json, result);
      tools::writeWholeFile(options.jsonFile, json.str());
    }
    printTables(std::cout, result);
    tools::closeStandardOutput();
  } catch (const std::bad_alloc&) {
    std::cerr << "glowroom-framebench: not enough memory to go on\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "glowroom-framebench: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
