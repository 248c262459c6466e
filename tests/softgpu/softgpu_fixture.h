#pragma once
// A small device set-up for the softgpu tests: an 8 x 8 float target with a depth buffer,
// one command list, and native test programs compiled from short HLSL texts.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "softgpu/api/device.h"
#include "softgpu/shading/program.h"
#include "softgpu/validation/validation.h"

namespace softgpu_test {

// Position and colour as four floats each; the colour doubles as uv for texture programs.
struct ColourVertex {
  float position[4];
  float color[4];
};

// The test programs' colour stages: the vertex passes its position and colour (attributes
// 0 and 1) on, the colour as varyings 0 to 3; the pixel is the interpolated colour.
void colourVertex(const softgpu::VertexInput& input, const softgpu::ShaderResources&,
                  softgpu::VertexOutput& output);
core::Float4 colourPixel(const softgpu::PixelInput& input, const softgpu::ShaderResources&);

// Registers the test programs: "test_colour" (pixel = interpolated colour), "test_texture"
// (samples t0 through s0 at colour.xy), "test_texture_array" (reads element 5 of t0),
// "test_constants" (pixel = float4 at b0).
void registerTestPrograms();

// Compiles a text naming `program` with the given root signature for both stages.
struct CompiledPair {
  std::shared_ptr<const softgpu::ShaderBytecode> vertex;
  std::shared_ptr<const softgpu::ShaderBytecode> pixel;
};
CompiledPair compileTestProgram(const std::string& program, const std::string& rootSignature);

// Records validation reports instead of failing the test.
class ValidationLog {
 public:
  ValidationLog() : scope_([this](const std::string& message) { messages.push_back(message); }) {}
  std::vector<std::string> messages;

 private:
  softgpu::ScopedValidationHandler scope_;
};

class SoftgpuFixture : public ::testing::Test {
 protected:
  // The target size; a derived fixture may change it before SetUp.
  std::uint32_t width = 8;
  std::uint32_t height = 8;

  void SetUp() override;

  softgpu::BlendDesc overBlend() const;  // source alpha over, alpha factors zero
  softgpu::DepthStencilDesc depthTest(softgpu::ComparisonFunc function) const;

  std::shared_ptr<softgpu::PipelineState> makePipeline(const std::string& program,
                                                       const std::string& rootSignature,
                                                       const softgpu::BlendDesc& blend,
                                                       const softgpu::DepthStencilDesc& depth);
  std::shared_ptr<softgpu::Resource> makeUploadBuffer(const void* bytes, std::size_t size);

  // Opens the list on the target: transition to RENDER_TARGET, targets, viewport, scissor.
  void open(softgpu::PipelineState& pipeline, const softgpu::Viewport& viewport);
  void drawTriangles(const std::vector<ColourVertex>& vertices);
  // Three indices into `vertices` per triangle, each plus baseVertex.
  void drawIndexedTriangles(const std::vector<ColourVertex>& vertices,
                            const std::vector<std::uint32_t>& indices, std::int32_t baseVertex = 0);
  // Transitions the target back and submits.
  void closeAndExecute();

  softgpu::Viewport fullViewport(float minDepth = 0.0f, float maxDepth = 1.0f) const;
  core::Float4 colourAt(std::uint32_t x, std::uint32_t y) const;
  float depthAt(std::uint32_t x, std::uint32_t y) const;
  void clearColour(const core::Float4& colour);

  softgpu::Device device;
  softgpu::CommandQueue queue;
  std::shared_ptr<softgpu::Resource> target;
  std::shared_ptr<softgpu::Resource> depth;
  std::shared_ptr<softgpu::DescriptorHeap> rtvHeap;
  std::shared_ptr<softgpu::DescriptorHeap> dsvHeap;
  std::shared_ptr<softgpu::CommandAllocator> allocator;
  std::shared_ptr<softgpu::CommandList> list;
  std::vector<std::shared_ptr<softgpu::Resource>> keepAlive;
  std::shared_ptr<softgpu::PipelineState> currentPipeline;
};

}  // namespace softgpu_test
