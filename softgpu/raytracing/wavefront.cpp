#include "softgpu/raytracing/wavefront.h"

#include <tbb/task_arena.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "softgpu/processor/fiber.h"
#include "softgpu/processor/tuning.h"
#include "softgpu/raytracing/acceleration_structure.h"
#include "softgpu/raytracing/ray_batch.h"
#include "softgpu/raytracing/ray_waiter.h"
#include "softgpu/raytracing/raytracing_context.h"

namespace softgpu {
namespace {

using tuning::fibersPerThread;
using tuning::fiberStackBytes;

class PixelFiber;

// The work of one wave, taken job after job by the fibers: either every pixel of a tile,
// whose ray-generation program runs whole; or the rays of a tile's traceRaysOfPixels call,
// traced already, whose closest-hit or miss programs run.
struct Wave {
  const DispatchTables* tables = nullptr;

  PixelRect tile;
  std::uint32_t nextX = 0;
  std::uint32_t nextY = 0;

  std::span<const PixelRay> pixelRays;
  const TraceArguments* arguments = nullptr;
  const RTCRayHit* results = nullptr;
  const char* pending = nullptr;         // per pixel ray: whether its programs are still to run
  const std::uint32_t* calls = nullptr;  // per pixel ray: its pixel's TraceRay call number
  std::size_t nextRay = 0;

  // Rays parked by the fibers, and the fibers, each once, in the order they parked.
  std::vector<PendingRay> rays;
  std::vector<PixelFiber*> fibers;
  // Set while the fibers parked in a wave that a program's exception ended unwind their
  // programs.
  bool abandoned = false;

  // With `runPixels` false the tile's pixels are no jobs: a program for whole tiles runs them.
  void start(const DispatchTables& dispatch, const PixelRect& rect, bool runPixels) {
    tables = &dispatch;
    tile = rect;
    nextX = rect.x0;
    nextY = runPixels && rect.x0 < rect.x1 ? rect.y0 : rect.y1;
    pixelRays = {};
    nextRay = 0;
  }

  bool hasWork() const { return nextY < tile.y1 || nextRay < pixelRays.size(); }

  // Claims the next job and runs it; false when none is left.
  bool runNext(RayTracingContext& context) {
    while (nextRay < pixelRays.size()) {
      const std::size_t i = nextRay++;
      if (pending[i] == 0) {
        continue;
      }
      const PixelRay& pixelRay = pixelRays[i];
      context.enterRayGeneration(pixelRay.x, pixelRay.y, calls[i]);
      // runProgramBatches has shown the ray to the observer.
      context.runTracedRayPrograms(*arguments, pixelRay.payload, results[i],
                                   results[i].hit.geomID != RTC_INVALID_GEOMETRY_ID);
      return true;
    }
    if (nextY >= tile.y1) {
      return false;
    }
    const std::uint32_t x = nextX;
    const std::uint32_t y = nextY;
    if (++nextX == tile.x1) {
      nextX = tile.x0;
      ++nextY;
    }
    context.runRayGeneration(x, y);
    return true;
  }
};

// Thrown on a parked fiber of an abandoned wave, to unwind the program it ran.
struct WaveAbandoned {};

// Runs job after job of the wave, parking each ray a program traces. It lives as long as its
// thread, so dispatches create no fibers (unless a program threw: see abandonWave).
class PixelFiber final : public RayWaiter {
 public:
  PixelFiber() : fiber_(fiberStackBytes, &PixelFiber::entry, this) {}

  // Runs jobs until one parks a ray or the wave has no job left.
  void start(Wave& wave) {
    wave_ = &wave;
    fiber_.resume();
  }

  // Goes on after the parked ray has been traced.
  void resume() { fiber_.resume(); }

  bool parked() const { return parked_; }
  // A program threw on it: it cannot run again.
  bool finished() const { return fiber_.finished(); }

  void await(const PendingRay& ray) override {
    wave_->rays.push_back(ray);
    park();
  }

  void awaitAll(std::span<const PendingRay> rays) override {
    wave_->rays.insert(wave_->rays.end(), rays.begin(), rays.end());
    park();
  }

