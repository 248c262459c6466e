// glowroom-capture: renders show times with the show's own frame code, off screen.
//
//   glowroom-capture [--out DIR] [--size WxH] [--denoise] TIME...
//       one PNG per show time (seconds), DIR/frame_<time>.png
//   glowroom-capture --video FILE [--fps N] [--from T] [--to T] [--size WxH] [--denoise]
//       the show from T to T at N frames per second, encoded with the music by ffmpeg

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/render_size.h"
#include "platform/resources.h"
#include "show/frame.h"
#include "show/loading_sequence.h"
#include "show/option_values.h"
#include "show/show_clock.h"
#include "softgpu/api/device_settings.h"
#include "softgpu/presentation/surface.h"
#include "tools/capture/capture_progress.h"
#include "tools/capture/png_writer.h"
#include "tools/capture/video_encoder.h"

namespace {

struct Options {
  std::string outDir = ".";
  std::vector<float> times;
  std::string videoFile;
  float fps = 30.0f;
  float from = 0.0f;
  float to = show::showEndTime;
  core::RenderSize size = core::defaultRenderSize;
  bool denoise = false;
};

constexpr const char* usageText =
    "usage: glowroom-capture [--out DIR] [--size WxH] [--denoise] TIME...\n"
    "       glowroom-capture --video FILE [--fps N] [--from T] [--to T] [--size WxH] [--denoise]\n"
    "  --size WxH  the render size, from 64x48 to 7680x4320 (default 800x600)\n"
    "  --denoise   the picture smoothed by the edge-avoiding filter (default: off)\n";

[[noreturn]] void usage(const std::string& problem) {
  std::cerr << "glowroom-capture: " << problem << "\n" << usageText;
  std::exit(2);
}

// A finite number of seconds or frames; "nan" and "inf" are refused.
float parseNumber(const std::string& text) {
  std::size_t used = 0;
  float value = 0.0f;
  try {
    value = std::stof(text, &used);
  } catch (const std::exception&) {
    usage("not a number: " + text);
  }
  if (used != text.size()) {
    usage("not a number: " + text);
  }
  if (!std::isfinite(value)) {
    usage("not a finite number: " + text);
  }
  return value;
}

core::RenderSize parseRenderSize(const std::string& text) {
  const auto size = show::readSize(text, core::smallestRenderSize, core::largestRenderSize);
  if (!size) {
    usage("--size " + text + " is not accepted: use WxH from 64x48 to 7680x4320");
  }
  return *size;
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
    if (arg == "--help" || arg == "-h") {
      std::cout << usageText;
      std::exit(0);
    } else if (arg == "--out") {
      options.outDir = value();
    } else if (arg == "--video") {
      options.videoFile = value();
    } else if (arg == "--fps") {
      options.fps = parseNumber(value());
    } else if (arg == "--from") {
      options.from = parseNumber(value());
    } else if (arg == "--to") {
      options.to = parseNumber(value());
    } else if (arg == "--size") {
      options.size = parseRenderSize(value());
    } else if (arg == "--denoise") {
      options.denoise = true;
    } else {
      options.times.push_back(parseNumber(arg));
    }
  }
  if (options.videoFile.empty() && options.times.empty()) {
    usage("give show times or --video");
  }
  if (!(options.fps > 0.0f) || options.to < options.from) {
    usage("need --fps above 0 and --from not after --to");
  }
  std::sort(options.times.begin(), options.times.end());
  return options;
}

// The show's GPU state on an off-screen surface, loaded as the show loads it.
struct Capture {
  std::shared_ptr<softgpu::MemorySurface> surface = std::make_shared<softgpu::MemorySurface>();
  show::ShowState state;
  show::ShowClock clock;
  float previousTime = 0.0f;
};

void load(Capture& capture, const Options& options) {
  softgpu::checkDeviceSettings();
  gpu::initGpuContext(capture.state.gpu, capture.surface, options.size);
  capture.state.denoise = options.denoise;
  show::buildProgressPass(capture.state.gpu, capture.state.progressPass);
  show::loadShowState(capture.state, capture.clock);
}

