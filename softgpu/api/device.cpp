/*
 * Creates the objects of the software device and hands out its adapter, factory and swap chain.
 * Each creation call checks its description first and assigns the shared pointer it was given only
 * on success, so after a failed call the caller's pointer is unchanged. View calls return nothing:
 * they find a descriptor through the handle, report a bad argument as a validation error, and
 * otherwise overwrite that descriptor. Resources come before their views, and an allocator before
 * its command list. Command lists receive the device's shared settings object, while a swap chain
 * gets its back buffers through the same path as an ordinary texture.
 */
#include "softgpu/api/device.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <new>
#include <string_view>

#include "softgpu/validation/validation.h"

namespace softgpu {
namespace {

// The largest single resource the device agrees to make.
constexpr std::uint64_t maxResourceBytes = std::uint64_t{4} << 30;

bool textureFormatSupported(Format format) {
  return format == Format::R16G16B16A16_FLOAT || format == Format::B8G8R8A8_UNORM ||
         format == Format::D32_FLOAT || format == Format::R32G32B32A32_FLOAT;
}

bool vertexFormatSupported(Format format) {
  return format == Format::R32G32B32A32_FLOAT || format == Format::R32G32B32_FLOAT ||
         format == Format::R32G32_FLOAT;
}

// The byte size of a resource, or 0 when the description cannot be made.
std::uint64_t resourceSize(const ResourceDesc& desc, std::string& problem) {
  // Failure is signalled through problem and not through the returned 0, so a new check here must
  // set the message as well.
  if (desc.sampleDesc.count != 1) {
    problem = "only one sample per pixel is supported";
    return 0;
  }
  if (desc.dimension == ResourceDimension::BUFFER) {
    // An empty buffer falls through to the return below, which yields 0 with the message set.
    // Buffers have no upper limit here; the caller compares the size with maxResourceBytes.
    if (desc.width == 0) {
      problem = "a buffer needs a size above 0";
    }
    return desc.width;
  }
  if (desc.dimension != ResourceDimension::TEXTURE2D || desc.depthOrArraySize != 1) {
    problem = "only buffers and single 2D textures are supported";
    return 0;
  }
  if (!textureFormatSupported(desc.format)) {
    problem = "texture format " + std::string(formatName(desc.format)) + " is not supported";
    return 0;
  }
  if (desc.width == 0 || desc.height == 0 || desc.width > 16384 || desc.height > 16384) {
    problem = "texture size " + std::to_string(desc.width) + " x " + std::to_string(desc.height) +
              " is outside 1 to 16384";
    return 0;
  }
  // The comparison demands both or neither: D32_FLOAT without the flag fails, and so does a colour
  // format with it. createDepthStencilView can therefore test the flag alone and still get a depth
  // format from any texture made here.
  if ((desc.format == Format::D32_FLOAT) !=
      hasFlag(desc.flags, ResourceFlags::ALLOW_DEPTH_STENCIL)) {
    problem = "D32_FLOAT and ALLOW_DEPTH_STENCIL go together";
    return 0;
  }
  return desc.width * desc.height * bytesPerElement(desc.format);
}

// Splits the wanted semantic into a name and a trailing number, then compares the name without
// regard to case. "TEXCOORD1" gives "TEXCOORD" and 1, while "POSITION" gives "POSITION" and 0. An
// element whose own name is "TEXCOORD1" never matches, because the wanted name has lost its digits
// by then.
bool semanticMatches(std::string_view elementName, std::uint32_t elementIndex,
                     std::string_view wanted) {
  // "TEXCOORD1" is element TEXCOORD with index 1.
  std::size_t digits = wanted.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(wanted[digits - 1])) != 0) {
    --digits;
  }
  // strtoul needs a terminated string, which a string_view does not promise, hence the temporary
  // std::string.
  const std::uint32_t wantedIndex =
      digits < wanted.size() ? static_cast<std::uint32_t>(std::strtoul(
                                   std::string(wanted.substr(digits)).c_str(), nullptr, 10))
                             : 0;
  const std::string_view name = wanted.substr(0, digits);
  // The lengths must be equal before std::equal runs, since it reads as many characters from
  // elementName as name has.
  if (name.size() != elementName.size() || wantedIndex != elementIndex) {
    return false;
  }
  // The casts to unsigned char are needed because toupper is undefined for negative values other
  // than EOF, and char may be signed.
  return std::equal(name.begin(), name.end(), elementName.begin(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) ==
           std::toupper(static_cast<unsigned char>(b));
  });
}