 private:
  static void entry(void* self) { static_cast<PixelFiber*>(self)->runJobs(); }

  void park() {
    wave_->fibers.push_back(this);
    parked_ = true;
    fiber_.yield();
    parked_ = false;
    if (wave_->abandoned) {
      throw WaveAbandoned{};
    }
  }

  [[noreturn]] void runJobs() {
    for (;;) {
      try {
        RayTracingContext context(*wave_->tables, this);
        while (wave_->runNext(context)) {
        }
      } catch (const WaveAbandoned&) {
        // The program is unwound; the fiber waits for the next wave.
      }
      fiber_.yield();
    }
  }

  Fiber fiber_;
  Wave* wave_ = nullptr;
  bool parked_ = false;
};

// After a program threw: the fibers still parked in the middle of a program unwind it, and
// the fiber it threw on, finished, is replaced, so that the thread's next wave starts afresh.
void abandonWave(Wave& wave, std::vector<std::unique_ptr<PixelFiber>>& fibers) {
  wave.abandoned = true;
  for (const auto& fiber : fibers) {
    if (fiber->parked()) {
      fiber->resume();
    }
  }
  wave.abandoned = false;
  wave.rays.clear();
  wave.fibers.clear();
  for (auto& fiber : fibers) {
    if (fiber->finished()) {
      fiber = std::make_unique<PixelFiber>();
    }
  }
}

// Runs the wave's jobs to the end: fibers are started while jobs are left, and the rays they
// park are traced together until none is parked.
void runWaveToItsEnd(Wave& wave, std::vector<std::unique_ptr<PixelFiber>>& fibers,
                     std::vector<PendingRay>& tracingRays, std::vector<PixelFiber*>& tracingFibers,
                     RayBatchTracer& tracer) {
  wave.rays.clear();
  wave.fibers.clear();
  for (const auto& fiber : fibers) {
    if (!wave.hasWork()) {
      break;
    }
    fiber->start(wave);
  }
  const RTCScene scene = wave.tables->scene->scene();
  while (!wave.rays.empty()) {
    std::swap(wave.rays, tracingRays);
    std::swap(wave.fibers, tracingFibers);
    wave.rays.clear();
    wave.fibers.clear();
    tracer.trace(scene, tracingRays, wave.tables->settings.embreeCpuNanoseconds);
    for (PixelFiber* fiber : tracingFibers) {
      fiber->resume();
    }
  }
}

// The same; an exception a program threw ends the wave and goes on to the dispatch's caller.
void runWave(Wave& wave, std::vector<std::unique_ptr<PixelFiber>>& fibers,
             std::vector<PendingRay>& tracingRays, std::vector<PixelFiber*>& tracingFibers,
             RayBatchTracer& tracer) {
  std::exception_ptr thrown;
  try {
    runWaveToItsEnd(wave, fibers, tracingRays, tracingFibers, tracer);
  } catch (...) {
    thrown = std::current_exception();
  }
  if (thrown) {
    abandonWave(wave, fibers);
    std::rethrow_exception(thrown);
  }
}

// The fibers and scratch space of one thread.
class ThreadWavefront final : public PixelRayTracer {
 public:
  ThreadWavefront() {
    for (std::size_t i = 0; i < fibersPerThread; ++i) {
      fibers_.push_back(std::make_unique<PixelFiber>());
    }
  }

  void traceTile(const DispatchTables& tables, const PixelRect& tile) {
    if (busy_) {
      std::fputs(
          "softgpu: a ray dispatch entered again on a thread whose fibers are parked in one "
          "(a program started a dispatch, or took other work while it waited)\n",
          stderr);
      std::abort();
    }
    busy_ = true;
    const struct Done {
      bool& busy;
      ~Done() { busy = false; }
    } done{busy_};
    RayTracingContext context(tables);
    if (!context.hasRayGenerationTile()) {
      wave_.start(tables, tile, true);
      runWave(wave_, fibers_, tracingRays_, tracingFibers_, tracer_);
      return;
    }
    wave_.start(tables, tile, false);
    const std::size_t pixels = std::size_t{tile.x1 - tile.x0} * (tile.y1 - tile.y0);
    tileCalls_.assign(pixels, 0);
    tileStamps_.assign(pixels, 0);
    serial_ = 0;
    context.runRayGenerationTile(tile, this);
  }

