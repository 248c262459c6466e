#pragma once
// The show loaded as the driver loads it, onto a surface that keeps every presented image,
// with a command observer that tests can listen to and validation reports collected.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/render_size.h"
#include "show/show_clock.h"
#include "show/show_state.h"
#include "softgpu/commands/command_observer.h"
#include "softgpu/presentation/surface.h"
#include "softgpu/validation/validation.h"

namespace show_test {

class RecordingSurface final : public softgpu::Surface {
 public:
  void present(const softgpu::Image8& image, std::uint32_t /*syncInterval*/) override {
    images.push_back(image);
  }
  std::vector<softgpu::Image8> images;
};

// Calls `listen` for every command a submitted list executes, as `timing` asks to be told.
class ListeningObserver final : public softgpu::CommandObserver {
 public:
  void observe(const softgpu::ObservedCommand& command) override {
    if (listen) {
      listen(command);
    }
  }
  softgpu::CommandTiming timing() const override { return timingAsked; }
  std::function<void(const softgpu::ObservedCommand&)> listen;
  softgpu::CommandTiming timingAsked = softgpu::CommandTiming::EACH_COMMAND;
};

class LoadedShow {
 public:
  // Opens the device on the surface at the render size and builds the loading bar's pass;
  // load() runs the loading sequence.
  explicit LoadedShow(core::RenderSize renderSize = core::defaultRenderSize);
  ~LoadedShow();
  LoadedShow(const LoadedShow&) = delete;
  LoadedShow& operator=(const LoadedShow&) = delete;

  void load();

  // Records and finishes one frame ending at `showTime` (a 60th of a second long), after the
  // camera has caught up with that time as the running show's earlier frames would have moved
  // it (by at most one key a frame). False when the frame was not drawn.
  bool drawFrameAt(float showTime);

  std::shared_ptr<RecordingSurface> surface = std::make_shared<RecordingSurface>();
  show::ShowState state;
  show::ShowClock clock;
  ListeningObserver observer;
  std::vector<std::string> validationReports;

 private:
  softgpu::ScopedValidationHandler collect_{
      [this](const std::string& message) { validationReports.push_back(message); }};
};

// A clock that returns the readings it was given, one per call; tests hand it to
// advanceShowClock or show::runFrame.
class ScriptedClock {
 public:
  static void use(std::vector<std::int64_t> readings);
  static std::int64_t read();
  static std::size_t readingsLeft();
};

}  // namespace show_test
