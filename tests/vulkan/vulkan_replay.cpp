/*
 * Replays a captured pass of softgpu draws on a Vulkan device and returns the colour target's
 * texels as the device leaves them. Small switch functions translate softgpu's enums, and a value
 * they can't express mostly ends in an exception. RasterReplay keeps the render pass and a cache
 * of pipelines across replays, while an Arena owns the images, buffers, samplers and pool of a
 * single replay. Within replay the order is fixed: upload the starting contents, prepare the
 * resources of the draws, run the render pass, copy the target to a host-visible buffer, then read
 * it. Layouts handed from one step to the next have to agree.
 */
#include "vulkan_replay.h"

#include <cstring>
#include <deque>
#include <stdexcept>
#include <vector>

namespace vulkan_test {
namespace {

// Shared by the render pass and the target image, which must agree for the framebuffer to be
// compatible. The format check at the top of replay guards the same choice, so a change here needs
// one there too.
constexpr VkFormat targetFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
// Has no stencil aspect, which is why pipelineFor refuses pipelines that enable the stencil test.
constexpr VkFormat depthFormat = VK_FORMAT_D32_SFLOAT;

// Serves both vertex attributes and sampled textures. A format without a case throws here, so a
// capture that uses a new one stops the replay instead of being read with the wrong layout.
VkFormat vulkanFormat(softgpu::Format format) {
  switch (format) {
    case softgpu::Format::R32G32B32A32_FLOAT:
      return VK_FORMAT_R32G32B32A32_SFLOAT;
    case softgpu::Format::R32G32B32_FLOAT:
      return VK_FORMAT_R32G32B32_SFLOAT;
    case softgpu::Format::R16G16B16A16_FLOAT:
      return VK_FORMAT_R16G16B16A16_SFLOAT;
    case softgpu::Format::R32G32_FLOAT:
      return VK_FORMAT_R32G32_SFLOAT;
    case softgpu::Format::D32_FLOAT:
      return VK_FORMAT_D32_SFLOAT;
    case softgpu::Format::B8G8R8A8_UNORM:
      return VK_FORMAT_B8G8R8A8_UNORM;
    default:
      break;
  }
  throw std::runtime_error("no Vulkan format for " + std::string(softgpu::formatName(format)));
}

// Used for the colour and the alpha factors alike. The switch has no default, so a value without a
// case drops out of it and reaches the throw.
VkBlendFactor blendFactor(softgpu::Blend blend) {
  using softgpu::Blend;
  switch (blend) {
    case Blend::ZERO:
      return VK_BLEND_FACTOR_ZERO;
    case Blend::ONE:
      return VK_BLEND_FACTOR_ONE;
    case Blend::SRC_COLOR:
      return VK_BLEND_FACTOR_SRC_COLOR;
    case Blend::INV_SRC_COLOR:
      return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
    case Blend::SRC_ALPHA:
      return VK_BLEND_FACTOR_SRC_ALPHA;
    case Blend::INV_SRC_ALPHA:
      return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    case Blend::DEST_ALPHA:
      return VK_BLEND_FACTOR_DST_ALPHA;
    case Blend::INV_DEST_ALPHA:
      return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
    case Blend::DEST_COLOR:
      return VK_BLEND_FACTOR_DST_COLOR;
    case Blend::INV_DEST_COLOR:
      return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
  }
  throw std::runtime_error("unknown blend factor");
}

VkBlendOp blendOp(softgpu::BlendOp op) {
  using softgpu::BlendOp;
  switch (op) {
    case BlendOp::ADD:
      return VK_BLEND_OP_ADD;
    case BlendOp::SUBTRACT:
      return VK_BLEND_OP_SUBTRACT;
    case BlendOp::REV_SUBTRACT:
      return VK_BLEND_OP_REVERSE_SUBTRACT;
    case BlendOp::MIN:
      return VK_BLEND_OP_MIN;
    case BlendOp::MAX:
      return VK_BLEND_OP_MAX;
  }
  throw std::runtime_error("unknown blend operation");
}

// pipelineFor calls this even when the depth test is off, so the captured function has to be a
// listed value in that case too.
VkCompareOp compareOp(softgpu::ComparisonFunc func) {
  using softgpu::ComparisonFunc;
  switch (func) {
    case ComparisonFunc::NEVER:
      return VK_COMPARE_OP_NEVER;
    case ComparisonFunc::LESS:
      return VK_COMPARE_OP_LESS;
    case ComparisonFunc::EQUAL:
      return VK_COMPARE_OP_EQUAL;
    case ComparisonFunc::LESS_EQUAL:
      return VK_COMPARE_OP_LESS_OR_EQUAL;
    case ComparisonFunc::GREATER:
      return VK_COMPARE_OP_GREATER;
    case ComparisonFunc::NOT_EQUAL:
      return VK_COMPARE_OP_NOT_EQUAL;
    case ComparisonFunc::GREATER_EQUAL:
      return VK_COMPARE_OP_GREATER_OR_EQUAL;
    case ComparisonFunc::ALWAYS:
      return VK_COMPARE_OP_ALWAYS;
  }
  throw std::runtime_error("unknown comparison");
}

// Says only which face is dropped. Which winding counts as the front is set separately through
// frontFace in pipelineFor.
VkCullModeFlags cullMode(softgpu::CullMode mode) {
  switch (mode) {
    case softgpu::CullMode::NONE:
      return VK_CULL_MODE_NONE;
    case softgpu::CullMode::FRONT:
      return VK_CULL_MODE_FRONT_BIT;
    case softgpu::CullMode::BACK:
      return VK_CULL_MODE_BACK_BIT;
  }
  throw std::runtime_error("unknown cull mode");
}

// Applied to U, V and W in turn by createSampler, so one MIRROR_ONCE axis is enough to reject the
// whole sampler, even if the shader never uses that axis.
VkSamplerAddressMode addressMode(softgpu::TextureAddressMode mode) {
  using softgpu::TextureAddressMode;
  switch (mode) {
    case TextureAddressMode::WRAP:
      return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    case TextureAddressMode::MIRROR:
      return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    case TextureAddressMode::CLAMP:
      return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    case TextureAddressMode::BORDER:
      return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    case TextureAddressMode::MIRROR_ONCE:
      break;
  }
  throw std::runtime_error("no Vulkan address mode used for MIRROR_ONCE");
}

// Unlike the other translations this one doesn't throw: OPAQUE_WHITE leaves the switch and shares
// the final return with any unlisted value.
VkBorderColor borderColor(softgpu::StaticBorderColor color) {
  switch (color) {
    case softgpu::StaticBorderColor::TRANSPARENT_BLACK:
      return VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    case softgpu::StaticBorderColor::OPAQUE_BLACK:
      return VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
    case softgpu::StaticBorderColor::OPAQUE_WHITE:
      break;
  }
  return VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
}

// Descriptor set 0 as the text's registers map to it (see spirv_programs.h).
struct Binding {
  // The number after shifting, not the register. For a texture in register 2 it is
  // textureBindingShift + 2, and replay subtracts the same shift to find the captured texture
  // again.
  std::uint32_t binding;
  VkDescriptorType type;
};

// Lists one binding for each resource the draw captured. Constant buffers keep their register
// number, while textures and samplers are shifted, so that register 0 of all three kinds can exist
// side by side in a single descriptor set. The result shapes the set layout in pipelineFor and
// drives the descriptor writes in replay.
std::vector<Binding> bindingsOf(const CapturedDraw& draw) {
  std::vector<Binding> bindings;
  for (const auto& [reg, bytes] : draw.constantBuffers) {
    bindings.push_back({reg, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER});
  }
  for (const auto& [reg, texture] : draw.textures) {
    bindings.push_back({textureBindingShift + reg, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE});
  }
  for (const auto& [reg, sampler] : draw.samplers) {
    bindings.push_back({samplerBindingShift + reg, VK_DESCRIPTOR_TYPE_SAMPLER});
  }
  return bindings;
}

// Vulkan objects made for one replay and destroyed with it.
class Arena {
 public:
  // Keeps a reference, so the device has to outlive the arena; the cleanups still need its handle
  // at destruction.
  explicit Arena(VulkanDevice& device) : device_(device) {}
  // Runs the cleanups newest first, so an object goes before the things it was built on: a view
  // before its image, an image before its memory. The GPU must have finished with all of them by
  // then. It also runs when replay leaves by an exception, releasing whatever had been registered
  // so far.
  ~Arena() {
    const VkDevice device = device_.device();
    for (auto it = cleanups_.rbegin(); it != cleanups_.rend(); ++it) {
      (*it)(device);
    }
  }
  // A copy would run the same cleanups again and destroy each handle twice.
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // Register an object after those it depends on, because the destructor walks this list
  // backwards. The lambdas capture handles by value, since the local variables holding them are
  // gone by then.
  void later(std::function<void(VkDevice)> cleanup) { cleanups_.push_back(std::move(cleanup)); }

