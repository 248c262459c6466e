// Instance masks and instance flags as traversal sees them. A probe program traces one ray per
// pixel along +z from a point near the origin with the instance-inclusion mask x & 0xFF and writes
// the instance ID it hits (or -1) into the colour output, so row 0 shows every mask at once.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/math.h"
#include "raytracing/gpu_submission.h"
#include "raytracing_fixture.h"
#include "softgpu/api/resource.h"
#include "softgpu/raytracing/raytracing_context.h"
#include "softgpu/validation/validation.h"

namespace raytracing_test {
namespace {

using softgpu::RayTracingContext;
using softgpu::RegisterType;

constexpr float missed = -1.0f;

void probeRayGeneration(RayTracingContext& context, std::uint32_t x, std::uint32_t y) {
  softgpu::RayDesc ray;
  ray.origin[0] = 0.3f;  // off the diagonal the quad's two triangles share
  ray.origin[1] = 0.1f;
  ray.direction[2] = 1.0f;
  ray.tMax = 100.0f;
  float hitInstance = 0.0f;
  context.traceRay(ray, x & 0xFFu, 0, 1, 0, &hitInstance);
  context.writeOutput(0, x, y, {hitInstance, 0.0f, 0.0f, 1.0f});
}

void probeClosestHit(RayTracingContext&, void* payload,
                     const softgpu::BuiltInTriangleIntersectionAttributes&,
                     const softgpu::HitInfo& hit) {
  *static_cast<float*>(payload) = static_cast<float>(hit.instanceID);
}

void probeMiss(RayTracingContext&, void* payload) {
  *static_cast<float*>(payload) = missed;
}

class InstanceTest : public RayTracingFixture {
 protected:
  void SetUp() override {
    RayTracingFixture::SetUp();
    useProbeProgram({"instance_mask_probe", probeRayGeneration, nullptr, probeClosestHit, probeMiss,
                     sizeof(float)});
  }

  // One quad straight ahead at each distance, instance i at distances[i].
  void placeQuads(const std::vector<float>& distances) {
    TestMesh& quad = addQuad(1.0f, {1, 1, 1, 1});
    for (float z : distances) {
      raytracing::addInstance(scene, quad.structure,
                              instanceConstants(core::matrixTranslation(0, 0, z), 0, 0));
    }
  }

  // Builds the top level from the show's instance descriptions as `edit` changes them.
  void buildWith(const std::function<void(softgpu::RaytracingInstanceDesc&, std::uint32_t)>& edit) {
    ASSERT_TRUE(raytracing::buildSceneAccelerationStructure(gpu, scene));
    std::vector<softgpu::RaytracingInstanceDesc> descs(scene.instances.size());
    std::byte* bytes = scene.instanceDescs->memory().data();
    std::memcpy(descs.data(), bytes, descs.size() * sizeof descs[0]);
    for (std::uint32_t i = 0; i < descs.size(); ++i) {
      edit(descs[i], i);
    }
    std::memcpy(bytes, descs.data(), descs.size() * sizeof descs[0]);
    softgpu::BuildRaytracingAccelerationStructureDesc build;
    build.destAccelerationStructureData = scene.result->gpuVirtualAddress();
    build.inputs.type = softgpu::RaytracingAccelerationStructureType::TOP_LEVEL;
    build.inputs.numDescs = static_cast<std::uint32_t>(descs.size());
    build.inputs.instanceDescs = scene.instanceDescs->gpuVirtualAddress();
    build.scratchAccelerationStructureData = scene.scratch->gpuVirtualAddress();
    auto list = raytracing::openCommandList(gpu, "test top-level build");
    list->buildRaytracingAccelerationStructure(build);
    raytracing::submitAndWait(gpu, *list);
  }