// The descriptor a view is written to; null after a report when the handle names no
// descriptor of a heap of the expected type.
Descriptor* viewSlot(CpuDescriptorHandle destination, DescriptorHeapType expected, const char* call,
                     const Resource* resource) {
  // A non-null slot implies a non-null heap, so the type test on the next line dereferences the
  // heap only when there is one.
  Descriptor* slot = destination.heap ? destination.heap->descriptor(destination.index) : nullptr;
  if (slot == nullptr || destination.heap->desc().type != expected) {
    reportValidationError(call, resource ? resource->name() : "null resource",
                          "the handle names no descriptor of a heap of the view's type");
    return nullptr;
  }
  return slot;
}

// Lets each pipeline check report its reason and leave with one return statement.
HResult pipelineFailure(const std::string& problem) {
  reportValidationError("CreateGraphicsPipelineState", "pipeline", problem);
  return E_INVALIDARG;
}

}  // namespace

HResult Device::createCommandQueue(const CommandQueueDesc& desc,
                                   std::shared_ptr<CommandQueue>& queue) {
  // Only the type is examined; priority, flags and node mask have no effect on the queue.
  if (desc.type != CommandListType::DIRECT) {
    return E_INVALIDARG;
  }
  queue = std::make_shared<CommandQueue>();
  return S_OK;
}

HResult Device::createDescriptorHeap(const DescriptorHeapDesc& desc,
                                     std::shared_ptr<DescriptorHeap>& heap) {
  // The heap allocates all its descriptors in its constructor, so this range also bounds that
  // allocation. Each descriptor starts as EmptyDescriptor, the first alternative of the variant.
  if (desc.numDescriptors == 0 || desc.numDescriptors > 1000000) {
    return E_INVALIDARG;
  }
  heap = std::make_shared<DescriptorHeap>(desc);
  return S_OK;
}

HResult Device::createCommittedResource(const HeapProperties& heap, HeapFlags /*heapFlags*/,
                                        const ResourceDesc& desc, ResourceStates initialState,
                                        const ClearValue* /*optimizedClearValue*/,
                                        std::shared_ptr<Resource>& resource) {
  std::string problem;
  const std::uint64_t size = resourceSize(desc, problem);
  // The message decides, not the size, because 0 bytes is also what a rejected description
  // returns.
  if (!problem.empty()) {
    reportValidationError("CreateCommittedResource", "resource", problem);
    return E_INVALIDARG;
  }
  // The limit is inclusive: exactly 4 GiB is accepted and one byte more is refused. This refusal
  // returns a code without a validation report, unlike a bad description.
  if (size > maxResourceBytes) {
    return E_OUTOFMEMORY;
  }
  // The trailing parentheses zero the memory, so a new resource reads as zeros. The nothrow form
  // turns a failed allocation into a null pointer, and so into E_OUTOFMEMORY instead of an
  // exception.
  std::unique_ptr<std::byte[]> memory(new (std::nothrow) std::byte[size]());
  if (!memory) {
    return E_OUTOFMEMORY;
  }
  resource = std::make_shared<Resource>(heap, desc, initialState, std::move(memory),
                                        static_cast<std::size_t>(size));
  return S_OK;
}

HResult Device::createCommandAllocator(CommandListType type,
                                       std::shared_ptr<CommandAllocator>& allocator) {
  allocator = std::make_shared<CommandAllocator>(type);
  return S_OK;
}