  // Makes a separate allocation for each resource, which is simple and lets callers bind at offset
  // 0. The memory type must be one the resource permits and must have the requested flags; passing
  // 0 asks for no particular property.
  VkDeviceMemory allocate(VkMemoryRequirements requirements, VkMemoryPropertyFlags flags) {
    auto info = vulkanStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
    info.allocationSize = requirements.size;
    info.memoryTypeIndex = device_.memoryType(requirements.memoryTypeBits, flags);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    check(vkAllocateMemory(device_.device(), &info, nullptr, &memory), "vkAllocateMemory");
    later([memory](VkDevice device) { vkFreeMemory(device, memory, nullptr); });
    return memory;
  }

  // A host-visible buffer holding a copy of the bytes (or size zeros when bytes is null).
  VkBuffer buffer(VkBufferUsageFlags usage, std::size_t size, const void* bytes,
                  void** mapped = nullptr) {
    auto info = vulkanStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    check(vkCreateBuffer(device_.device(), &info, nullptr, &buffer), "vkCreateBuffer");
    VkMemoryRequirements requirements;
    vkGetBufferMemoryRequirements(device_.device(), buffer, &requirements);
    // allocate registers the freeing of the memory before the destruction of the buffer is
    // registered below. In reverse order the buffer is therefore destroyed first and its memory
    // freed after it.
    const VkDeviceMemory memory = allocate(
        requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    later([buffer](VkDevice device) { vkDestroyBuffer(device, buffer, nullptr); });
    check(vkBindBufferMemory(device_.device(), buffer, memory, 0), "vkBindBufferMemory");
    void* data = nullptr;
    // The memory stays mapped until it is freed, so the pointer given out through mapped is good
    // for the arena's whole life. Being host-coherent, it needs no flush after the writes below
    // and no invalidate before a read.
    check(vkMapMemory(device_.device(), memory, 0, VK_WHOLE_SIZE, 0, &data), "vkMapMemory");
    if (bytes != nullptr) {
      std::memcpy(data, bytes, size);
    } else {
      std::memset(data, 0, size);
    }
    if (mapped != nullptr) {
      *mapped = data;
    }
    return buffer;
  }

  // Plain handles without ownership: the arena destroys both, so copying an Image is harmless but
  // it must not be used after the arena is gone.
  struct Image {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
  };

  // Makes a 2D image with one mip level, one layer and one sample, plus a view of all of it. The
  // contents start undefined, so usage has to include TRANSFER_DST for upload to fill it. The
  // aspect must suit the format: depth for the depth format, colour for the others.
  Image image(VkFormat format, std::uint32_t width, std::uint32_t height, VkImageUsageFlags usage,
              VkImageAspectFlags aspect) {
    auto info = vulkanStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    // Optimal tiling has an opaque texel layout that the host can't write directly, which is why
    // texels go through a staging buffer and a copy.
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    Image result;
    check(vkCreateImage(device_.device(), &info, nullptr, &result.image), "vkCreateImage");
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(device_.device(), result.image, &requirements);
    // No property flags are needed, as the host never maps this memory.
    const VkDeviceMemory memory = allocate(requirements, 0);
    const VkImage image = result.image;
    later([image](VkDevice device) { vkDestroyImage(device, image, nullptr); });
    check(vkBindImageMemory(device_.device(), result.image, memory, 0), "vkBindImageMemory");
    auto view = vulkanStruct<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    view.image = result.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    view.subresourceRange = {aspect, 0, 1, 0, 1};
    check(vkCreateImageView(device_.device(), &view, nullptr, &result.view), "vkCreateImageView");
    const VkImageView imageView = result.view;
    later([imageView](VkDevice device) { vkDestroyImageView(device, imageView, nullptr); });
    return result;
  }

 private:
  VulkanDevice& device_;
  std::vector<std::function<void(VkDevice)>> cleanups_;
};

// Records one barrier that changes the layout of the only mip level and layer. Work in sourceStage
// finishes and its sourceAccess writes become available before destinationStage starts its
// destinationAccess. The queue families are ignored because the image doesn't change owner.
void transition(VkCommandBuffer commands, VkImage image, VkImageAspectFlags aspect,
                VkImageLayout from, VkImageLayout to, VkAccessFlags sourceAccess,
                VkAccessFlags destinationAccess, VkPipelineStageFlags sourceStage,
                VkPipelineStageFlags destinationStage) {
  auto barrier = vulkanStruct<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
  barrier.srcAccessMask = sourceAccess;
  barrier.dstAccessMask = destinationAccess;
  barrier.oldLayout = from;
  barrier.newLayout = to;
  barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  barrier.image = image;
  barrier.subresourceRange = {aspect, 0, 1, 0, 1};
  vkCmdPipelineBarrier(commands, sourceStage, destinationStage, 0, 0, nullptr, 0, nullptr, 1,
                       &barrier);
}

// Copies the texels into the image and leaves it in `layout`.
void upload(VkCommandBuffer commands, Arena& arena, VkImage image, VkImageAspectFlags aspect,
            const CapturedTexture& texels, VkImageLayout layout, VkAccessFlags access,
            VkPipelineStageFlags stage) {
  // The staging buffer belongs to the arena rather than to this function, because the copy is only
  // recorded here and reads the buffer later, when the command buffer executes.
  const VkBuffer staging =
      arena.buffer(VK_BUFFER_USAGE_TRANSFER_SRC_BIT, texels.texels.size(), texels.texels.data());
  // Starting from UNDEFINED lets the driver discard the old contents. That is fine here since the
  // copy below overwrites the whole image. Nothing earlier has to be waited for, hence no source
  // access and the top of the pipe.
  transition(commands, image, aspect, VK_IMAGE_LAYOUT_UNDEFINED,
             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
             VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
  // The zeroed row length and image height mean tightly packed rows. A 4 by 2 texture with 8-byte
  // texels must therefore supply 4 * 2 * 8 = 64 bytes with no row padding.
  VkBufferImageCopy region{};
  region.imageSubresource = {aspect, 0, 0, 1};
  region.imageExtent = {texels.width, texels.height, 1};
  vkCmdCopyBufferToImage(commands, staging, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                         &region);
  // Makes the copied texels visible to the stage that uses them next. Callers pass the layout and
  // access of that use, and the layout must match what the render pass or descriptor declares.
  transition(commands, image, aspect, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, layout,
             VK_ACCESS_TRANSFER_WRITE_BIT, access, VK_PIPELINE_STAGE_TRANSFER_BIT, stage);
}

VkSampler createSampler(VulkanDevice& device, Arena& arena,
                        const softgpu::StaticSamplerDesc& desc) {
  using softgpu::Filter;
  auto info = vulkanStruct<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
  // Minification and magnification share one choice: linear unless the filter is one of the two
  // with point sampling for both. The mip choice is made separately below.
  // MIN_MAG_LINEAR_MIP_POINT, for example, gives linear filtering with nearest mip selection, and
  // any filter not named in these tests is linear in both.
  const bool linear =
      desc.filter != Filter::MIN_MAG_MIP_POINT && desc.filter != Filter::MIN_MAG_POINT_MIP_LINEAR;
  const bool linearMip =
      desc.filter != Filter::MIN_MAG_MIP_POINT && desc.filter != Filter::MIN_MAG_LINEAR_MIP_POINT;
  info.magFilter = linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  info.minFilter = info.magFilter;
  info.mipmapMode = linearMip ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.addressModeU = addressMode(desc.addressU);
  info.addressModeV = addressMode(desc.addressV);
  info.addressModeW = addressMode(desc.addressW);
  info.mipLodBias = desc.mipLODBias;
  // The textures have one mip level. Direct3D's anisotropic filter takes one bilinear tap
  // where a texel covers a pixel (the composite and the filter), and softgpu takes that tap
  // at any scale. lavapipe's anisotropic filter averages an elliptical footprint that blurs
  // even at that scale, so the replay asks for the bilinear tap itself.
  info.anisotropyEnable = VK_FALSE;
  info.maxAnisotropy = 1.0f;
  info.compareEnable = VK_FALSE;  // not a comparison filter: the comparison is unused
  info.minLod = desc.minLOD;
  // Caps the upper limit at VK_LOD_CLAMP_NONE, which is 1000. A huge "no limit" value such as
  // FLT_MAX becomes 1000, while a limit of 4 stays 4.
  info.maxLod = desc.maxLOD > VK_LOD_CLAMP_NONE ? VK_LOD_CLAMP_NONE : desc.maxLOD;
  info.borderColor = borderColor(desc.borderColor);
  VkSampler sampler = VK_NULL_HANDLE;
  check(vkCreateSampler(device.device(), &info, nullptr, &sampler), "vkCreateSampler");
  arena.later([sampler](VkDevice d) { vkDestroySampler(d, sampler, nullptr); });
  return sampler;
}

// The caller owns the module and destroys it once the pipeline is built. Vulkan wants codeSize in
// bytes, so 100 words of SPIR-V are passed as 400.
VkShaderModule createModule(VkDevice device, const std::vector<std::uint32_t>& code) {
  auto info = vulkanStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
  info.codeSize = code.size() * sizeof(std::uint32_t);
  info.pCode = code.data();
  VkShaderModule module = VK_NULL_HANDLE;
  check(vkCreateShaderModule(device, &info, nullptr, &module), "vkCreateShaderModule");
  return module;
}

// Describes a single subpass drawing to one colour and one depth attachment. pipelineFor builds
// pipelines against it and replay builds its framebuffer from it, so the attachment order, formats
// and layouts here bind both. The caller owns the result.
VkRenderPass createRenderPass(VkDevice device) {
  VkAttachmentDescription attachments[2]{};
  attachments[0].format = targetFormat;
  attachments[0].samples = VK_SAMPLE_COUNT_1_BIT;
  // Loading is essential: the pass draws over captured contents, which blending and the depth test
  // read. Clearing or discarding would lose what upload has just written.
  attachments[0].loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
  attachments[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
  attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
  attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
  // Has to equal the layout in which upload leaves the target. The final layout below is the one
  // the readback copy expects, so the end of the render pass performs that transition and no
  // separate barrier is recorded.
  attachments[0].initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
  attachments[0].finalLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
  // The depth attachment shares the load and store settings, then takes its own format and stays
  // in one layout throughout, as it isn't read back.
  attachments[1] = attachments[0];
  attachments[1].format = depthFormat;
  attachments[1].initialLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
  attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
  const VkAttachmentReference colour{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
  const VkAttachmentReference depth{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
  VkSubpassDescription subpass{};
  subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
  subpass.colorAttachmentCount = 1;
  subpass.pColorAttachments = &colour;
  subpass.pDepthStencilAttachment = &depth;
  // Makes the copy after the render pass wait for the colour writes and the final layout
  // transition. Without it the copy could read the target before drawing is done. The start of the
  // pass needs no counterpart, since upload's barriers already cover the attachment stages.
  VkSubpassDependency after{};
  after.srcSubpass = 0;
  after.dstSubpass = VK_SUBPASS_EXTERNAL;
  after.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
  after.dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
  after.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
  after.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
  auto info = vulkanStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
  info.attachmentCount = 2;
  info.pAttachments = attachments;
  info.subpassCount = 1;
  info.pSubpasses = &subpass;
  info.dependencyCount = 1;
  info.pDependencies = &after;
  VkRenderPass renderPass = VK_NULL_HANDLE;
  check(vkCreateRenderPass(device, &info, nullptr, &renderPass), "vkCreateRenderPass");
  return renderPass;
}

}  // namespace

// One cached pipeline with the layouts and binding list that replay needs to allocate, fill and
// bind its descriptor sets. It owns the three Vulkan handles.
struct RasterReplay::Pipeline {
  VkDevice device = VK_NULL_HANDLE;
  std::vector<Binding> bindings;
  VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
  VkPipelineLayout layout = VK_NULL_HANDLE;
  VkPipeline pipeline = VK_NULL_HANDLE;

  // Destroying a null handle is a no-op in Vulkan, so this also cleans up a Pipeline whose
  // construction stopped halfway. The device member has to be set before any handle is made.
  ~Pipeline() {
    vkDestroyPipeline(device, pipeline, nullptr);
    vkDestroyPipelineLayout(device, layout, nullptr);
    vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
  }
};

RasterReplay::RasterReplay(VulkanDevice& device, ProgramSource programs)
    : device_(device), programs_(std::move(programs)) {
  // Made once and kept, because the cached pipelines and the framebuffer of each replay all refer
  // to it.
  renderPass_ = createRenderPass(device_.device());
}

RasterReplay::~RasterReplay() {
  // Empties the cache before the render pass its pipelines were built with is destroyed. The
  // device must still be alive here.
  pipelines_.clear();
  vkDestroyRenderPass(device_.device(), renderPass_, nullptr);
}

// softgpu's pipeline description in Vulkan's terms. The viewport and scissor are set per draw.
const RasterReplay::Pipeline& RasterReplay::pipelineFor(const CapturedDraw& draw) {
  // The stride is part of the key because Vulkan bakes it into the pipeline, while softgpu carries
  // it with the draw. The same pipeline drawn with strides 32 and 48 gets two entries. If building
  // throws, the slot stays empty and the next call tries again.
  auto& slot = pipelines_[{draw.pipeline, draw.vertexStride}];
  if (slot) {
    return *slot;
  }
  const VkDevice device = device_.device();
  const softgpu::GraphicsPipelineStateDesc& desc = draw.pipeline->desc();
  auto pipeline = std::make_unique<Pipeline>();
  pipeline->device = device;
  // Taken from the first draw with this key. Later draws that hit the cache must use the same
  // registers, because replay looks up each of these bindings in the draw at hand.
  pipeline->bindings = bindingsOf(draw);

  std::vector<VkDescriptorSetLayoutBinding> layoutBindings;
  for (const Binding& binding : pipeline->bindings) {
    // Each binding is a single descriptor visible to both stages, so the list needn't record which
    // shader uses it.
    layoutBindings.push_back({binding.binding, binding.type, 1,
                              VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, nullptr});
  }
  auto setInfo = vulkanStruct<VkDescriptorSetLayoutCreateInfo>(
      VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO);
  setInfo.bindingCount = static_cast<std::uint32_t>(layoutBindings.size());
  setInfo.pBindings = layoutBindings.data();
  check(vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &pipeline->setLayout),
        "vkCreateDescriptorSetLayout");
  auto layoutInfo =
      vulkanStruct<VkPipelineLayoutCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO);
  layoutInfo.setLayoutCount = 1;
  layoutInfo.pSetLayouts = &pipeline->setLayout;
  check(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &pipeline->layout),
        "vkCreatePipelineLayout");

  const SpirvProgram& program = programs_(draw.pipeline->program().name);
  const VkShaderModule vertexModule = createModule(device, program.vertex);
  const VkShaderModule pixelModule = createModule(device, program.pixel);
  VkPipelineShaderStageCreateInfo stages[2]{};
  stages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
  stages[0].module = vertexModule;
  // The entry point names must match those inside the SPIR-V modules exactly, or pipeline creation
  // is invalid.
  stages[0].pName = "VSMain";
  stages[1] = stages[0];
  stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
  stages[1].module = pixelModule;
  stages[1].pName = "PSMain";

  // Input i of the program (in its declaration order) is the text's parameter at location i.
  const VkVertexInputBindingDescription vertexBinding{0, draw.vertexStride,
                                                      VK_VERTEX_INPUT_RATE_VERTEX};
  std::vector<VkVertexInputAttributeDescription> attributes;
  const auto& fetches = draw.pipeline->fetches();
  // The index becomes the shader location, so the order of fetches matters. Only vertex binding 0
  // is described and bound, so each fetch has to name input slot 0.
  for (std::uint32_t location = 0; location < fetches.size(); ++location) {
    attributes.push_back({location, fetches[location].inputSlot,
                          vulkanFormat(fetches[location].format), fetches[location].byteOffset});
  }
  auto vertexInput = vulkanStruct<VkPipelineVertexInputStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
  vertexInput.vertexBindingDescriptionCount = 1;
  vertexInput.pVertexBindingDescriptions = &vertexBinding;
  vertexInput.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
  vertexInput.pVertexAttributeDescriptions = attributes.data();
  auto assembly = vulkanStruct<VkPipelineInputAssemblyStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
  assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
  auto viewport = vulkanStruct<VkPipelineViewportStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
  // Only the counts are given. The pointers may stay null because both states are dynamic and are
  // set by replay before each draw.
  viewport.viewportCount = 1;
  viewport.scissorCount = 1;

  const softgpu::RasterizerDesc& raster = desc.rasterizerState;
  auto rasterization = vulkanStruct<VkPipelineRasterizationStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
  // The two APIs state this the opposite way round: enabling depth clamp in Vulkan turns off
  // clipping against the near and far planes. A pipeline with depthClipEnable false therefore
  // needs clamping on.
  rasterization.depthClampEnable = raster.depthClipEnable ? VK_FALSE : VK_TRUE;
  rasterization.polygonMode = VK_POLYGON_MODE_FILL;
  rasterization.cullMode = cullMode(raster.cullMode);
  // The viewport is flipped (see replay), so the winding seen on the target is Direct3D's.
  rasterization.frontFace =
      raster.frontCounterClockwise ? VK_FRONT_FACE_COUNTER_CLOCKWISE : VK_FRONT_FACE_CLOCKWISE;
  // Bias is switched on if either the constant or the slope term is nonzero. The clamp alone
  // doesn't enable it, as it would have nothing to limit.
  rasterization.depthBiasEnable = raster.depthBias != 0 || raster.slopeScaledDepthBias != 0.0f;
  rasterization.depthBiasConstantFactor = static_cast<float>(raster.depthBias);
  rasterization.depthBiasClamp = raster.depthBiasClamp;
  rasterization.depthBiasSlopeFactor = raster.slopeScaledDepthBias;
  rasterization.lineWidth = 1.0f;
  auto multisample = vulkanStruct<VkPipelineMultisampleStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
  multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
  multisample.alphaToCoverageEnable = desc.blendState.alphaToCoverageEnable;

  const softgpu::DepthStencilDesc& depth = desc.depthStencilState;
  auto depthStencil = vulkanStruct<VkPipelineDepthStencilStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
  depthStencil.depthTestEnable = depth.depthEnable;
  // Takes effect only while the depth test is enabled; Vulkan writes no depth when the test is
  // off.
  depthStencil.depthWriteEnable = depth.depthWriteMask == softgpu::DepthWriteMask::ALL;
  depthStencil.depthCompareOp = compareOp(depth.depthFunc);
  depthStencil.stencilTestEnable = depth.stencilEnable;
  if (depth.stencilEnable) {
    throw std::runtime_error("the replay has no stencil buffer");
  }

  // Only the first target's blend state is used, matching the render pass's single colour
  // attachment.
  const softgpu::RenderTargetBlendDesc& blend = desc.blendState.renderTarget[0];
  VkPipelineColorBlendAttachmentState attachment{};
  attachment.blendEnable = blend.blendEnable;
  // Factors and operations are translated even when blending is disabled, so they have to hold
  // listed values in that case as well.
  attachment.srcColorBlendFactor = blendFactor(blend.srcBlend);
  attachment.dstColorBlendFactor = blendFactor(blend.destBlend);
  attachment.colorBlendOp = blendOp(blend.blendOp);
  attachment.srcAlphaBlendFactor = blendFactor(blend.srcBlendAlpha);
  attachment.dstAlphaBlendFactor = blendFactor(blend.destBlendAlpha);
  attachment.alphaBlendOp = blendOp(blend.blendOpAlpha);
  // Passed through unchanged, so the mask must use Vulkan's bits: red 1, green 2, blue 4, alpha 8.
  // A mask of 7 writes colour and leaves alpha alone.
  attachment.colorWriteMask = blend.renderTargetWriteMask;
  if (blend.logicOpEnable) {
    throw std::runtime_error("the replay has no logic operations");
  }
  auto colourBlend = vulkanStruct<VkPipelineColorBlendStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
  colourBlend.attachmentCount = 1;
  colourBlend.pAttachments = &attachment;
  const VkDynamicState dynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
  auto dynamic = vulkanStruct<VkPipelineDynamicStateCreateInfo>(
      VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
  dynamic.dynamicStateCount = 2;
  dynamic.pDynamicStates = dynamicStates;

  auto info =
      vulkanStruct<VkGraphicsPipelineCreateInfo>(VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO);
  info.stageCount = 2;
  info.pStages = stages;
  info.pVertexInputState = &vertexInput;
  info.pInputAssemblyState = &assembly;
  info.pViewportState = &viewport;
  info.pRasterizationState = &rasterization;
  info.pMultisampleState = &multisample;
  info.pDepthStencilState = &depthStencil;
  info.pColorBlendState = &colourBlend;
  info.pDynamicState = &dynamic;
  info.layout = pipeline->layout;
  info.renderPass = renderPass_;
  const VkResult result =
      vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline->pipeline);
  // The pipeline no longer needs the modules once creation returns. The result is checked only
  // after both are destroyed, so a failed creation releases them too.
  vkDestroyShaderModule(device, vertexModule, nullptr);
  vkDestroyShaderModule(device, pixelModule, nullptr);
  check(result, "vkCreateGraphicsPipelines");
  slot = std::move(pipeline);
  return *slot;
}

// Draws the pass onto its captured starting contents and returns the finished colour target in the
// same size and format. The depth result is not returned. Cached pipelines survive the call;
// everything else made here dies with the arena.
CapturedTexture RasterReplay::replay(const CapturedPass& pass) {
  const VkDevice device = device_.device();
  Arena arena(device_);
  const std::uint32_t width = pass.colourBefore.width;
  const std::uint32_t height = pass.colourBefore.height;
  if (pass.colourBefore.format != softgpu::Format::R16G16B16A16_FLOAT) {
    throw std::runtime_error("the replay draws into 16-bit float targets only");
  }
  // A copy, because the pass is const and a missing depth buffer is filled in below. A depth
  // capture that is present must have the target's width and height, since it is uploaded into an
  // image of that size.
  CapturedTexture depthBefore = pass.depthBefore;
  if (depthBefore.texels.empty()) {  // no depth target: a depth of 1 passes LESS_EQUAL
    depthBefore = {width, height, softgpu::Format::D32_FLOAT,
                   std::vector<std::byte>(std::size_t{width} * height * sizeof(float))};
    const float one = 1.0f;
    // Steps through the byte vector one float at a time. A 2 by 2 target has 16 bytes, so i takes
    // 0, 4, 8 and 12. memcpy writes the float's bytes without treating std::byte storage as an
    // array of floats.
    for (std::size_t i = 0; i < depthBefore.texels.size(); i += sizeof one) {
      std::memcpy(depthBefore.texels.data() + i, &one, sizeof one);
    }
  }

  // TRANSFER_DST is for the upload of the starting colour and TRANSFER_SRC for the readback copy
  // at the end.
  const Arena::Image target =
      arena.image(targetFormat, width, height,
                  VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                      VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                  VK_IMAGE_ASPECT_COLOR_BIT);
  const Arena::Image depth =
      arena.image(depthFormat, width, height,
                  VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                  VK_IMAGE_ASPECT_DEPTH_BIT);
  // The order follows the render pass: index 0 is colour, index 1 is depth.
  const VkImageView attachments[] = {target.view, depth.view};
  auto framebufferInfo =
      vulkanStruct<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
  framebufferInfo.renderPass = renderPass_;
  framebufferInfo.attachmentCount = 2;
  framebufferInfo.pAttachments = attachments;
  framebufferInfo.width = width;
  framebufferInfo.height = height;
  framebufferInfo.layers = 1;
  VkFramebuffer framebuffer = VK_NULL_HANDLE;
  check(vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffer),
        "vkCreateFramebuffer");
  arena.later([framebuffer](VkDevice d) { vkDestroyFramebuffer(d, framebuffer, nullptr); });

