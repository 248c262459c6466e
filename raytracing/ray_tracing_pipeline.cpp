/*
 * Builds the parts of the ray-tracing pipeline that exist before a frame is recorded. The two root
 * signatures come first, because the state object description stores pointers to them; the
 * compiled shader library joins them there, and the device creates the state object from that
 * description. The scene constant buffer comes last. A failure found on the way throws, so the
 * steps after it do not run.
 */
#include "raytracing/ray_tracing_pipeline.h"

#include <cfloat>
#include <stdexcept>
#include <string>

#include "shaders/programs.h"

namespace raytracing {
namespace {

using softgpu::DescriptorRangeType;
using softgpu::RootParameter;
using softgpu::RootParameterType;

// The largest depth DXR lets a pipeline declare.
constexpr std::uint32_t maxTraceRecursionDepth = 31;

// A range takes its count before its register, the reverse of this function's parameters. As it is
// the table's only range, the append offset puts it at the table's first descriptor.
RootParameter table(DescriptorRangeType type, std::uint32_t reg, std::uint32_t count) {
  RootParameter parameter;
  parameter.parameterType = RootParameterType::DESCRIPTOR_TABLE;
  parameter.ranges = {{type, count, reg, 0, softgpu::DESCRIPTOR_RANGE_OFFSET_APPEND}};
  return parameter;
}

// A root descriptor carries the buffer's address itself, so binding one needs no descriptor heap.
RootParameter rootDescriptor(RootParameterType type, std::uint32_t reg) {
  RootParameter parameter;
  parameter.parameterType = type;
  parameter.descriptor = {reg, 0};
  return parameter;
}

// Clamping never reaches the border and this filter compares nothing, so borderColor and
// comparisonFunc have no effect here.
softgpu::StaticSamplerDesc linearClampSampler() {
  softgpu::StaticSamplerDesc sampler;
  sampler.filter = softgpu::Filter::MIN_MAG_MIP_LINEAR;
  sampler.addressU = softgpu::TextureAddressMode::CLAMP;
  sampler.addressV = softgpu::TextureAddressMode::CLAMP;
  sampler.addressW = softgpu::TextureAddressMode::CLAMP;
  sampler.mipLODBias = 0.0f;
  sampler.maxAnisotropy = 0;
  sampler.comparisonFunc = softgpu::ComparisonFunc::NEVER;
  sampler.borderColor = softgpu::StaticBorderColor::OPAQUE_BLACK;
  sampler.minLOD = 0.0f;
  sampler.maxLOD = FLT_MAX;
  sampler.shaderRegister = 0;
  sampler.registerSpace = 0;
  return sampler;
}

// Outputs u0-u2, scene t0, scene constants b0, albedo textures from t3 on. The albedo range
// is unbounded: the textured program indexes one texture per textured instance.
softgpu::RootSignatureDesc globalRootSignatureDesc() {
  softgpu::RootSignatureDesc desc;
  // Positions must match globalSlot, since arguments are bound by index. Registers must stay clear
  // of the local signature's t1, t2 and b1; the unbounded range takes every t register from 3 up,
  // so it has to start after them.
  desc.parameters = {
      table(DescriptorRangeType::UAV, 0, 1),
      table(DescriptorRangeType::UAV, 1, 1),
      table(DescriptorRangeType::UAV, 2, 1),
      rootDescriptor(RootParameterType::SRV, 0),
      rootDescriptor(RootParameterType::CBV, 0),
      table(DescriptorRangeType::SRV, 3, softgpu::UNBOUNDED_DESCRIPTORS),
  };
  desc.staticSamplers = {linearClampSampler()};
  desc.flags = softgpu::RootSignatureFlags::NONE;
  return desc;
}

// shader record = {shader identifier, indices t1, vertices t2, instance constants b1}
softgpu::RootSignatureDesc localRootSignatureDesc() {
  softgpu::RootSignatureDesc desc;
  // The order is that of localSlot and of the arguments that follow the identifier in a shader
  // record.
  desc.parameters = {
      rootDescriptor(RootParameterType::SRV, 1),
      rootDescriptor(RootParameterType::SRV, 2),
      rootDescriptor(RootParameterType::CBV, 1),
  };
  // With this flag the arguments are read from the shader record in use, not from the command
  // list.
  desc.flags = softgpu::RootSignatureFlags::LOCAL_ROOT_SIGNATURE;
  return desc;
}

std::shared_ptr<softgpu::RootSignature> createRootSignature(const gpu::GpuContext& gpu,
                                                            const softgpu::RootSignatureDesc& desc,
                                                            const char* name) {
  std::shared_ptr<softgpu::RootSignature> rootSignature;
  if (!softgpu::succeeded(gpu.device->createRootSignature(desc, rootSignature)) || !rootSignature) {
    throw std::runtime_error(std::string("ray tracing: cannot create the ") + name);
  }
  rootSignature->setName(name);
  return rootSignature;
}

std::shared_ptr<const softgpu::ShaderBytecode> compileRayTracingLibrary(
    const gpu::GpuContext& gpu) {
  const shaders::ShaderSource& source = shaders::rayTracingShader();
  // A library target has no single entry point, hence the empty name; the state object description
  // picks the exports.
  const softgpu::CompileResult result =
      gpu.shaderCompiler->compile(source.name, source.text, "", "lib_6_3");
  if (!result.bytecode) {
    throw std::runtime_error("ray tracing: " + result.errors);
  }
  return result.bytecode;
}

// Copies the root signature pointers out of the pipeline, so both must have been created before
// the call.
void describeStateObject(RayTracingPipeline& pipeline,
                         std::shared_ptr<const softgpu::ShaderBytecode> library) {
  softgpu::StateObjectDesc& desc = pipeline.stateObjectDesc;
  desc.type = softgpu::StateObjectType::RAYTRACING_PIPELINE;
  desc.library = std::move(library);
  desc.exports = {"qorRaygenShader", "qorClosestHitShader", "qorClosestHitShaderWithTexture",
                  "qorMissShader"};
  // Triangles use the built-in intersection test, so the groups need no intersection shader; they
  // differ only in their closest-hit shader, which must be one of the exports above.
  desc.hitGroups = {
      {"qorHitGroup", softgpu::HitGroupType::TRIANGLES, "", "qorClosestHitShader", ""},
      {"qorHitGroup2", softgpu::HitGroupType::TRIANGLES, "", "qorClosestHitShaderWithTexture", ""},
  };
  desc.maxPayloadSizeInBytes = shaders::rayPayloadSize;
  desc.maxAttributeSizeInBytes = shaders::triangleAttributesSize;
  desc.localRootSignature = pipeline.localRootSignature;
  desc.globalRootSignature = pipeline.globalRootSignature;
  desc.maxTraceRecursionDepth = maxTraceRecursionDepth;
}

}  // namespace

void createRayTracingPipeline(const gpu::GpuContext& gpu, RayTracingPipeline& pipeline) {
  pipeline.globalRootSignature =
      createRootSignature(gpu, globalRootSignatureDesc(), "global ray-tracing root signature");
  pipeline.localRootSignature =
      createRootSignature(gpu, localRootSignatureDesc(), "local ray-tracing root signature");
  describeStateObject(pipeline, compileRayTracingLibrary(gpu));
  // Dropping the old object first keeps a failed rebuild from leaving one that no longer matches
  // the description.
  pipeline.stateObject.reset();
  if (!softgpu::succeeded(
          gpu.device->createStateObject(pipeline.stateObjectDesc, pipeline.stateObject)) ||
      !pipeline.stateObject) {
    throw std::runtime_error("ray tracing: cannot create the pipeline state object");
  }
  pipeline.stateObject->setName("ray-tracing pipeline");
  gpu::createConstantBuffer(gpu, pipeline.sceneConstantBuffer);
  pipeline.sceneConstantBuffer.buffer->setName("scene constants");
}

}  // namespace raytracing