HResult Device::createCommandList(std::uint32_t /*nodeMask*/, CommandListType type,
                                  CommandAllocator& allocator, PipelineState* initialState,
                                  std::shared_ptr<CommandList>& list) {
  // The allocator has to pass its idle check before a list is built on it; the call name is handed
  // over to identify this operation.
  if (!allocator.checkIdle("CreateCommandList")) {
    return E_INVALIDARG;
  }
  // Passes the shared settings pointer, not a snapshot. setSettings assigns through that same
  // pointer, which is how a later change reaches lists that already exist.
  list = std::make_shared<CommandList>(type, allocator, initialState, settings_);
  return S_OK;
}

HResult Device::createFence(std::uint64_t initialValue, FenceFlags /*flags*/,
                            std::shared_ptr<Fence>& fence) {
  fence = std::make_shared<Fence>(initialValue);
  return S_OK;
}

HResult Device::createRootSignature(const RootSignatureDesc& desc,
                                    std::shared_ptr<RootSignature>& rootSignature) {
  if (desc.parameters.size() > maxRootParameters) {
    return E_INVALIDARG;
  }
  rootSignature = std::make_shared<RootSignature>(desc);
  return S_OK;
}

// Checks run from cheap to detailed, and later ones rely on earlier ones: the programs are
// dereferenced only after both are known to exist, and the root signature is searched only after
// it is known to be set.
HResult Device::createGraphicsPipelineState(const GraphicsPipelineStateDesc& desc,
                                            std::shared_ptr<PipelineState>& pipelineState) {
  if (!desc.rootSignature) {
    return pipelineFailure("no root signature");
  }
  if (!desc.VS || !desc.PS || desc.VS->stage != ShaderStage::VERTEX ||
      desc.PS->stage != ShaderStage::PIXEL) {
    return pipelineFailure("needs a vertex and a pixel program");
  }
  if (desc.GS || desc.DS || desc.HS) {
    return pipelineFailure("softgpu has no geometry, domain or hull stage");
  }
  // Compares identity, not content: both stages must refer to the same RasterProgram object,
  // because everything below reads registers, inputs and varyings from the vertex side's program
  // alone.
  if (desc.VS->program != desc.PS->program) {
    return pipelineFailure("the vertex and pixel programs come from different native programs");
  }
  const RasterProgram& program = *desc.VS->program;
  // One undeclared register is enough to refuse the pipeline, so the mismatch shows up at creation
  // and not at a draw.
  for (const ShaderRegister& shaderRegister : program.registers) {
    if (desc.rootSignature->find(shaderRegister).kind == RootBinding::Kind::NONE) {
      return pipelineFailure("the root signature does not declare " + registerName(shaderRegister) +
                             " that '" + program.name + "' reads");
    }
  }
  std::vector<VertexAttributeFetch> fetches;
  // Fetches are appended in the order of inputSemantics, so fetches[i] belongs to
  // inputSemantics[i] whatever the order of the input layout. Layout elements that no semantic
  // asks for are ignored.
  for (const std::string& semantic : program.inputSemantics) {
    const InputElementDesc* found = nullptr;
    // The loop does not stop at a match, so if two elements match the same semantic the last one
    // is used.
    for (std::uint32_t i = 0; i < desc.inputLayout.numElements; ++i) {
      const InputElementDesc& element = desc.inputLayout.inputElementDescs[i];
      if (semanticMatches(element.semanticName, element.semanticIndex, semantic)) {
        found = &element;
      }
    }
    // An element must exist, have one of the float formats vertexFormatSupported accepts, and read
    // from slot 0. The three cases share one message.
    if (found == nullptr || !vertexFormatSupported(found->format) || found->inputSlot != 0) {
      return pipelineFailure("the input layout gives no usable slot-0 element for '" + semantic +
                             "' of '" + program.name + "'");
    }
    fetches.push_back({found->inputSlot, found->alignedByteOffset, found->format});
  }
  // Exactly maxVertexInputs inputs and maxVaryings varyings still pass.
  if (fetches.size() > static_cast<std::size_t>(maxVertexInputs) ||
      program.varyingCount > maxVaryings) {
    return pipelineFailure("'" + program.name + "' has too many inputs or varyings");
  }
  pipelineState = std::make_shared<PipelineState>(desc, program, std::move(fetches));
  pipelineState->setName(program.name);
  return S_OK;
}