  const std::uint32_t drawCount = static_cast<std::uint32_t>(pass.draws.size());
  // Allows an average of eight descriptors of each type per draw. Three draws give a pool of 24 of
  // each type and three sets. The pool is shared, so raise the factor if captures come to bind
  // more than that.
  const VkDescriptorPoolSize poolSizes[] = {
      {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 8 * drawCount},
      {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 8 * drawCount},
      {VK_DESCRIPTOR_TYPE_SAMPLER, 8 * drawCount},
  };
  auto poolInfo =
      vulkanStruct<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
  poolInfo.maxSets = drawCount;
  poolInfo.poolSizeCount = 3;
  poolInfo.pPoolSizes = poolSizes;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  check(vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool), "vkCreateDescriptorPool");
  arena.later([pool](VkDevice d) { vkDestroyDescriptorPool(d, pool, nullptr); });

  // The captured size also sizes the readback and the result, so the texels must be tightly
  // packed: width * height * 8 bytes for this format.
  const std::size_t targetBytes = pass.colourBefore.texels.size();
  void* readback = nullptr;
  const VkBuffer readbackBuffer =
      arena.buffer(VK_BUFFER_USAGE_TRANSFER_DST_BIT, targetBytes, nullptr, &readback);

  // Copies and layout changes of this kind can't be recorded inside the render pass, so the lambda
  // does all uploads first, then the draws, then the readback copy. Host writes to the buffers
  // need no barrier, because submitting makes earlier host writes visible to the device.
  device_.submit([&](VkCommandBuffer commands) {
    upload(commands, arena, target.image, VK_IMAGE_ASPECT_COLOR_BIT, pass.colourBefore,
           VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
           VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
           VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    // Depth may be read and written both before and after the fragment shader, so the barrier has
    // to cover the early and the late test stages.
    upload(
        commands, arena, depth.image, VK_IMAGE_ASPECT_DEPTH_BIT, depthBefore,
        VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
        VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
        VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT);

    // Everything each draw reads, made and written before the render pass begins.
    struct Prepared {
      // Points at the heap object held by the cache, so it stays valid when later draws add more
      // pipelines.
      const Pipeline* pipeline;
      VkDescriptorSet set;
      VkBuffer vertices;
      VkBuffer indices;
    };
    std::vector<Prepared> prepared;
    for (const CapturedDraw& draw : pass.draws) {
      const Pipeline& pipeline = pipelineFor(draw);
      auto allocate =
          vulkanStruct<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
      allocate.descriptorPool = pool;
      allocate.descriptorSetCount = 1;
      allocate.pSetLayouts = &pipeline.setLayout;
      VkDescriptorSet set = VK_NULL_HANDLE;
      check(vkAllocateDescriptorSets(device, &allocate, &set), "vkAllocateDescriptorSets");
      std::deque<VkDescriptorBufferInfo> buffers;  // stable addresses for the writes
      std::deque<VkDescriptorImageInfo> images;
      // The writes point into the two deques, and vkUpdateDescriptorSets reads them before this
      // iteration ends, so none of the three has to live longer.
      std::vector<VkWriteDescriptorSet> writes;
      for (const Binding& binding : pipeline.bindings) {
        auto write = vulkanStruct<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET);
        write.dstSet = set;
        write.dstBinding = binding.binding;
        write.descriptorCount = 1;
        write.descriptorType = binding.type;
        if (binding.type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER) {
          // Constant buffers aren't shifted, so the binding number is the register itself. The
          // texture and sampler branches below subtract their shift first.
          const std::vector<std::byte>& bytes = draw.constantBuffers.at(binding.binding);
          buffers.push_back(
              {arena.buffer(VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, bytes.size(), bytes.data()), 0,
               VK_WHOLE_SIZE});
          write.pBufferInfo = &buffers.back();
        } else if (binding.type == VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE) {
          const CapturedTexture& texels = draw.textures.at(binding.binding - textureBindingShift);
          const Arena::Image texture =
              arena.image(vulkanFormat(texels.format), texels.width, texels.height,
                          VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                          VK_IMAGE_ASPECT_COLOR_BIT);
          upload(commands, arena, texture.image, VK_IMAGE_ASPECT_COLOR_BIT, texels,
                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
                 VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
          // The layout must be the one the upload has just left the texture in. The sampler stays
          // null because it has a binding of its own.
          images.push_back(
              {VK_NULL_HANDLE, texture.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
          write.pImageInfo = &images.back();
        } else {
          const softgpu::StaticSamplerDesc& sampler =
              draw.samplers.at(binding.binding - samplerBindingShift);
          images.push_back(
              {createSampler(device_, arena, sampler), VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED});
          write.pImageInfo = &images.back();
        }
        writes.push_back(write);
      }
      // Has to happen before the set is bound below: changing a set after binding it would
      // invalidate the command buffer being recorded.
      vkUpdateDescriptorSets(device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0,
                             nullptr);
      prepared.push_back(
          {&pipeline, set,
           arena.buffer(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, draw.vertices.size(),
                        draw.vertices.data()),
           arena.buffer(VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
                        draw.indices.size() * sizeof(std::uint32_t), draw.indices.data())});
    }

    auto begin = vulkanStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    begin.renderPass = renderPass_;
    begin.framebuffer = framebuffer;
    // Covers the whole target, so the load and store operations apply to every texel and areas no
    // draw touches keep their starting colour.
    begin.renderArea = {{0, 0}, {width, height}};
    vkCmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
    // Draws are recorded in captured order, which blending and the depth test depend on. prepared
    // was filled in the same order, so index i belongs to the same draw in both lists.
    for (std::size_t i = 0; i < pass.draws.size(); ++i) {
      const CapturedDraw& draw = pass.draws[i];
      const Prepared& p = prepared[i];
      vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, p.pipeline->pipeline);
      // Direct3D's viewport puts clip y = +1 on the top row; a negative height does the same.
      const softgpu::Viewport& v = draw.viewport;
      // The origin moves to the bottom edge and the height is negated. With topLeftY 0 and height
      // 100 this gives y = 100 and height -100, so clip y = +1 lands at 100 - 50 - 50 = 0, the top
      // row, and clip y = -1 lands at 100.
      const VkViewport viewport{v.topLeftX, v.topLeftY + v.height, v.width, -v.height, v.minDepth,
                                v.maxDepth};
      vkCmdSetViewport(commands, 0, 1, &viewport);
      const softgpu::Rect& s = draw.scissor;
      // Turns edges into an offset and a size: left 10 and right 74 give a width of 64. The edges
      // must be in order, since a negative difference would wrap to a huge unsigned extent.
      const VkRect2D scissor{{s.left, s.top},
                             {static_cast<std::uint32_t>(s.right - s.left),
                              static_cast<std::uint32_t>(s.bottom - s.top)}};
      vkCmdSetScissor(commands, 0, 1, &scissor);
      vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, p.pipeline->layout, 0, 1,
                              &p.set, 0, nullptr);
      const VkDeviceSize offset = 0;
      vkCmdBindVertexBuffers(commands, 0, 1, &p.vertices, &offset);
      vkCmdBindIndexBuffer(commands, p.indices, 0, VK_INDEX_TYPE_UINT32);
      vkCmdDrawIndexed(commands, static_cast<std::uint32_t>(draw.indices.size()), 1, 0, 0, 0);
    }
    vkCmdEndRenderPass(commands);

    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {width, height, 1};
    // The render pass has already moved the target to this layout. Zero row length in the region
    // again means packed rows, matching the readback size.
    vkCmdCopyImageToBuffer(commands, target.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           readbackBuffer, 1, &region);
    // Coherent memory removes the need to invalidate, but the copy's writes still have to be made
    // available to the host. Without this barrier, waiting for the submission wouldn't guarantee
    // that the host sees them.
    auto toHost = vulkanStruct<VkBufferMemoryBarrier>(VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER);
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = readbackBuffer;
    toHost.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0,
                         nullptr, 1, &toHost, 0, nullptr);
  });

  CapturedTexture result{width, height, pass.colourBefore.format,
                         std::vector<std::byte>(targetBytes)};
  // Depends on submit returning only after the device has finished, and on the arena still being
  // alive, because readback points into its mapped memory. The bytes are copied out so that the
  // result outlives both.
  std::memcpy(result.texels.data(), readback, targetBytes);
  return result;
}

}  // namespace vulkan_test
