// Traversal is watertight: a ray aimed at a point of the edge that the two triangles of a
// quad share meets the quad, whatever its origin. The show's light points lie on such edges
// (the centres of its screens), so every light probe aimed at one must find its screen.

#include <bit>
#include <cmath>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "core/math.h"
#include "raytracing_fixture.h"
#include "softgpu/raytracing/ray_observer.h"

namespace raytracing_test {
namespace {

// Counts the probes aimed at the light points (the rays whose direction leads from their
// origin to one of them) and keeps those that did not meet the light quad. Probes that run
// within two degrees of the quad's plane are left out: where such a ray meets the plane is
// not defined to the precision of its direction, with or without a shared edge.
class ProbeRecorder : public softgpu::RayObserver {
 public:
  ProbeRecorder(std::vector<core::Float4> lights, core::Float4 quadNormal,
                std::uint32_t lightInstance)
      : lights_(std::move(lights)), quadNormal_(quadNormal), lightInstance_(lightInstance) {}

  void observe(const softgpu::ObservedRay& observed) override {
    const core::Float4 direction{observed.ray.direction[0], observed.ray.direction[1],
                                 observed.ray.direction[2], 0};
    if (!aimedAtALight(observed.ray) || std::fabs(core::dot3(direction, quadNormal_)) < grazing) {
      return;
    }
    const std::lock_guard lock(mutex_);
    ++probes;
    if (!observed.hit || observed.instanceIndex != lightInstance_) {
      failures.push_back(observed);
    }
  }

  std::size_t probes = 0;
  std::vector<softgpu::ObservedRay> failures;

 private:
  bool aimedAtALight(const softgpu::RayDesc& ray) const {
    const core::Float4 origin{ray.origin[0], ray.origin[1], ray.origin[2], 0};
    const core::Float4 direction{ray.direction[0], ray.direction[1], ray.direction[2], 0};
    for (const core::Float4& light : lights_) {
      const core::Float4 toLight = core::normalize3(core::subtract(light, origin));
      if (core::dot3(toLight, direction) > 1.0f - 1e-6f) {
        return true;
      }
    }
    return false;
  }

  static constexpr float grazing = 0.035f;  // sin 2 degrees