// Writes a render target view after checking the slot and then the resource; on either failure the
// descriptor keeps its earlier content. The view stores a plain pointer and the heap does not own
// the resource, so the resource must outlive every use of the view.
void Device::createRenderTargetView(Resource* resource, const RenderTargetViewDesc* desc,
                                    CpuDescriptorHandle destination) {
  Descriptor* slot =
      viewSlot(destination, DescriptorHeapType::RTV, "CreateRenderTargetView", resource);
  if (slot == nullptr) {
    return;
  }
  if (resource == nullptr || !hasFlag(resource->desc().flags, ResourceFlags::ALLOW_RENDER_TARGET)) {
    reportValidationError("CreateRenderTargetView", resource ? resource->name() : "null resource",
                          "needs a resource with ALLOW_RENDER_TARGET");
    return;
  }
  // Without a description the view takes the resource's format with mip 0 and plane 0. A given
  // description is copied unchanged, even if its format is UNKNOWN.
  RenderTargetViewDesc view = desc ? *desc : RenderTargetViewDesc{resource->desc().format};
  *slot = RenderTargetView{resource, view};
}

void Device::createDepthStencilView(Resource* resource, const DepthStencilViewDesc* desc,
                                    CpuDescriptorHandle destination) {
  Descriptor* slot =
      viewSlot(destination, DescriptorHeapType::DSV, "CreateDepthStencilView", resource);
  if (slot == nullptr) {
    return;
  }
  if (resource == nullptr || !hasFlag(resource->desc().flags, ResourceFlags::ALLOW_DEPTH_STENCIL)) {
    reportValidationError("CreateDepthStencilView", resource ? resource->name() : "null resource",
                          "needs a resource with ALLOW_DEPTH_STENCIL");
    return;
  }
  // Same defaulting as for render targets: the resource's own format and mip 0.
  DepthStencilViewDesc view = desc ? *desc : DepthStencilViewDesc{resource->desc().format};
  *slot = DepthStencilView{resource, view};
}

// Unlike the render target, depth and unordered-access calls, this one accepts a null resource and
// stores a view that holds a null pointer, so readers of the descriptor must allow for that.
void Device::createShaderResourceView(Resource* resource, const ShaderResourceViewDesc* desc,
                                      CpuDescriptorHandle destination) {
  Descriptor* slot = destination.heap ? destination.heap->descriptor(destination.index) : nullptr;
  if (slot == nullptr) {
    reportValidationError("CreateShaderResourceView", resource ? resource->name() : "null resource",
                          "the handle names no descriptor of a heap");
    return;
  }
  ShaderResourceViewDesc view = desc ? *desc : ShaderResourceViewDesc{};
  // The default description supplies the component mapping and one mip level, so only the format
  // has to come from the resource. With neither a description nor a resource it stays UNKNOWN.
  if (desc == nullptr && resource != nullptr) {
    view.format = resource->desc().format;
  }
  *slot = ShaderResourceView{resource, view};
}

void Device::createConstantBufferView(const ConstantBufferViewDesc* desc,
                                      CpuDescriptorHandle destination) {
  Descriptor* slot =
      viewSlot(destination, DescriptorHeapType::CBV_SRV_UAV, "CreateConstantBufferView", nullptr);
  if (slot == nullptr) {
    return;
  }
  // A constant buffer view names its memory by address and size, with no resource to derive them
  // from, so a missing description cannot be defaulted.
  if (desc == nullptr) {
    reportValidationError("CreateConstantBufferView", "descriptor", "needs a description");
    return;
  }
  *slot = ConstantBufferView{*desc};
}

