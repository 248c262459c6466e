// The ray-tracing program's fast form leaves out work whose result nothing reads: the colour
// look-ups of light probes that meet no light, and the closest-hit programs of the rays
// traced beyond the shaded depth (which the dispatch then traces as occlusion queries). It
// also does a shaded hit's arithmetic in lanes: its rays aimed four at a time, each ray's
// term added with the four channels in one register. Rendered both ways, the show's room
// must give the very same colour, normal and world-position images at every show time with
// shaded hits.

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "shaders/programs.h"
#include "shared_show_room.h"

namespace {

using softgpu::ProgramForm;

std::vector<std::vector<std::byte>> traceRoom(float t, ProgramForm form) {
  bench::ShowRoom& r = raytracing_test::sharedShowRoom();
  r.buildFrame(t);
  {
    const softgpu::ScopedDeviceSettings settings(*r.gpu.device, {.programForm = form});
    r.submit(r.recordDispatch());
  }
  std::vector<std::vector<std::byte>> images;
  for (const auto& image : r.outputs.images) {
    const auto bytes = image->memory();
    images.emplace_back(bytes.begin(), bytes.end());
  }
  return images;
}

class UnreadProbeColours : public testing::TestWithParam<float> {};

TEST_P(UnreadProbeColours, LeavingTheirLookUpsOutChangesNoImage) {
  const float t = GetParam();
  const auto straightforward = traceRoom(t, ProgramForm::STRAIGHTFORWARD);
  const auto fast = traceRoom(t, ProgramForm::FAST);
  ASSERT_EQ(straightforward.size(), 3u);
  for (std::size_t i = 0; i < straightforward.size(); ++i) {
    std::size_t differing = 0;
    for (std::size_t b = 0; b < straightforward[i].size(); ++b) {
      differing += straightforward[i][b] != fast[i][b] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << "image " << i << " at t = " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(ShowTimes, UnreadProbeColours,
                         testing::Values(50.0f, 55.0f, 60.0f, 70.0f, 86.5f, 95.0f, 101.0f));

}  // namespace
