// Faults of programs on the batched dispatch's fibers: an exception a program throws reaches
// the dispatch's caller, and the fibers parked in the middle of other pixels' programs are
// unwound so that the next dispatch runs whole; a program may wait on a parallel loop of its
// own, and a thread whose fibers are parked in a tile never enters another.

#include <tbb/parallel_for.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>

#include "core/math.h"
#include "core/render_size.h"
#include "raytracing_fixture.h"
#include "softgpu/api/device.h"
#include "softgpu/raytracing/dispatch_rays.h"
#include "softgpu/raytracing/raytracing_context.h"
#include "softgpu/raytracing/wavefront.h"

namespace raytracing_test {
namespace {

using softgpu::RayTracingContext;

// The pixel whose closest-hit program throws, when throwing is on.
constexpr std::uint32_t throwingX = 13;
constexpr std::uint32_t throwingY = 7;
std::atomic<bool> throwing{false};

struct Payload {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  float hits = 0.0f;
  float misses = 0.0f;
};

// Every pixel's ray runs along +z into the quad at z = 5, whose hit traces a second ray from
// beyond the quad, which misses.
softgpu::RayDesc rayAlongZ(std::uint32_t x, std::uint32_t y, float z) {
  softgpu::RayDesc ray;
  ray.origin[0] = -1.0f + 2.0f * static_cast<float>(x) / core::renderWidth;
  ray.origin[1] = -1.0f + 2.0f * static_cast<float>(y) / core::renderHeight;
  ray.origin[2] = z;
  ray.direction[2] = 1.0f;
  ray.tMax = 100.0f;
  return ray;
}

void rayGeneration(RayTracingContext& context, std::uint32_t x, std::uint32_t y) {
  Payload payload{x, y};
  context.traceRay(rayAlongZ(x, y, 0.0f), 0xFF, 0, 1, 0, &payload);
  context.writeOutput(0, x, y, {payload.hits, payload.misses, 0.0f, 1.0f});
}

void closestHit(RayTracingContext& context, void* data,
                const softgpu::BuiltInTriangleIntersectionAttributes&, const softgpu::HitInfo&) {
  auto& payload = *static_cast<Payload*>(data);
  payload.hits += 1.0f;
  context.traceRay(rayAlongZ(payload.x, payload.y, 6.0f), 0xFF, 0, 1, 0, &payload);
  if (throwing && payload.x == throwingX && payload.y == throwingY) {
    throw std::runtime_error("a program failed");
  }
}

// A program that waits on a parallel loop of its own, and one that starts a dispatch of the
// same tables on its own thread.
enum class MissExtra { NONE, PARALLEL_LOOP, NESTED_DISPATCH };
std::atomic<MissExtra> missExtra{MissExtra::NONE};

void miss(RayTracingContext& context, void* data) {
  auto& payload = *static_cast<Payload*>(data);
  payload.misses += 1.0f;
  if (payload.x % 8 != 0 || payload.y % 8 != 0) {
    return;
  }
  if (missExtra == MissExtra::PARALLEL_LOOP) {
    std::atomic<int> steps{0};
    tbb::parallel_for(
        0, 16, [&steps](int) { steps.fetch_add(1); }, tbb::simple_partitioner());
  } else if (missExtra == MissExtra::NESTED_DISPATCH) {
    softgpu::traceTileInWaves(context.tables(), {0, 0, 1, 1});
  }
}

class FiberFaultTest : public RayTracingFixture {
 protected:
  void SetUp() override {
    RayTracingFixture::SetUp();
    useProbeProgram(
        {"fiber_fault_probe", &rayGeneration, nullptr, &closestHit, &miss, sizeof(Payload)});
    TestMesh& quad = addQuad(100.0f, {1, 1, 1, 1});
    raytracing::addInstance(scene, quad.structure,
                            instanceConstants(core::matrixTranslation(0, 0, 5), 0.0f, 0.0f));
    ASSERT_TRUE(raytracing::buildSceneAccelerationStructure(gpu, scene));
  }
  void TearDown() override {
    throwing = false;
    missExtra = MissExtra::NONE;
    RayTracingFixture::TearDown();
  }

  // Every pixel met the quad once and missed once.
  void expectEveryPixelTraced() {
    int wrong = 0;
    for (std::uint32_t y = 0; y < core::renderHeight; ++y) {
      for (std::uint32_t x = 0; x < core::renderWidth; ++x) {
        const core::Float4 value = texel(0, x, y);
        wrong += value.x == 1.0f && value.y == 1.0f ? 0 : 1;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
};

TEST_F(FiberFaultTest, AProgramsExceptionReachesTheDispatchsCallerAndTheNextDispatchRunsWhole) {
  ASSERT_EQ(gpu.device->settings().rayDispatchMode, softgpu::RayDispatchMode::BATCHED);
  throwing = true;
  EXPECT_THROW(dispatchFrame(), std::runtime_error);
  throwing = false;
  dispatchFrame();
  expectEveryPixelTraced();
}

// The dispatch isolates each tile's work: a thread waiting in a program's loop takes no
// other tile (which the guard below would end the process for).
TEST_F(FiberFaultTest, AProgramMayWaitOnAParallelLoopOfItsOwn) {
  missExtra = MissExtra::PARALLEL_LOOP;
  dispatchFrame();
  expectEveryPixelTraced();
}

// A death test with oneTBB's threads about must run in a fresh process ("threadsafe": the
// test program starts itself again), which qemu-user cannot do: the suite's name keeps it
// out of emulated runs (tests/CMakeLists.txt).
using FiberFaultThreadsafeDeathTest = FiberFaultTest;

TEST_F(FiberFaultThreadsafeDeathTest,
       ADispatchEnteredAgainOnAThreadWithParkedFibersEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  missExtra = MissExtra::NESTED_DISPATCH;
  EXPECT_DEATH(dispatchFrame(), "softgpu: a ray dispatch entered again on a thread whose fibers");
}

}  // namespace
}  // namespace raytracing_test