void Device::createUnorderedAccessView(Resource* resource, Resource* /*counterResource*/,
                                       const UnorderedAccessViewDesc* desc,
                                       CpuDescriptorHandle destination) {
  Descriptor* slot =
      viewSlot(destination, DescriptorHeapType::CBV_SRV_UAV, "CreateUnorderedAccessView", resource);
  if (slot == nullptr) {
    return;
  }
  if (resource == nullptr ||
      !hasFlag(resource->desc().flags, ResourceFlags::ALLOW_UNORDERED_ACCESS)) {
    reportValidationError("CreateUnorderedAccessView",
                          resource ? resource->name() : "null resource",
                          "needs a resource with ALLOW_UNORDERED_ACCESS");
    return;
  }
  UnorderedAccessViewDesc view = desc ? *desc : UnorderedAccessViewDesc{};
  // Covers both a missing description and one that leaves the format UNKNOWN. The resource is
  // known to be non-null by now.
  if (view.format == Format::UNKNOWN) {
    view.format = resource->desc().format;
  }
  *slot = UnorderedAccessView{resource, view};
}

// Resets every option before filling in the tier. reportedRaytracingTier can throw SettingError,
// in which case options already holds the defaults.
HResult Device::checkFeatureSupport(FeatureDataOptions5& options) const {
  options = FeatureDataOptions5{};
  options.raytracingTier = reportedRaytracingTier();
  return S_OK;
}

HResult Factory::enumAdapters1(std::uint32_t index, std::shared_ptr<Adapter>& adapter) const {
  // There is one adapter, at index 0, so a caller counting upwards stops at index 1. Each
  // successful call makes a new Adapter object.
  if (index > 0) {
    return DXGI_ERROR_NOT_FOUND;
  }
  adapter = std::make_shared<Adapter>(
      AdapterDesc1{"softgpu software device", 0, 0, 0, AdapterFlags::SOFTWARE});
  return S_OK;
}

HResult Factory::checkPresentAllowTearing(bool& allowTearing) const {
  allowTearing = false;
  return S_OK;
}

HResult Factory::createSwapChainForSurface(CommandQueue& /*queue*/,
                                           std::shared_ptr<Surface> surface,
                                           const SwapChainDesc1& desc,
                                           std::shared_ptr<SwapChain>& swapChain) const {
  // Accepts 2 to 16 buffers in one of two colour formats. The size is not tested here: a width of
  // 0 is caught by createCommittedResource, whose error is returned below.
  if (!surface || desc.bufferCount < 2 || desc.bufferCount > 16 ||
      (desc.format != Format::R16G16B16A16_FLOAT && desc.format != Format::B8G8R8A8_UNORM)) {
    return E_INVALIDARG;
  }
  std::vector<std::shared_ptr<Resource>> buffers;
  // A temporary device is enough, since createCommittedResource uses none of the device's state
  // and the buffers keep no link to it.
  Device device;
  for (std::uint32_t i = 0; i < desc.bufferCount; ++i) {
    std::shared_ptr<Resource> buffer;
    const HResult result =
        device.createCommittedResource(HeapProperties{}, HeapFlags::NONE,
                                       ResourceDesc::texture2D(desc.format, desc.width, desc.height,
                                                               ResourceFlags::ALLOW_RENDER_TARGET),
                                       ResourceStates::PRESENT, nullptr, buffer);
    // Returning here releases the buffers already made, and swapChain has not been touched.
    if (!succeeded(result)) {
      return result;
    }
    buffer->setName("back buffer " + std::to_string(i));
    buffers.push_back(std::move(buffer));
  }
  swapChain = std::make_shared<SwapChain>(desc, std::move(buffers), std::move(surface));
  return S_OK;
}

HResult createFactory(std::shared_ptr<Factory>& factory) {
  factory = std::make_shared<Factory>();
  return S_OK;
}

HResult createDevice(const Adapter* /*adapter*/, FeatureLevel minimumFeatureLevel,
                     std::shared_ptr<Device>* device) {
  // The enumerators grow with the level, so a numeric comparison works: 0xc100 passes and anything
  // above it is refused. The adapter plays no part in the answer.
  if (static_cast<std::uint32_t>(minimumFeatureLevel) >
      static_cast<std::uint32_t>(FeatureLevel::LEVEL_12_1)) {
    return E_INVALIDARG;
  }
  if (device != nullptr) {
    *device = std::make_shared<Device>();
  }
  return S_OK;
}

}  // namespace softgpu