  // The rays are traced together first, then each pixel's program goes on on a fiber.
  void traceRaysOfPixels(std::span<const PixelRay> rays, const TraceArguments& arguments) override {
    const DispatchTables& tables = *wave_.tables;
    // The lists only grow: a tile of fewer rays (at the dispatch's edge) followed by a full
    // one would otherwise have the lists fill their regrown part with zeros, which the loop
    // below overwrites.
    if (results_.size() < rays.size()) {
      results_.resize(rays.size());
      calls_.resize(rays.size());
      pending_.resize(rays.size());
      pixelTracing_.resize(rays.size());
    }
    const std::span<const RTCRayHit> results(results_.data(), rays.size());
    const std::span<char> pendingOfRays(pending_.data(), rays.size());
    ++serial_;
    // The per-ray loop works on locals: stores through the lists cannot then make the
    // compiler read the lists' places, the tile's bounds or the arguments again for each ray.
    const PixelRect tile = wave_.tile;
    const std::uint32_t width = tile.x1 - tile.x0;
    const std::uint32_t height = tile.y1 - tile.y0;
    const bool recursionAllowed = tables.maxRecursionDepth != 0;
    const std::uint32_t serial = serial_;
    const std::uint32_t mask = arguments.instanceInclusionMask;
    const bool occlusionOnly = detail::occlusionOnly(arguments.rayFlags);
    std::uint32_t* const tileStamps = tileStamps_.data();
    std::uint32_t* const tileCalls = tileCalls_.data();
    RTCRayHit* const hits = results_.data();
    std::uint32_t* const calls = calls_.data();
    char* const pending = pending_.data();
    PendingRay* const tracing = pixelTracing_.data();
    // Ray i taken as its pixel's next TraceRay call: false when refused (claimCall reports
    // why).
    const auto claim = [&](std::size_t i) {
      const PixelRay& pixelRay = rays[i];
      // Unsigned differences: a pixel left of or above the tile wraps to a large column or
      // row.
      const std::uint32_t column = pixelRay.x - tile.x0;
      const std::uint32_t row = pixelRay.y - tile.y0;
      const std::size_t pixel = std::size_t{row} * width + column;
      if (column >= width || row >= height || !recursionAllowed || tileStamps[pixel] == serial) {
        pending[i] = claimCall(tables, pixelRay, calls[i]) ? 1 : 0;
        return pending[i] != 0;
      }
      tileStamps[pixel] = serial;
      calls[i] = tileCalls[pixel]++;
      pending[i] = 1;
      return true;
    };
    // Each taken ray prepared for the tracer as an RTCRayHit.
    const auto traceEach = [&] {
      std::size_t traced = 0;
      for (std::size_t i = 0; i < rays.size(); ++i) {
        if (pending[i] != 0 && RayTracingContext::prepareRay(rays[i].ray, mask, hits[i])) {
          tracing[traced++] = {&hits[i], RayTracingContext::rayGenerationCallPosition(calls[i]),
                               occlusionOnly};
        }
      }
      tracer_.trace(tables.scene->scene(), {pixelTracing_.data(), traced},
                    tables.settings.embreeCpuNanoseconds);
      RayTracingContext(tables).runProgramBatches(rays, arguments, results, pendingOfRays);
    };
    bool streamed = false;
    if (!tables.settings.pixelRayStreams) {
      for (std::size_t i = 0; i < rays.size(); ++i) {
        claim(i);
      }
      traceEach();
    } else {
      // The rays taken, then written into the stream. It serves when all of them go to the
      // tracer as one group (every ray taken and traceable, one call number: one program
      // position); otherwise they are prepared one by one as above.
      stream_.start(rays.size(), mask);
      bool oneGroup = !occlusionOnly;
      for (std::size_t i = 0; i < rays.size(); ++i) {
        oneGroup = claim(i) && oneGroup && calls[i] == calls[0];
      }
      const RayHitStream::Written written =
          oneGroup ? stream_.writeRays(rays) : RayHitStream::Written{};
      if (oneGroup && written.traceable) {
        tracer_.traceStream(tables.scene->scene(), stream_, rays.size(), written.coherent,
                            tables.settings.embreeCpuNanoseconds);
        RayTracingContext(tables).runProgramBatches(rays, arguments, stream_, pendingOfRays);
        streamed = true;
      } else {
        traceEach();
      }
    }
    // The fibers look through the rays only when a batch left programs to run.
    if (std::find(pendingOfRays.begin(), pendingOfRays.end(), 1) == pendingOfRays.end()) {
      return;
    }
    if (streamed) {
      // The programs left to run read their results as RTCRayHits.
      for (std::size_t i = 0; i < rays.size(); ++i) {
        if (pending[i] != 0) {
          hits[i] = stream_.rayHit(i);
        }
      }
    }
    wave_.pixelRays = rays;
    wave_.pending = pending_.data();
    wave_.arguments = &arguments;
    wave_.results = results_.data();
    wave_.calls = calls_.data();
    wave_.nextRay = 0;
    runWave(wave_, fibers_, tracingRays_, tracingFibers_, tracer_);
    wave_.pixelRays = {};
  }