  std::vector<core::Float4> lights_;
  core::Float4 quadNormal_;
  std::uint32_t lightInstance_;
  std::mutex mutex_;
};

// A light quad's placement: rotation, then scale, then translation, as the show places its
// screens. The light points lie along the quad's diagonal, the edge its two triangles share
// (from corner (-h, -h) to (h, h)), its centre among them.
struct LightQuadCase {
  const char* name;
  core::Float4 turn;  // about x, y, z
  core::Float4 scale;
  core::Float4 position;
  float receiverDistance;  // of the textured receiver, which faces the camera
};

void PrintTo(const LightQuadCase& c, std::ostream* out) {
  *out << c.name;
}

core::Matrix placementOf(const LightQuadCase& c) {
  using namespace core;
  const Matrix rotation =
      matrixMultiply(matrixMultiply(matrixRotationY(c.turn.y), matrixRotationX(c.turn.x)),
                     matrixRotationZ(c.turn.z));
  return matrixMultiply(matrixMultiply(rotation, matrixScaling(c.scale.x, c.scale.y, c.scale.z)),
                        matrixTranslation(c.position.x, c.position.y, c.position.z));
}

class WatertightTest : public RayTracingFixture,
                       public ::testing::WithParamInterface<LightQuadCase> {
 protected:
  // A quad laid out as the show's screens are: corners (h, h), (-h, h), (-h, -h), (h, -h),
  // triangles (0, 1, 2) and (2, 3, 0). The two triangles start their shared edge from
  // different corners, so each computes its side of the edge with its own rounding.
  TestMesh& addLightQuad(float h) {
    const core::Float4 colour{1.0f, 0.9f, 0.8f, 1.0f};
    const core::Vertex vertices[4] = {{{h, h, 0, 1}, colour, {1, 0, 0, 1}},
                                      {{-h, h, 0, 1}, colour, {0, 0, 0, 1}},
                                      {{-h, -h, 0, 1}, colour, {0, 1, 0, 1}},
                                      {{h, -h, 0, 1}, colour, {1, 1, 0, 1}}};
    const std::uint32_t indices[6] = {0, 1, 2, 2, 3, 0};
    return addMesh(vertices, indices);
  }
};

TEST_P(WatertightTest, ProbesAimedAtTheSharedEdgeOfAQuadAllMeetIt) {
  gpu::Texture grey;
  gpu::createTexture(gpu, grey, 2, 2);
  ASSERT_TRUE(gpu::writeTexturePixels(grey, std::vector<std::byte>(16, std::byte{128}), 2, 2));

  // The textured receiver's probes leave from many points towards the light points; the
  // light quad may stand anywhere, in view or not.
  constexpr float lightHalfSize = 1.0f;
  const float receiverDistance = GetParam().receiverDistance;
  TestMesh& receiver = addQuadWithNormals(receiverDistance * 0.4f);
  TestMesh& light = addLightQuad(lightHalfSize);
  raytracing::addTexturedInstance(
      scene, receiver.structure, grey,
      instanceConstants(core::matrixTranslation(0.1f, -0.2f, receiverDistance), 0.0f, 0.5f, 0));
  const core::Matrix lightPlacement = placementOf(GetParam());
  raytracing::addInstance(scene, light.structure, instanceConstants(lightPlacement, 1.0f, 0.0f));

  std::vector<core::Float4> lights;
  for (int k = 0; k < shaders::lightPointCount; ++k) {
    const float s = lightHalfSize * (static_cast<float>(k) - 4.0f) / 5.0f;
    lights.push_back(core::transformPoint({s, s, 0.0f, 1.0f}, lightPlacement));
    pipeline.sceneConstants.lightPos[k] = lights.back();
  }

  const core::Float4 quadNormal = core::normalize3(
      core::cross3({lightPlacement.m[0][0], lightPlacement.m[0][1], lightPlacement.m[0][2], 0},
                   {lightPlacement.m[1][0], lightPlacement.m[1][1], lightPlacement.m[1][2], 0}));
  ProbeRecorder recorder(lights, quadNormal, 1);
  bool traced = false;
  {
    const softgpu::ScopedDeviceSettings settings(*gpu.device, {.rayObserver = &recorder});
    traced = traceFrame();
  }
  ASSERT_TRUE(traced);

  EXPECT_GT(recorder.probes, 9u * 20000u);
  EXPECT_TRUE(recorder.failures.empty())
      << recorder.failures.size() << " of " << recorder.probes
      << " probes missed the light quad; first from pixel (" << recorder.failures.front().x << ", "
      << recorder.failures.front().y << ")";
}

// A little below pi/2, as the show turns its side-wall screens.
const float quarterTurn = std::bit_cast<float>(0x3FC90FD8u);

INSTANTIATE_TEST_SUITE_P(Placements, WatertightTest,
                         ::testing::Values(LightQuadCase{"TurnedAndMoved",
                                                         {-0.21f, 0.37f, 0.0f, 0},
                                                         {0.8f, 0.8f, 0.8f, 0},
                                                         {0.4f, -0.3f, 6.0f, 1},
                                                         12.0f},
                                           LightQuadCase{"LikeTheShowsScreen2",
                                                         {0, quarterTurn, 0, 0},
                                                         {1.0f, 1.95f, 3.4f, 0},
                                                         {-8.3f, 6.43f, -17.55f, 1},
                                                         12.0f},
                                           LightQuadCase{"LikeAFarSideWallScreen",
                                                         {0, -quarterTurn, 0, 0},
                                                         {1.0f, 1.95f, 3.4f, 0},
                                                         {8.3f, -6.43f, 19.15f, 1},
                                                         32.0f}),
                         [](const ::testing::TestParamInfo<LightQuadCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace raytracing_test
