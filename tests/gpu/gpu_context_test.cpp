// The context, the adapter choice, the ray-tracing check and the frame pacing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gpu/gpu_context.h"
#include "gpu_fixture.h"

namespace gpu_test {
namespace {

using softgpu::Adapter;
using softgpu::AdapterDesc1;
using softgpu::AdapterFlags;

TEST_F(GpuFixture, ContextFollowsTheSwapChainAndOwnsOneOfEachPerBackBuffer) {
  EXPECT_EQ(gpu.frameIndex, gpu.swapChain->getCurrentBackBufferIndex());
  for (std::uint32_t i = 0; i < gpu::backBufferCount; ++i) {
    EXPECT_EQ(gpu.backBuffers[i]->desc().format, softgpu::Format::R16G16B16A16_FLOAT);
    EXPECT_EQ(gpu.backBuffers[i]->width(), 800u);
    EXPECT_EQ(gpu.depthBuffers[i]->desc().format, softgpu::Format::D32_FLOAT);
    EXPECT_EQ(gpu.depthBuffers[i]->state(), softgpu::ResourceStates::DEPTH_WRITE);
    EXPECT_TRUE(gpu.commandAllocators[i]);
  }
  // Presenting moves the swap chain on, so frameIndex has to be read anew. The count of 1 also
  // shows that setting up the context presents nothing.
  gpu::presentFrame(gpu);
  EXPECT_EQ(gpu.frameIndex, gpu.swapChain->getCurrentBackBufferIndex());
  EXPECT_EQ(surface->presentCount(), 1);
}

// Every signal must name a value above all earlier ones, in any frame index, or a wait could
// return before the work submitted in another index has finished.
TEST_F(GpuFixture, EverySignalAndWaitGoesBeyondAllEarlierValues) {
  // Carried across frames rather than kept per index, so a value that is new for its own index but
  // below another index's value fails.
  std::uint64_t previous = gpu.fence->completedValue();
  for (int frame = 0; frame < 7; ++frame) {
    gpu::resetFrameAllocator(gpu);
    // An empty submission must signal as well. The completed value is read with no wait in
    // between, so the test relies on the signal having been reached by the time the call returns.
    gpu::executeCommandLists(gpu, {});
    EXPECT_GT(gpu.fence->completedValue(), previous) << "submission of frame " << frame;
    previous = gpu.fence->completedValue();
    gpu::waitForGpu(gpu);
    EXPECT_GT(gpu.fence->completedValue(), previous) << "wait of frame " << frame;
    previous = gpu.fence->completedValue();
    gpu::presentFrame(gpu);
  }
}

TEST_F(GpuFixture, ShutdownFlushesAndClosesTheEvent) {
  gpu::executeCommandLists(gpu, {});
  // The fixture's TearDown calls this again, so shutdown has to accept a context whose event is
  // already closed.
  gpu::shutdownGpu(gpu);
  EXPECT_EQ(gpu.fence->completedValue(), gpu.flushValue);
  // A flush value at or below the current frame's value could be met by earlier work, and the wait
  // would then prove nothing.
  EXPECT_GT(gpu.flushValue, gpu.fenceValues[gpu.frameIndex]);
  EXPECT_EQ(gpu.fenceEvent, nullptr);
}

struct AdapterCase {
  const char* name;
  std::vector<AdapterDesc1> adapters;
  int chosen;  // index, or -1 for none
};

class ChooseAdapterTest : public ::testing::TestWithParam<AdapterCase> {};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// AdapterCase; failures then print the case's name instead of its bytes.
void PrintTo(const AdapterCase& adapterCase, std::ostream* out) {
  *out << adapterCase.name;
}

TEST_P(ChooseAdapterTest, PicksTheHardwareAdapterWithTheMostVideoMemory) {
  std::vector<std::shared_ptr<Adapter>> adapters;
  for (const AdapterDesc1& desc : GetParam().adapters) {
    adapters.push_back(std::make_shared<Adapter>(desc));
  }
  const auto chosen = gpu::chooseAdapterFrom(adapters);
  if (GetParam().chosen < 0) {
    EXPECT_EQ(chosen, nullptr);
  } else {
    // Compares pointers: the result must be the very adapter passed in, not an equal copy.
    EXPECT_EQ(chosen, adapters[static_cast<std::size_t>(GetParam().chosen)]);
  }
}

// Memory is in bytes and widened to 64 bits before the shift, as 4 << 30 overflows a 32-bit int.
// The cases fix three rules: a tie keeps the earlier adapter; the software flag is tested as a
// bit, since REMOTE | SOFTWARE equals neither flag alone; and an adapter with 0 bytes is not
// chosen even when it is the only one.
INSTANTIATE_TEST_SUITE_P(
    Adapters, ChooseAdapterTest,
    ::testing::Values(AdapterCase{"moreMemoryWins",
                                  {{"a", std::uint64_t{4} << 30, 0, 0, AdapterFlags::NONE},
                                   {"b", std::uint64_t{8} << 30, 0, 0, AdapterFlags::NONE}},
                                  1},
                      AdapterCase{"tieKeepsTheFirst",
                                  {{"a", std::uint64_t{4} << 30, 0, 0, AdapterFlags::NONE},
                                   {"b", std::uint64_t{4} << 30, 0, 0, AdapterFlags::NONE}},
                                  0},
                      AdapterCase{"softwareIsSkipped",
                                  {{"soft", std::uint64_t{16} << 30, 0, 0, AdapterFlags::SOFTWARE},
                                   {"b", std::uint64_t{1} << 30, 0, 0, AdapterFlags::NONE}},
                                  1},
                      AdapterCase{"softwareAmongOtherFlagsIsSkipped",
                                  {{"remote soft", std::uint64_t{16} << 30, 0, 0,
                                    static_cast<AdapterFlags>(
                                        static_cast<std::uint32_t>(AdapterFlags::REMOTE) |
                                        static_cast<std::uint32_t>(AdapterFlags::SOFTWARE))},
                                   {"remote", std::uint64_t{1} << 30, 0, 0, AdapterFlags::REMOTE}},
                                  1},
                      AdapterCase{"onlySoftware", {{"soft", 0, 0, 0, AdapterFlags::SOFTWARE}}, -1},
                      AdapterCase{"noDedicatedMemory", {{"a", 0, 0, 0, AdapterFlags::NONE}}, -1}),
    [](const ::testing::TestParamInfo<AdapterCase>& adapterCase) {
      // This becomes part of the test's name, where GoogleTest does not accept spaces or
      // punctuation such as hyphens.
      return std::string(adapterCase.param.name);
    });

class RayTracingTierTest : public GpuFixture {
 protected:
  // The environment belongs to the whole process, so a tier left set here would reach the tests
  // that run afterwards.
  void TearDown() override {
    unsetenv(softgpu::raytracingTierVariable);
    GpuFixture::TearDown();
  }
};

// The context is built once in SetUp, yet the answers must follow each change of the variable, so
// the tier has to be read at query time and not kept from device creation.
TEST_F(RayTracingTierTest, DeviceReportsTierOneUnlessForcedLower) {
  unsetenv(softgpu::raytracingTierVariable);
  EXPECT_TRUE(gpu::supportsRayTracing(gpu));
  setenv(softgpu::raytracingTierVariable, "0", 1);
  EXPECT_FALSE(gpu::supportsRayTracing(gpu));
  // The first two spell tier 1.0 with and without the dot; the third is a higher tier, which must
  // also be enough.
  for (const char* enough : {"10", "1.0", "11"}) {
    setenv(softgpu::raytracingTierVariable, enough, 1);
    EXPECT_TRUE(gpu::supportsRayTracing(gpu)) << enough;
  }
}

}  // namespace
}  // namespace gpu_test