// Renders the frame that ends at showTime. The camera moves on by at most one key per frame,
// so a jump forward first lets it catch up, as the running show's frames would have.
const softgpu::Image8& renderAt(Capture& capture, float showTime) {
  show::ShowState& state = capture.state;
  for (std::size_t key = 0; key < state.camera.keys.size(); ++key) {
    show::evaluateCamera(state.camera, capture.previousTime);
  }
  state.frameLists.clear();
  gpu::resetFrameAllocator(state.gpu);
  const bool drawn = show::recordFrame(state, capture.previousTime, showTime);
  show::finishFrame(state, drawn);
  capture.previousTime = showTime;
  return capture.surface->lastImage();
}

// Progress goes to standard error, redrawn in place when that is a terminal.
capture::CaptureProgress progressOnStandardError(int total) {
  return capture::CaptureProgress(std::cerr, total, isatty(STDERR_FILENO) == 1,
                                  capture::secondsNow());
}

void makeOutputFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    throw std::runtime_error("cannot create the folder " + folder + ": " + error.message());
  }
}

void captureStills(Capture& capture, const Options& options) {
  makeOutputFolder(options.outDir);
  const double start = capture::secondsNow();
  for (std::size_t i = 0; i < options.times.size(); ++i) {
    const float time = options.times[i];
    // The frame before sets the camera key and the show time the camera reads.
    capture.previousTime = std::max(0.0f, time - 1.0f / 60.0f);
    char name[64];
    std::snprintf(name, sizeof name, "frame_%07.3f.png", static_cast<double>(time));
    const std::string path = (std::filesystem::path(options.outDir) / name).string();
    capture::writePng(path, renderAt(capture, time));
    std::cout << "[" << i + 1 << "/" << options.times.size() << "] " << path << std::endl;
  }
  std::cerr << capture::completionLine(static_cast<int>(options.times.size()),
                                       capture::secondsNow() - start)
            << std::endl;
}

std::string writeMusicFile() {
  const auto music = platform::findResource("WAVE", 101);
  if (music.empty()) {
    return {};
  }
  const std::string path =
      (std::filesystem::temp_directory_path() / "glowroom-capture-music.wav").string();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(music.data()),
            static_cast<std::streamsize>(music.size()));
  return path;
}

// ffmpeg's arguments: raw RGBA frames on its input at the frame rate, the music from the
// first frame's time on when the executable has it, H.264 out.
std::vector<std::string> encoderArguments(const Options& options, const std::string& music) {
  std::vector<std::string> arguments = {
      "ffmpeg",   "-loglevel",
      "error",    "-y",
      "-f",       "rawvideo",
      "-pix_fmt", "rgba",
      "-s",       std::to_string(options.size.width) + "x" + std::to_string(options.size.height),
      "-r",       std::to_string(options.fps),
      "-i",       "-"};
  if (!music.empty()) {
    arguments.insert(arguments.end(), {"-ss", std::to_string(options.from), "-i", music, "-c:a",
                                       "aac", "-shortest"});
  }
  arguments.insert(arguments.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", options.videoFile});
  return arguments;
}

void captureVideo(Capture& capture, const Options& options) {
  const std::string music = writeMusicFile();
  capture::VideoEncoder encoder(encoderArguments(options, music), options.videoFile);
  const int frames = static_cast<int>((options.to - options.from) * options.fps) + 1;
  capture.previousTime = options.from;
  capture::CaptureProgress progress = progressOnStandardError(frames);
  for (int frame = 0; frame < frames; ++frame) {
    const float time = options.from + static_cast<float>(frame) / options.fps;
    const softgpu::Image8& image = renderAt(capture, time);
    encoder.write(image.rgba);
    progress.frameDone(capture::secondsNow());
  }
  progress.finish(capture::secondsNow());
  encoder.finish();
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parseOptions(argc, argv);
  try {
    Capture capture;
    load(capture, options);
    if (!options.videoFile.empty()) {
      captureVideo(capture, options);
    }
    if (!options.times.empty()) {
      captureStills(capture, options);
    }
  } catch (const softgpu::SettingError& error) {
    std::cerr << "glowroom-capture: " << error.what() << "\n";
    return 2;
  } catch (const std::exception& error) {
    std::cerr << "glowroom-capture: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
