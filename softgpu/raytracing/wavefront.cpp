#include "softgpu/raytracing/wavefront.h"

#include <memory>
#include <vector>

#include "softgpu/raytracing/acceleration_structure.h"
#include "softgpu/raytracing/fiber.h"
#include "softgpu/raytracing/ray_batch.h"
#include "softgpu/raytracing/ray_waiter.h"
#include "softgpu/raytracing/raytracing_context.h"

namespace softgpu {
namespace {

// Programs nest a few TraceRay calls deep with small frames; sanitizers widen every frame.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t fiberStackBytes = 1024 * 1024;
#else
constexpr std::size_t fiberStackBytes = 128 * 1024;
#endif

// Fibers per thread: enough rays per batch for full packets of every program position that
// many pixels share, few enough that the fibers' stacks stay in the cache.
constexpr std::size_t fibersPerThread = 64;

class PixelFiber;

// A tile's pixels, handed out in order, and the rays parked by its fibers.
struct Wave {
  const DispatchTables* tables = nullptr;
  PixelRect tile;
  std::uint32_t nextX = 0;
  std::uint32_t nextY = 0;
  std::vector<PendingRay> rays;
  std::vector<PixelFiber*> fibers;

  bool nextPixel(std::uint32_t& x, std::uint32_t& y) {
    if (nextY >= tile.y1) {
      return false;
    }
    x = nextX;
    y = nextY;
    if (++nextX == tile.x1) {
      nextX = tile.x0;
      ++nextY;
    }
    return true;
  }
};

// Runs pixel after pixel of the wave's tile, parking each ray a program traces. It lives as
// long as its thread, so dispatches create no fibers.
class PixelFiber final : public RayWaiter {
 public:
  PixelFiber() : fiber_(fiberStackBytes, &PixelFiber::entry, this) {}

  // Runs pixels until one parks a ray or the tile has no pixel left.
  void start(Wave& wave) {
    wave_ = &wave;
    fiber_.resume();
  }

  // Goes on after the parked ray has been traced.
  void resume() { fiber_.resume(); }

  void await(RTCRayHit& rayHit, std::uint32_t programPosition) override {
    wave_->rays.push_back({&rayHit, programPosition});
    wave_->fibers.push_back(this);
    fiber_.yield();
  }

 private:
  static void entry(void* self) { static_cast<PixelFiber*>(self)->runPixels(); }

  [[noreturn]] void runPixels() {
    for (;;) {
      {
        RayTracingContext context(*wave_->tables, this);
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        while (wave_->nextPixel(x, y)) {
          context.runRayGeneration(x, y);
        }
      }
      fiber_.yield();
    }
  }

  Fiber fiber_;
  Wave* wave_ = nullptr;
};

// The fibers and scratch space of one thread.
struct ThreadWavefront {
  std::vector<std::unique_ptr<PixelFiber>> fibers;
  Wave parked;
  std::vector<PendingRay> tracingRays;
  std::vector<PixelFiber*> tracingFibers;
  RayBatchTracer tracer;

  ThreadWavefront() {
    for (std::size_t i = 0; i < fibersPerThread; ++i) {
      fibers.push_back(std::make_unique<PixelFiber>());
    }
  }
};

ThreadWavefront& threadWavefront() {
  thread_local ThreadWavefront state;
  return state;
}

}  // namespace

void traceTileInWaves(const DispatchTables& tables, const PixelRect& tile) {
  ThreadWavefront& state = threadWavefront();
  Wave& wave = state.parked;
  wave.tables = &tables;
  wave.tile = tile;
  wave.nextX = tile.x0;
  wave.nextY = tile.x0 < tile.x1 ? tile.y0 : tile.y1;
  wave.rays.clear();
  wave.fibers.clear();
  for (const auto& fiber : state.fibers) {
    fiber->start(wave);
  }
  const RTCScene scene = tables.scene->scene();
  while (!wave.rays.empty()) {
    std::swap(wave.rays, state.tracingRays);
    std::swap(wave.fibers, state.tracingFibers);
    wave.rays.clear();
    wave.fibers.clear();
    state.tracer.trace(scene, state.tracingRays);
    for (PixelFiber* fiber : state.tracingFibers) {
      fiber->resume();
    }
  }
}

}  // namespace softgpu
