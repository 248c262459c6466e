// glowroom-capture: renders show times with the show's own frame code, off screen.
//
//   glowroom-capture [--out DIR] [--size WxH] [--denoise] TIME...
//       one PNG per show time (seconds), DIR/frame_<time>.png
//   glowroom-capture --video FILE [--fps N] [--from T] [--to T] [--size WxH] [--denoise]
//       the show from T to T at N frames per second, encoded with the music by ffmpeg
//
// Every file appears under its name only when it is complete; a failure or a terminating
// signal leaves neither it nor the music's temporary copy behind.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/arguments.h"
#include "core/render_size.h"
#include "platform/resources.h"
#include "show/frame.h"
#include "show/loading_sequence.h"
#include "show/show_clock.h"
#include "softgpu/api/device_settings.h"
#include "softgpu/presentation/surface.h"
#include "tools/capture/capture_progress.h"
#include "tools/capture/frame_grid.h"
#include "tools/capture/music_track.h"
#include "tools/capture/png_writer.h"
#include "tools/capture/show_cost_profile.h"
#include "tools/capture/video_encoder.h"
#include "tools/capture/video_frames.h"
#include "tools/common/output_checks.h"
#include "tools/common/pending_file.h"
#include "tools/common/temporary_folder.h"

namespace {

constexpr int defaultFps = 30;
constexpr int lowestFps = 1;
constexpr int highestFps = 240;

struct Options {
  std::string outDir = ".";
  std::vector<double> times;
  std::string videoFile;
  capture::FrameGrid grid{0, capture::microseconds(show::showEndTime), defaultFps};
  core::RenderSize size = core::defaultRenderSize;
  bool denoise = false;
};

constexpr const char* usageText =
    "usage: glowroom-capture [--out DIR] [--size WxH] [--denoise] TIME...\n"
    "       glowroom-capture --video FILE [--fps N] [--from T] [--to T] [--size WxH] [--denoise]\n"
    "\n"
    "Renders show times with the show's own frame code, off screen.\n"
    "  TIME          a show time in seconds, 0 to 102.5: one PNG, DIR/frame_TTT.ttt.png\n"
    "  --out DIR     the folder of the PNG files (default: the current folder)\n"
    "  --video FILE  the show from --from to --to with its music, encoded by ffmpeg\n"
    "  --fps N       video frames per second, a whole number from 1 to 240 (default: 30)\n"
    "  --from T      the first video frame's show time in seconds (default: 0)\n"
    "  --to T        the last show time in seconds; it gets a frame when it lies on the\n"
    "                grid from + k / fps (default: 102.5)\n"
    "  --size WxH    the render size, from 64x48 to 7680x4320 (default: 800x600)\n"
    "  --denoise     the picture smoothed by the edge-avoiding filter (default: off)\n"
    "  -h, --help    this text\n";

[[noreturn]] void refuse(const std::string& problem) {
  std::cerr << "glowroom-capture: " << problem << "\n";
  std::exit(2);
}

double parseShowTime(std::string_view name, std::string_view text) {
  return core::parseNumberArgument(name, text, 0.0, show::showEndTime);
}

core::RenderSize parseRenderSize(std::string_view name, std::string_view text) {
  const core::SizeArgument size = core::parseSizeArgument(
      name, text, {core::smallestRenderSize.width, core::smallestRenderSize.height},
      {core::largestRenderSize.width, core::largestRenderSize.height});
  return {size.width, size.height};
}

Options parseOptions(int argc, char** argv) {
  Options options;
  core::ArgumentWalk walk(argc, argv);
  while (!walk.done()) {
    const std::string arg(walk.next());
    if (arg == "--help" || arg == "-h") {
      walk.expectNoValue();
      std::cout << usageText;
      std::exit(0);
    } else if (arg == "--out") {
      options.outDir = walk.value();
    } else if (arg == "--video") {
      options.videoFile = walk.value();
    } else if (arg == "--fps") {
      options.grid.fps =
          static_cast<int>(core::parseIntegerArgument(arg, walk.value(), lowestFps, highestFps));
    } else if (arg == "--from") {
      options.grid.fromMicroseconds = capture::microseconds(parseShowTime(arg, walk.value()));
    } else if (arg == "--to") {
      options.grid.toMicroseconds = capture::microseconds(parseShowTime(arg, walk.value()));
    } else if (arg == "--size") {
      options.size = parseRenderSize(arg, walk.value());
    } else if (arg == "--denoise") {
      walk.expectNoValue();
      options.denoise = true;
    } else if (arg.starts_with("--")) {
      throw core::ArgumentError("unknown option " + arg + " (--help lists the options)");
    } else {
      options.times.push_back(parseShowTime("show time", arg));
    }
  }
  if (options.videoFile.empty() && options.times.empty()) {
    throw core::ArgumentError("give show times or --video (--help lists the options)");
  }
  if (options.grid.toMicroseconds < options.grid.fromMicroseconds) {
    throw core::ArgumentError("--to: comes before --from");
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

// Progress goes to standard error, redrawn in place when that is a terminal; the time left
// prices the frames to come by the show's cost profile.
capture::CaptureProgress progressOnStandardError(const capture::FrameGrid& grid) {
  std::vector<double> expectedCosts;
  for (std::int64_t frame = 0; frame < capture::frameCount(grid); ++frame) {
    expectedCosts.push_back(capture::relativeFrameCost(capture::frameTime(grid, frame)));
  }
  return capture::CaptureProgress(std::cerr, capture::TimeLeft(expectedCosts),
                                  isatty(STDERR_FILENO) == 1, capture::secondsNow());
}

void captureStills(Capture& capture, const Options& options) {
  const double start = capture::secondsNow();
  for (std::size_t i = 0; i < options.times.size(); ++i) {
    const auto time = static_cast<float>(options.times[i]);
    // The frame before sets the camera key and the show time the camera reads.
    capture.previousTime = std::max(0.0f, time - 1.0f / 60.0f);
    char name[64];
    std::snprintf(name, sizeof name, "frame_%07.3f.png", options.times[i]);
    const std::string path = (std::filesystem::path(options.outDir) / name).string();
    capture::writePng(path, renderAt(capture, time));
    std::cout << "[" << i + 1 << "/" << options.times.size() << "] " << path << std::endl;
  }
  std::cerr << capture::completionLine(static_cast<int>(options.times.size()),
                                       capture::secondsNow() - start)
            << std::endl;
}

// ffmpeg's arguments: raw RGBA frames on its input at the frame rate, the sound track beside
// them (exactly as long as the frames), H.264 and AAC out.
std::vector<std::string> encoderArguments(const capture::FrameGrid& grid, core::RenderSize size,
                                          const std::string& sound, const std::string& output) {
  return {"ffmpeg",   "-loglevel",
          "error",    "-y",
          "-f",       "rawvideo",
          "-pix_fmt", "rgba",
          "-s",       std::to_string(size.width) + "x" + std::to_string(size.height),
          "-r",       std::to_string(grid.fps),
          "-i",       "-",
          "-i",       sound,
          "-c:v",     "libx264",
          "-pix_fmt", "yuv420p",
          "-c:a",     "aac",
          output};
}

// The frames in the encoder's file; an encoder may end with status 0 although its writes
// failed (a full disk), leaving a file that cannot be read.
std::int64_t framesWritten(const tools::PendingFile& video, std::int64_t announced) {
  try {
    return capture::countVideoFrames(video.temporaryPath());
  } catch (const std::runtime_error&) {
    throw std::runtime_error("ffmpeg wrote an unreadable video of " + std::to_string(announced) +
                             " frames to " + video.finalPath());
  }
}

void captureVideo(Capture& capture, const Options& options) {
  const capture::FrameGrid& grid = options.grid;
  const std::int64_t frames = capture::frameCount(grid);
  tools::TemporaryFolder folder("glowroom-capture");
  const std::string sound = folder.file("music.wav");
  tools::writeWholeFile(
      sound, capture::musicTrack(platform::findResource("WAVE", 101), capture::frameTime(grid, 0),
                                 static_cast<double>(frames) / grid.fps));
  tools::PendingFile video(options.videoFile);
  capture::VideoEncoder encoder(encoderArguments(grid, options.size, sound, video.temporaryPath()),
                                options.videoFile);
  capture.previousTime = static_cast<float>(capture::frameTime(grid, 0));
  capture::CaptureProgress progress = progressOnStandardError(grid);
  for (std::int64_t frame = 0; frame < frames; ++frame) {
    const auto time = static_cast<float>(capture::frameTime(grid, frame));
    encoder.write(renderAt(capture, time).rgba);
    progress.frameDone(capture::secondsNow());
  }
  progress.finish(capture::secondsNow());
  encoder.finish();
  const std::int64_t written = video.direct() ? frames : framesWritten(video, frames);
  if (written != frames) {
    throw std::runtime_error("ffmpeg wrote " + std::to_string(written) + " of " +
                             std::to_string(frames) + " frames to " + options.videoFile);
  }
  video.commit();
}

// What can be checked in a moment is checked before the seconds of loading.
void checkOutputs(const Options& options) {
  if (!options.videoFile.empty()) {
    tools::findProgram("ffmpeg");
    tools::findProgram("ffprobe");
    tools::checkWritableFolderOf(options.videoFile);
  }
  if (!options.times.empty()) {
    tools::checkWritableFolder(options.outDir);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = parseOptions(argc, argv);
  } catch (const core::ArgumentError& error) {
    refuse(error.what());
  }
  try {
    checkOutputs(options);
    Capture capture;
    load(capture, options);
    if (!options.videoFile.empty()) {
      captureVideo(capture, options);
    }
    if (!options.times.empty()) {
      captureStills(capture, options);
    }
    tools::closeStandardOutput();
  } catch (const softgpu::SettingError& error) {
    std::cerr << "glowroom-capture: " << error.what() << "\n";
    return 2;
  } catch (const std::bad_alloc&) {
    std::cerr << "glowroom-capture: not enough memory to go on\n";
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "glowroom-capture: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
