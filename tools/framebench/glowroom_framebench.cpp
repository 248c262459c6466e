// glowroom-framebench: where a show frame's time goes. Renders show times off screen with
// the show's own frame code and prints, per time, each stage's median CPU and wall time, the
// specified pauses apart, the rays per frame by kind, the same rays through Embree alone
// (one at a time and in coherent packets), and the scaling from one thread to all.
//
//   glowroom-framebench [--times LIST] [--frames N] [--json FILE]
//                       [--no-rays] [--no-floor] [--no-scaling] [--straightforward-raster]
//
// --straightforward-raster runs the rasterizer's straightforward form (each draw on its own),
// the reference its fast form is measured against.
//
// LIST is comma-separated show times in seconds, or FROM:TO:STEP (0:102.5:0.5 is the whole
// show, a frame every half second).

#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/render_size.h"
#include "softgpu/api/device_settings.h"
#include "softgpu/raster/rasterizer.h"
#include "tools/framebench/frame_summary.h"
#include "tools/framebench/report.h"

namespace {

using namespace framebench;

struct Options {
  std::vector<float> times = {10.0f, 30.0f, 50.0f, 70.0f, 95.0f};
  int frames = 5;
  std::string jsonFile;
  bool rays = true;
  bool floor = true;
  bool scaling = true;
  bool straightforwardRaster = false;
};

[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "glowroom-framebench: " << problem << "\n"
            << "usage: glowroom-framebench [--times T1,T2,... | --times FROM:TO:STEP] "
               "[--frames N] [--json FILE] [--no-rays] [--no-floor] [--no-scaling] "
               "[--straightforward-raster]\n";
  std::exit(2);
}

float parseNumber(const std::string& text) {
  std::size_t used = 0;
  float value = 0.0f;
  try {
    value = std::stof(text, &used);
  } catch (const std::exception&) {
    usage("not a number: " + text);
  }
  if (used != text.size() || !(value >= 0.0f)) {
    usage("not a show time: " + text);
  }
  return value;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) {
    parts.push_back(part);
  }
  return parts;
}

std::vector<float> parseTimes(const std::string& text) {
  const std::vector<std::string> range = split(text, ':');
  std::vector<float> times;
  if (range.size() == 3) {
    const float from = parseNumber(range[0]);
    const float to = parseNumber(range[1]);
    const float step = parseNumber(range[2]);
    if (!(step > 0.0f) || to < from) {
      usage("a range needs FROM <= TO and a STEP above 0");
    }
    for (int i = 0; from + static_cast<float>(i) * step <= to + 1e-4f; ++i) {
      times.push_back(from + static_cast<float>(i) * step);
    }
  } else {
    for (const std::string& part : split(text, ',')) {
      times.push_back(parseNumber(part));
    }
  }
  if (times.empty()) {
    usage("no show times in " + text);
  }
  return times;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage(arg + " needs a value");
      }
      return argv[++i];
    };
    if (arg == "--times") {
      options.times = parseTimes(value());
    } else if (arg == "--frames") {
      options.frames = static_cast<int>(parseNumber(value()));
    } else if (arg == "--json") {
      options.jsonFile = value();
    } else if (arg == "--no-rays") {
      options.rays = false;
      options.floor = false;
    } else if (arg == "--no-floor") {
      options.floor = false;
    } else if (arg == "--no-scaling") {
      options.scaling = false;
    } else if (arg == "--straightforward-raster") {
      options.straightforwardRaster = true;
    } else {
      usage("unknown argument " + arg);
    }
  }
  if (options.frames < 1) {
    usage("--frames needs at least 1");
  }
  // The camera route only moves on, as in the show.
  std::sort(options.times.begin(), options.times.end());
  return options;
}

std::vector<FrameMeasurement> measureFrames(ShowFrames& show, float time, int count) {
  std::vector<FrameMeasurement> frames;
  for (int i = 0; i < count; ++i) {
    frames.push_back(show.renderMeasured(time));
  }
  return frames;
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
      result.floor = measureFloor(show.state().content.scene, rays, classes, core::renderWidth,
                                  core::renderHeight, options.frames);
    }
  } else {
    show.renderMeasured(time);
  }
  result.bothCores = summarize(measureFrames(show, time, options.frames));
  if (options.scaling) {
    const tbb::global_control oneThread(tbb::global_control::max_allowed_parallelism, 1);
    result.oneThread = summarize(measureFrames(show, time, options.frames));
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  try {
    softgpu::checkDeviceSettings();
  } catch (const softgpu::SettingError& error) {
    std::cerr << "glowroom-framebench: " << error.what() << "\n";
    return 2;
  }
  if (options.straightforwardRaster) {
    softgpu::setRasterizerForm(softgpu::RasterizerForm::STRAIGHTFORWARD);
  }
  try {
    BenchResult result;
    result.threads = tbb::info::default_concurrency();
    result.framesPerTime = options.frames;
    std::cerr << "loading the show..." << std::endl;
    ShowFrames show;
    for (std::size_t i = 0; i < options.times.size(); ++i) {
      std::cerr << "[" << i + 1 << "/" << options.times.size() << "] t = " << options.times[i]
                << " s" << std::endl;
      result.times.push_back(measureTime(show, options.times[i], options));
    }
    printTables(std::cout, result);
    if (!options.jsonFile.empty()) {
      std::ofstream json(options.jsonFile);
      writeJson(json, result);
      if (!json) {
        throw std::runtime_error("cannot write " + options.jsonFile);
      }
    }
  } catch (const std::exception& error) {
    std::cerr << "glowroom-framebench: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