  // The instance ID the probe ray of each mask 0 to 255 met, or -1.
  std::vector<float> hitPerMask() const {
    std::vector<float> hits(256);
    for (std::uint32_t mask = 0; mask < hits.size(); ++mask) {
      hits[mask] = texel(0, mask, 0).x;
    }
    return hits;
  }
};

// The nearest instance whose mask shares a bit with the ray's, as hardware traversal finds it.
std::vector<float> expectedHits(const std::vector<std::uint32_t>& instanceMasks) {
  std::vector<float> hits(256, missed);
  for (std::uint32_t mask = 0; mask < hits.size(); ++mask) {
    for (std::uint32_t i = 0; i < instanceMasks.size(); ++i) {
      if ((mask & instanceMasks[i]) != 0) {
        hits[mask] = static_cast<float>(i);
        break;
      }
    }
  }
  return hits;
}

TEST_F(InstanceTest, TheRayMeetsOnlyInstancesWhoseMaskSharesABitWithItsOwn) {
  // Nearest first: instance i lies at 5 + 5 i.
  const std::vector<std::uint32_t> masks = {0x01, 0x06, 0x00, 0x80, 0xFF};
  placeQuads({5, 10, 15, 20, 25});
  buildWith([&masks](softgpu::RaytracingInstanceDesc& desc, std::uint32_t i) {
    desc.instanceMask = masks[i];
  });
  dispatchFrame();
  EXPECT_EQ(hitPerMask(), expectedHits(masks));
  EXPECT_EQ(texel(0, 256 + 0x80, 0).x, 3.0f);  // only the low 8 bits of the ray's mask count
}

TEST_F(InstanceTest, TheShowsMaskOfAllBitsMeetsEveryRayButThoseWithAnEmptyMask) {
  placeQuads({5, 10});
  ASSERT_TRUE(traceFrame());
  EXPECT_EQ(hitPerMask(), expectedHits({0xFF, 0xFF}));
}

struct FlagsCase {
  const char* name;
  std::uint32_t flags;
  bool refused;
};

void PrintTo(const FlagsCase& flagsCase, std::ostream* out) {
  *out << flagsCase.name;
}

class InstanceFlagsTest : public InstanceTest, public ::testing::WithParamInterface<FlagsCase> {};

// Without culling ray flags and any-hit programs every flag leaves the nearest hit as it is;
// bits that name no flag are refused by the build.
TEST_P(InstanceFlagsTest, DefinedFlagsKeepTheNearestHitAndOthersAreRefused) {
  placeQuads({5, 10});
  std::vector<std::string> reports;
  softgpu::ScopedValidationHandler collect(
      [&reports](const std::string& message) { reports.push_back(message); });
  buildWith([](softgpu::RaytracingInstanceDesc& desc, std::uint32_t i) {
    desc.flags = i == 0 ? GetParam().flags : 0;
  });
  if (GetParam().refused) {
    ASSERT_EQ(reports.size(), 1u) << ::testing::PrintToString(reports);
    EXPECT_NE(reports[0].find("instance 0"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("no instance flag defines"), std::string::npos) << reports[0];
    return;
  }
  dispatchFrame();
  EXPECT_TRUE(reports.empty()) << ::testing::PrintToString(reports);
  EXPECT_EQ(hitPerMask(), expectedHits({0xFF, 0xFF}));
}

INSTANTIATE_TEST_SUITE_P(Flags, InstanceFlagsTest,
                         ::testing::Values(FlagsCase{"cullDisable", 0x1, false},
                                           FlagsCase{"frontCounterclockwise", 0x2, false},
                                           FlagsCase{"forceOpaque", 0x4, false},
                                           FlagsCase{"forceNonOpaque", 0x8, false},
                                           FlagsCase{"allDefined", 0xF, false},
                                           FlagsCase{"bit4", 0x10, true},
                                           FlagsCase{"bit7WithDefined", 0x81, true}),
                         [](const ::testing::TestParamInfo<FlagsCase>& flagsCase) {
                           return std::string(flagsCase.param.name);
                         });

}  // namespace
}  // namespace raytracing_test
