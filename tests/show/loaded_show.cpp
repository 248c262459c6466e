/*
 * Drives the show's own loading, recording and finishing steps for tests, and plays back scripted
 * clock readings. The script is shared by all of ScriptedClock's static functions, so use() must
 * come before read().
 */
#include "tests/show/loaded_show.h"

#include <stdexcept>

#include "gpu/constant_buffer.h"
#include "show/frame.h"
#include "show/loading_sequence.h"

namespace show_test {
namespace {

std::vector<std::int64_t> script;
std::size_t scriptPosition = 0;

}  // namespace

LoadedShow::LoadedShow(core::RenderSize renderSize) {
  if (gpu::initGpuContext(state.gpu, surface, renderSize) != softgpu::S_OK) {
    throw std::runtime_error("the device did not start");
  }
  show::buildProgressPass(state.gpu, state.progressPass);
  // Registered last, so a throw above leaves no pointer to a destroyed member.
  softgpu::setCommandObserver(&observer);
}

LoadedShow::~LoadedShow() {
  softgpu::setCommandObserver(nullptr);
  gpu::shutdownGpu(state.gpu);
  show::destroyShowContent(state.content);
  gpu::destroyConstantBuffer(state.timeBuffer);
}

void LoadedShow::load() {
  show::loadShowState(state, clock);
}

bool LoadedShow::drawFrameAt(float showTime) {
  constexpr float frameLength = 1.0f / 60.0f;
  // One call passes at most one key, so as many calls as there are keys are enough.
  for (std::size_t key = 0; key < state.camera.keys.size(); ++key) {
    show::evaluateCamera(state.camera, showTime - frameLength);
  }
  state.frameLists.clear();
  gpu::resetFrameAllocator(state.gpu);
  const bool drawn = show::recordFrame(state, showTime - frameLength, showTime);
  show::finishFrame(state, drawn);
  return drawn;
}

void ScriptedClock::use(std::vector<std::int64_t> readings) {
  script = std::move(readings);
  scriptPosition = 0;
}

std::int64_t ScriptedClock::read() {
  // at() throws std::out_of_range when more readings are asked for than were given.
  return script.at(scriptPosition++);
}

std::size_t ScriptedClock::readingsLeft() {
  return script.size() - scriptPosition;
}

}  // namespace show_test