 private:
  // The pixel's TraceRay call number; false (and a report) when its programs cannot run.
  bool claimCall(const DispatchTables& tables, const PixelRay& pixelRay, std::uint32_t& call) {
    const PixelRect& tile = wave_.tile;
    // Unsigned differences: a pixel left of or above the tile wraps to a large column or row.
    const std::uint32_t column = pixelRay.x - tile.x0;
    const std::uint32_t row = pixelRay.y - tile.y0;
    const std::uint32_t width = tile.x1 - tile.x0;
    if (column >= width || row >= tile.y1 - tile.y0) {
      RayTracingContext(tables).reportProblem("traceRaysOfPixels: a pixel outside the tile");
      return false;
    }
    if (tables.maxRecursionDepth == 0) {
      RayTracingContext(tables).reportProblem(
          "TraceRay nested deeper than the pipeline's recursion limit of 0");
      return false;
    }
    const std::size_t pixel = std::size_t{row} * width + column;
    if (tileStamps_[pixel] == serial_) {
      // Its two rays would run side by side instead of one after the other.
      RayTracingContext(tables).reportProblem("traceRaysOfPixels: a pixel listed twice");
      return false;
    }
    tileStamps_[pixel] = serial_;
    call = tileCalls_[pixel]++;
    return true;
  }

  std::vector<std::unique_ptr<PixelFiber>> fibers_;
  Wave wave_;
  std::vector<PendingRay> tracingRays_;
  std::vector<PixelFiber*> tracingFibers_;
  std::vector<PendingRay> pixelTracing_;  // traceRaysOfPixels: its rays for the tracer
  RayHitStream stream_;                   // or its rays as one stream
  RayBatchTracer tracer_;
  // traceRaysOfPixels: per ray its result, its pixel's call number and whether its
  // programs are still to run (not refused, not run by a batch); per pixel of the tile the
  // calls made so far and the last traceRaysOfPixels call (by serial number) that listed it.
  std::vector<RTCRayHit> results_;
  std::vector<std::uint32_t> calls_;
  std::vector<char> pending_;
  std::vector<std::uint32_t> tileCalls_;
  std::vector<std::uint32_t> tileStamps_;
  std::uint32_t serial_ = 0;
  bool busy_ = false;  // a tile is being traced: the fibers may be parked in it
};

ThreadWavefront& threadWavefront() {
  thread_local ThreadWavefront state;
  return state;
}

}  // namespace

void traceTileInWaves(const DispatchTables& tables, const PixelRect& tile) {
  // A program that waits on oneTBB (a parallel loop of its own) must not let this thread take
  // another tile of the dispatch while the tile's fibers are parked: isolated, the thread
  // takes only work of the loop it waits for.
  tbb::this_task_arena::isolate([&] { threadWavefront().traceTile(tables, tile); });
}

}  // namespace softgpu
