/*
 * Creates the images that shaders sample and gives each its own small descriptor heaps, so binding
 * an image means making its heap current. A plain texture is created once and then filled from the
 * CPU by writeTexturePixels, while a render texture gets colour and depth resources with separate
 * views for drawing and for sampling. Resources of both kinds come from createTextureResource and
 * their heaps from createHeap. Creation has to come before writing or binding, because the heap
 * and resource pointers start out null.
 */
#include "gpu/texture.h"

#include <string>

#include "gpu/resource_check.h"

namespace gpu {
namespace {

// The CPU-writable texture heap: custom, write-back pages, system memory.
softgpu::HeapProperties cpuWritableTextureHeap() {
  return {softgpu::HeapType::CUSTOM, softgpu::CpuPageProperty::WRITE_BACK, softgpu::MemoryPool::L0,
          0, 0};
}

// The heap has room for one descriptor, so its start handle is the address of the only view in it.
// Heaps that bindHeap uses are requested shader-visible; the RTV and DSV heaps are not, as only
// their CPU handles are used here.
std::shared_ptr<softgpu::DescriptorHeap> createHeap(const GpuContext& gpu,
                                                    softgpu::DescriptorHeapType type,
                                                    bool shaderVisible, std::string name) {
  softgpu::DescriptorHeapDesc desc;
  desc.type = type;
  desc.numDescriptors = 1;
  desc.flags = shaderVisible ? softgpu::DescriptorHeapFlags::SHADER_VISIBLE
                             : softgpu::DescriptorHeapFlags::NONE;
  std::shared_ptr<softgpu::DescriptorHeap> heap;
  gpu.device->createDescriptorHeap(desc, heap);
  heap->setName(std::move(name));
  return heap;
}

std::shared_ptr<softgpu::Resource> createTextureResource(const GpuContext& gpu,
                                                         const softgpu::ResourceDesc& desc,
                                                         softgpu::ResourceStates state,
                                                         const softgpu::ClearValue* clear,
                                                         std::string name) {
  std::shared_ptr<softgpu::Resource> resource;
  gpu.device->createCommittedResource(cpuWritableTextureHeap(), softgpu::HeapFlags::NONE, desc,
                                      state, clear, resource);
  // The label is built from name here, so the move into setName has to come after it.
  requireResource(resource, "texture " + name);
  resource->setName(std::move(name));
  return resource;
}

void bindHeap(softgpu::DescriptorHeap& heap, softgpu::CommandList& list, std::uint32_t index) {
  // The heap is made current before the table is set, because the table's handle points into that
  // heap.
  softgpu::DescriptorHeap* heaps[] = {&heap};
  list.setDescriptorHeaps(heaps);
  list.setGraphicsRootDescriptorTable(index, heap.gpuDescriptorHandleForHeapStart());
}

}  // namespace

void createTexture(const GpuContext& gpu, Texture& texture, std::uint32_t width,
                   std::uint32_t height) {
  const auto desc =
      softgpu::ResourceDesc::texture2D(softgpu::Format::B8G8R8A8_UNORM, width, height);
  texture.resource =
      createTextureResource(gpu, desc, softgpu::ResourceStates::GENERIC_READ, nullptr, "texture");
  texture.srvHeap =
      createHeap(gpu, softgpu::DescriptorHeapType::CBV_SRV_UAV, true, "texture srvHeap");
  softgpu::ShaderResourceViewDesc view;
  // The view's format repeats the resource's, so both must change together.
  view.format = softgpu::Format::B8G8R8A8_UNORM;
  gpu.device->createShaderResourceView(texture.resource.get(), &view,
                                       texture.srvHeap->cpuDescriptorHandleForHeapStart());
}

bool writeTexturePixels(Texture& texture, std::span<const std::byte> pixels, std::uint32_t width,
                        std::uint32_t height) {
  // The null test comes first because the size tests dereference the resource. Widening width to
  // size_t makes the byte count a size_t product: a 256 x 128 image needs 131072 bytes. Extra
  // bytes in the span are accepted and ignored.
  if (!texture.resource || texture.resource->width() != width ||
      texture.resource->height() != height || pixels.size() < std::size_t{width} * height * 4) {
    return false;
  }
  // The box's right, bottom and back edges are exclusive, so this covers the whole image at depth
  // 0. Source rows are packed without padding: for 256 x 128 the row pitch is 1024 bytes and the
  // slice pitch 131072.
  const softgpu::Box box{0, 0, 0, width, height, 1};
  return texture.resource->writeToSubresource(0, &box, pixels.data(), width * 4,
                                              width * height * 4) == softgpu::S_OK;
}

void createRenderTexture(const GpuContext& gpu, RenderTexture& target, std::string_view name) {
  const std::string base(name);
  const auto width = static_cast<std::uint32_t>(gpu.renderSize.width);
  const auto height = static_cast<std::uint32_t>(gpu.renderSize.height);
  // The colour image starts in the state it rests in between passes, so the first pass finds it as
  // every later one does. No clear value is given for it.
  target.color = createTextureResource(
      gpu,
      softgpu::ResourceDesc::texture2D(softgpu::Format::R16G16B16A16_FLOAT, width, height,
                                       softgpu::ResourceFlags::ALLOW_RENDER_TARGET),
      shaderResourceStates, nullptr, base + ".color");
  target.rtvHeap = createHeap(gpu, softgpu::DescriptorHeapType::RTV, false, base + ".rtvHeap");
  softgpu::ClearValue clear;
  clear.format = softgpu::Format::D32_FLOAT;
  // Depth 1.0 is the far end of the range, so after a clear to it a LESS_EQUAL test accepts any
  // depth from 0 to 1.
  clear.depth = 1.0f;
  target.depth = createTextureResource(
      gpu,
      softgpu::ResourceDesc::texture2D(softgpu::Format::D32_FLOAT, width, height,
                                       softgpu::ResourceFlags::ALLOW_DEPTH_STENCIL),
      softgpu::ResourceStates::DEPTH_WRITE, &clear, base + ".depth");
  target.dsvHeap = createHeap(gpu, softgpu::DescriptorHeapType::DSV, false, base + ".dsvHeap");
  // The stored handle points into rtvHeap and is only good while that heap lives; replacing the
  // heap means taking the handle again.
  target.rtvHandle = target.rtvHeap->cpuDescriptorHandleForHeapStart();
  const softgpu::RenderTargetViewDesc rtv{softgpu::Format::R16G16B16A16_FLOAT, 0, 0};
  gpu.device->createRenderTargetView(target.color.get(), &rtv, target.rtvHandle);
  const softgpu::DepthStencilViewDesc dsv{softgpu::Format::D32_FLOAT, 0};
  gpu.device->createDepthStencilView(target.depth.get(), &dsv,
                                     target.dsvHeap->cpuDescriptorHandleForHeapStart());
  // The scissor is taken from the same render size as both images, so a new size calls for
  // creating the target again.
  target.scissor = {0, 0, gpu.renderSize.width, gpu.renderSize.height};
  target.srvHeap =
      createHeap(gpu, softgpu::DescriptorHeapType::CBV_SRV_UAV, true, base + ".srvHeap");
  softgpu::ShaderResourceViewDesc srv;
  srv.format = softgpu::Format::R16G16B16A16_FLOAT;
  gpu.device->createShaderResourceView(target.color.get(), &srv,
                                       target.srvHeap->cpuDescriptorHandleForHeapStart());
}

void bindTexture(const Texture& texture, softgpu::CommandList& list, std::uint32_t index) {
  bindHeap(*texture.srvHeap, list, index);
}

void bindTexture(const RenderTexture& target, softgpu::CommandList& list, std::uint32_t index) {
  bindHeap(*target.srvHeap, list, index);
}

}  // namespace gpu
