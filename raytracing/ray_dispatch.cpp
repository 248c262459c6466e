/*
 * Records the ray-traced part of a frame: a dispatch that writes colour, normal and world position
 * images, and copies of those images into render textures. The output images are created
 * beforehand. beginRayTracingFrame opens the list that recordDispatchRays and copyOutput write to.
 * Before the dispatch is recorded, the scene's top-level structure must be built and
 * buildShaderTables must have run for the same instance list, because it sets the tables and
 * strides the dispatch reads. RayTracingPipeline carries this shared state from one call to the
 * next.
 */
#include "raytracing/ray_dispatch.h"

#include <cstring>
#include <stdexcept>

#include "gpu/resource_check.h"
#include "platform/clock.h"
#include "raytracing/gpu_submission.h"
#include "raytracing/shader_table.h"
#include "softgpu/api/resource.h"

namespace raytracing {
namespace {

using softgpu::ResourceStates;

// The frame pacing of the table build: it bounds the frame rate.
constexpr int tableBuildPauseMilliseconds = 48;
constexpr std::uint32_t identifierOnlyRecordSize = softgpu::SHADER_IDENTIFIER_SIZE_IN_BYTES;
// Room for the identifier and the three addresses written by writeHitGroupRecord: with a 32-byte
// identifier and 8-byte addresses that is 32 + 3 * 8 = 56 bytes, padded to 64.
constexpr std::uint32_t hitGroupRecordSize = 64;

// Frame heap layout: the three output views, then one albedo view per textured instance.
constexpr std::uint32_t firstAlbedoDescriptor = 3;

// Indexed by the value of ShaderExport, so the order here and in that enum must agree; a swap
// would put the wrong shader in a table.
const char* const exportNames[] = {"qorRaygenShader", "qorMissShader", "qorHitGroup",
                                   "qorHitGroup2"};

// Needs lookUpShaderIdentifiers to have run. A missing export is reported only when a table needs
// it, so a scene without textured instances is not stopped by a missing textured hit group.
const softgpu::ShaderIdentifier& identifier(const RayTracingPipeline& pipeline, ShaderExport e) {
  const softgpu::ShaderIdentifier* found = pipeline.shaderIdentifiers[static_cast<int>(e)];
  if (found == nullptr) {
    throw std::logic_error(std::string("ray tracing: the pipeline exports no ") +
                           exportNames[static_cast<int>(e)]);
  }
  return *found;
}

void lookUpShaderIdentifiers(RayTracingPipeline& pipeline) {
  for (int i = 0; i < 4; ++i) {
    pipeline.shaderIdentifiers[i] = pipeline.stateObject->getShaderIdentifier(exportNames[i]);
  }
}

// Just the buffer is returned; the record size is lost with the ShaderTable, which is why
// buildShaderTables sets the miss stride itself.
std::shared_ptr<softgpu::Resource> singleRecordTable(const gpu::GpuContext& gpu,
                                                     const softgpu::ShaderIdentifier& id,
                                                     const char* label) {
  ShaderTable table = makeShaderTable(gpu, identifierOnlyRecordSize, 1, label);
  writeRecord(table, id);
  return table.buffer;
}

// Local arguments of instance i: index buffer, vertex buffer, the instance's constants.
std::shared_ptr<softgpu::Resource> writeHitGroupRecord(const gpu::GpuContext& gpu,
                                                       RayTracingPipeline& pipeline,
                                                       const SceneAccelerationStructure& scene,
                                                       std::size_t i, ShaderTable& table) {
  const SceneInstance& instance = scene.instances[i];
  auto constants = gpu::createUploadBuffer(gpu, sizeof instance.constants, &instance.constants);
  if (!constants) {
    throw std::runtime_error("ray tracing: cannot create an instance constant buffer");
  }
  constants->setName("instance constants " + std::to_string(i));
  const auto& triangles = instance.mesh->geometry.triangles;
  // The order must match the local arguments the hit groups expect. The record stores plain
  // addresses and owns nothing, which is why the constant buffer is returned for the caller to
  // keep.
  const softgpu::GpuVirtualAddress arguments[3] = {
      triangles.indexBuffer, triangles.vertexBuffer.startAddress, constants->gpuVirtualAddress()};
  const bool textured = scene.albedoTextures[i] != nullptr;
  if (textured) {
    // Holds the texture for the dispatch even if clearInstances empties the scene's list first.
    pipeline.keepAlive.push_back(scene.albedoTextures[i]);
  }
  writeRecord(
      table,
      identifier(pipeline, textured ? ShaderExport::TEXTURED_HIT_GROUP : ShaderExport::HIT_GROUP),
      std::as_bytes(std::span(arguments)));
  return constants;
}

// Must use the same null test as the loop in fillFrameHeap, since it sets how many slots that loop
// may fill.
std::uint32_t texturedInstanceCount(const SceneAccelerationStructure& scene) {
  std::uint32_t count = 0;
  for (const auto& texture : scene.albedoTextures) {
    count += texture != nullptr ? 1 : 0;
  }
  return count;
}

// One shader-visible heap for the dispatch: the output views and the albedo table.
void fillFrameHeap(const gpu::GpuContext& gpu, RayTracingPipeline& pipeline,
                   const RayTracingOutputs& outputs, const SceneAccelerationStructure& scene) {
  softgpu::DescriptorHeapDesc desc;
  desc.type = softgpu::DescriptorHeapType::CBV_SRV_UAV;
  desc.numDescriptors = firstAlbedoDescriptor + texturedInstanceCount(scene);
  desc.flags = softgpu::DescriptorHeapFlags::SHADER_VISIBLE;
  pipeline.albedoHeap.reset();
  gpu.device->createDescriptorHeap(desc, pipeline.albedoHeap);
  pipeline.albedoHeap->setName("ray-tracing frame heap");
  const softgpu::CpuDescriptorHandle start = pipeline.albedoHeap->cpuDescriptorHandleForHeapStart();
  for (std::uint32_t i = 0; i < 3; ++i) {
    gpu.device->createUnorderedAccessView(outputs.images[i].get(), nullptr, nullptr,
                                          start.offset(i));
  }
  // Albedo views are packed: textures null, A, null, B give a heap of 3 + 2 = 5 descriptors, with
  // A in slot 3 and B in slot 4. The place in the albedo table is thus an instance's rank among
  // the textured ones, not its number in the list, and a texture shared by two instances gets two
  // views.
  std::uint32_t slot = firstAlbedoDescriptor;
  for (const auto& texture : scene.albedoTextures) {
    if (texture) {
      softgpu::ShaderResourceViewDesc view;
      view.format = texture->desc().format;
      gpu.device->createShaderResourceView(texture.get(), &view, start.offset(slot++));
    }
  }
}

void writeSceneConstants(RayTracingPipeline& pipeline) {
  gpu::ConstantBuffer& cb = pipeline.sceneConstantBuffer;
  // The first call makes the view and maps the buffer; it is left mapped, so later calls only
  // copy.
  if (cb.mapped == nullptr) {
    const softgpu::ConstantBufferViewDesc view{cb.buffer->gpuVirtualAddress(),
                                               gpu::constantBufferSize};
    cb.device->createConstantBufferView(&view, cb.cbvHeap->cpuDescriptorHandleForHeapStart());
    void* data = nullptr;
    cb.buffer->map(0, nullptr, &data);
    cb.mapped = static_cast<std::byte*>(data);
  }
  // The copy happens while recording, but the GPU reads the buffer when the list executes: two
  // dispatches recorded in one list would both see the values written last. sceneConstants has to
  // be set before recordDispatchRays.
  std::memcpy(cb.mapped, &pipeline.sceneConstants, sizeof pipeline.sceneConstants);
}

softgpu::DispatchRaysDesc dispatchDesc(const RayTracingPipeline& pipeline,
                                       const RayTracingOutputs& outputs) {
  softgpu::DispatchRaysDesc desc;
  const auto& rayGen = *pipeline.rayGenTable;
  desc.rayGenerationShaderRecord = {rayGen.gpuVirtualAddress(), rayGen.desc().width};
  desc.missShaderTable = {pipeline.missTable->gpuVirtualAddress(), pipeline.missTable->desc().width,
                          pipeline.missStride};
  desc.hitGroupTable = {pipeline.hitGroupTable->gpuVirtualAddress(),
                        pipeline.hitGroupTable->desc().width, pipeline.hitGroupStride};
  // One ray-generation invocation per pixel of the outputs.
  desc.width = outputs.images[0]->width();
  desc.height = outputs.images[0]->height();
  desc.depth = 1;
  return desc;
}

}  // namespace

// Can be called again after renderSize changes, and has to be for the change to take effect, since
// the dispatch takes its size from these images. Index 0 is colour, 1 normal and 2 world position,
// the order fillFrameHeap keeps. The images start in UNORDERED_ACCESS, the state copyOutput
// returns them to.
bool createRayTracingOutputs(const gpu::GpuContext& gpu, RayTracingOutputs& outputs) {
  const char* const names[] = {"ray-traced colour", "ray-traced normal",
                               "ray-traced world position"};
  for (std::uint32_t i = 0; i < 3; ++i) {
    softgpu::HeapProperties heap;
    heap.type = softgpu::HeapType::DEFAULT;
    outputs.images[i].reset();
    gpu.device->createCommittedResource(
        heap, softgpu::HeapFlags::NONE,
        softgpu::ResourceDesc::texture2D(softgpu::Format::R16G16B16A16_FLOAT,
                                         static_cast<std::uint32_t>(gpu.renderSize.width),
                                         static_cast<std::uint32_t>(gpu.renderSize.height),
                                         softgpu::ResourceFlags::ALLOW_UNORDERED_ACCESS),
        ResourceStates::UNORDERED_ACCESS, nullptr, outputs.images[i]);
    gpu::requireResource(outputs.images[i], names[i]);
    outputs.images[i]->setName(names[i]);
    softgpu::DescriptorHeapDesc desc;
    desc.flags = softgpu::DescriptorHeapFlags::SHADER_VISIBLE;
    outputs.heaps[i].reset();
    gpu.device->createDescriptorHeap(desc, outputs.heaps[i]);
    outputs.heaps[i]->setName(std::string(names[i]) + " heap");
    gpu.device->createUnorderedAccessView(outputs.images[i].get(), nullptr, nullptr,
                                          outputs.heaps[i]->cpuDescriptorHandleForHeapStart());
  }
  return true;
}

// The pipeline owns the list; the returned pointer is valid until the next call replaces it.
softgpu::CommandList* beginRayTracingFrame(const gpu::GpuContext& gpu,
                                           RayTracingPipeline& pipeline) {
  pipeline.commandList = openCommandList(gpu, "ray tracing");
  pipeline.commandList->setComputeRootSignature(pipeline.globalRootSignature.get());
  return pipeline.commandList.get();
}

void buildShaderTables(const gpu::GpuContext& gpu, RayTracingPipeline& pipeline,
                       const SceneAccelerationStructure& scene) {
  // At one table build per frame this sleep alone limits the rate to 1000 / 48, about 20 frames a
  // second.
  platform::sleepMilliseconds(tableBuildPauseMilliseconds);
  lookUpShaderIdentifiers(pipeline);
  pipeline.rayGenTable =
      singleRecordTable(gpu, identifier(pipeline, ShaderExport::RAYGEN), "RayGenShaderTable");
  pipeline.missTable =
      singleRecordTable(gpu, identifier(pipeline, ShaderExport::MISS), "MissShaderTable");
  pipeline.missStride = identifierOnlyRecordSize;

  ShaderTable hitGroups =
      makeShaderTable(gpu, hitGroupRecordSize, static_cast<std::uint32_t>(scene.instances.size()),
                      "HitGroupShaderTable");
  // Drops the previous build's constant buffers and textures, so GPU work that reads them must be
  // finished by now.
  pipeline.keepAlive.clear();
  for (std::size_t i = 0; i < scene.instances.size(); ++i) {
    pipeline.keepAlive.push_back(writeHitGroupRecord(gpu, pipeline, scene, i, hitGroups));
  }
  pipeline.hitGroupTable = hitGroups.buffer;
  pipeline.hitGroupStride = hitGroups.recordSize;
}

void recordDispatchRays(const gpu::GpuContext& gpu, RayTracingPipeline& pipeline,
                        const RayTracingOutputs& outputs, const SceneAccelerationStructure& scene) {
  softgpu::CommandList& list = *pipeline.commandList;
  list.setComputeRootSignature(pipeline.globalRootSignature.get());
  fillFrameHeap(gpu, pipeline, outputs, scene);
  softgpu::DescriptorHeap* const heaps[] = {pipeline.albedoHeap.get()};
  // The heap is bound before the tables, whose handles point into it.
  list.setDescriptorHeaps(heaps);
  const softgpu::GpuDescriptorHandle start = pipeline.albedoHeap->gpuDescriptorHandleForHeapStart();
  list.setComputeRootDescriptorTable(globalSlot::colorOutput, start.offset(0));
  list.setComputeRootDescriptorTable(globalSlot::normalOutput, start.offset(1));
  list.setComputeRootDescriptorTable(globalSlot::worldOutput, start.offset(2));
  list.setComputeRootShaderResourceView(globalSlot::scene, scene.result->gpuVirtualAddress());
  writeSceneConstants(pipeline);
  list.setComputeRootConstantBufferView(globalSlot::sceneConstants,
                                        pipeline.sceneConstantBuffer.buffer->gpuVirtualAddress());
  // Without textured instances the heap ends after the three output views, so the albedo table's
  // start would lie past its end; the slot stays unbound.
  if (texturedInstanceCount(scene) > 0) {
    list.setComputeRootDescriptorTable(globalSlot::albedoTable,
                                       start.offset(firstAlbedoDescriptor));
  }
  list.setPipelineState1(pipeline.stateObject.get());
  list.dispatchRays(dispatchDesc(pipeline, outputs));
}

// Call after recordDispatchRays on the same list. copyResource copies the whole resource, so the
// target must match the image in size and have a compatible format. The target is expected in
// gpu::shaderResourceStates on entry. An index past the last image throws before anything is
// recorded.
void copyOutput(RayTracingPipeline& pipeline, const RayTracingOutputs& outputs,
                const gpu::RenderTexture& target, std::uint32_t index) {
  softgpu::CommandList& list = *pipeline.commandList;
  softgpu::Resource* image = outputs.images.at(index).get();
  softgpu::Resource* copy = target.color.get();
  const softgpu::ResourceBarrier before[] = {
      softgpu::ResourceBarrier::makeTransition(copy, gpu::shaderResourceStates,
                                               ResourceStates::COPY_DEST),
      softgpu::ResourceBarrier::makeTransition(image, ResourceStates::UNORDERED_ACCESS,
                                               ResourceStates::COPY_SOURCE)};
  list.resourceBarrier(before);
  list.copyResource(copy, image);
  const softgpu::ResourceBarrier after[] = {
      softgpu::ResourceBarrier::makeTransition(copy, ResourceStates::COPY_DEST,
                                               gpu::shaderResourceStates),
      softgpu::ResourceBarrier::makeTransition(image, ResourceStates::COPY_SOURCE,
                                               ResourceStates::UNORDERED_ACCESS)};
  // Both go back to the states they came in, so the next copy or dispatch finds them as it
  // expects.
  list.resourceBarrier(after);
}

}  // namespace raytracing
