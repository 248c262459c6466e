#include "softgpu/raytracing/wavefront.h"

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

#include <memory>
#include <vector>

#include "softgpu/raytracing/acceleration_structure.h"
#include "softgpu/raytracing/ray_batch.h"
#include "softgpu/raytracing/ray_waiter.h"
#include "softgpu/raytracing/raytracing_context.h"

namespace softgpu {
namespace {

namespace context = boost::context;

// Programs nest a few TraceRay calls deep with small frames; sanitizers widen every frame.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t fiberStackBytes = 512 * 1024;
#else
constexpr std::size_t fiberStackBytes = 64 * 1024;
#endif

class PixelFiber;

// 64 shifts, 3 cache lines apart, give 64 different offsets within a 4 KiB page.
std::size_t stackShift(std::size_t fiberIndex) {
  return 64 + (fiberIndex % 64) * 192;
}

// The rays parked by the fibers of one tile, in the order they were parked.
struct Wave {
  std::vector<PendingRay> rays;
  std::vector<PixelFiber*> fibers;

  void clear() {
    rays.clear();
    fibers.clear();
  }
};

// A fiber that runs one pixel's programs at a time. It lives as long as its thread and is
// reused for pixel after pixel, so a dispatch creates no fibers.
class PixelFiber final : public RayWaiter {
 public:
  explicit PixelFiber(std::size_t index)
      : self_(std::allocator_arg, context::protected_fixedsize_stack(fiberStackBytes),
              [this, index](context::fiber&& scheduler) {
                // Every stack starts at the same offset within its pages, so without a shift
                // the fibers' busiest frames would all fall into the same cache sets.
                volatile char* shift = static_cast<char*>(__builtin_alloca(stackShift(index)));
                shift[0] = 0;
                return loop(std::move(scheduler));
              }) {
    self_ = std::move(self_).resume();  // runs up to its first wait for a pixel
  }

  // Runs the pixel's programs until the first ray is parked or the pixel is done.
  void start(const DispatchTables& tables, std::uint32_t x, std::uint32_t y, Wave& wave) {
    tables_ = &tables;
    x_ = x;
    y_ = y;
    wave_ = &wave;
    self_ = std::move(self_).resume();
  }

  // Goes on after the parked ray has been traced.
  void resume() { self_ = std::move(self_).resume(); }

  void await(RTCRayHit& rayHit, std::uint32_t programPosition) override {
    wave_->rays.push_back({&rayHit, programPosition});
    wave_->fibers.push_back(this);
    scheduler_ = std::move(scheduler_).resume();
  }

 private:
  context::fiber loop(context::fiber&& scheduler) {
    scheduler_ = std::move(scheduler);
    for (;;) {
      scheduler_ = std::move(scheduler_).resume();
      RayTracingContext pixel(*tables_, this);
      pixel.runRayGeneration(x_, y_);
    }
  }

  context::fiber self_;
  context::fiber scheduler_;
  const DispatchTables* tables_ = nullptr;
  std::uint32_t x_ = 0;
  std::uint32_t y_ = 0;
  Wave* wave_ = nullptr;
};

// The fibers and scratch space of one thread, grown to the largest tile it has run.
struct ThreadWavefront {
  std::vector<std::unique_ptr<PixelFiber>> fibers;
  Wave parked;
  Wave tracing;
  RayBatchTracer tracer;

  PixelFiber& fiber(std::size_t index) {
    while (fibers.size() <= index) {
      fibers.push_back(std::make_unique<PixelFiber>(fibers.size()));
    }
    return *fibers[index];
  }
};

ThreadWavefront& threadWavefront() {
  thread_local ThreadWavefront state;
  return state;
}

}  // namespace

void traceTileInWaves(const DispatchTables& tables, const PixelRect& tile) {
  ThreadWavefront& state = threadWavefront();
  state.parked.clear();
  std::size_t next = 0;
  for (std::uint32_t y = tile.y0; y < tile.y1; ++y) {
    for (std::uint32_t x = tile.x0; x < tile.x1; ++x) {
      state.fiber(next++).start(tables, x, y, state.parked);
    }
  }
  const RTCScene scene = tables.scene->scene();
  while (!state.parked.rays.empty()) {
    std::swap(state.parked, state.tracing);
    state.parked.clear();
    state.tracer.trace(scene, state.tracing.rays);
    for (PixelFiber* fiber : state.tracing.fibers) {
      fiber->resume();
    }
  }
}

}  // namespace softgpu
