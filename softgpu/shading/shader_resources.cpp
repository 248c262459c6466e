/*
 * Resolves the registers a program declares to constant bytes, textures and static samplers, then
 * serves the program's reads from those results. bind() must run first: it fills entries_ and the
 * direct arrays, which point into entries_, the caller's root arguments and resource memory, so
 * all of these must stay in place while programs read. The inline readers in the header try the
 * direct arrays; the lookUp functions and constantBytes() here handle what those could not answer.
 * The readers are const and change no member but the atomic reported_, which holds them to one
 * message per bind.
 */
#include "softgpu/shading/shader_resources.h"

#include <algorithm>
#include <cstdio>
#include <variant>

#include "softgpu/memory/address_space.h"
#include "softgpu/api/resource.h"
#include "softgpu/validation/validation.h"

namespace softgpu {
namespace {

std::string hexAddress(GpuVirtualAddress address) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(address));
  return text;
}

}  // namespace

bool ShaderResources::bind(const RootSignature& rootSignature, const RootArguments& arguments,
                           const std::vector<ShaderRegister>& registers, std::string callName) {
  // Everything from an earlier bind is dropped first, so one object can serve draw after draw.
  // Clearing reported_ gives the new draw its own message. No program may be reading through the
  // object meanwhile.
  callName_ = std::move(callName);
  entries_.clear();
  directConstants_ = {};
  directTextures_ = {};
  directSamplers_ = {};
  reported_ = false;
  bool usable = true;
  for (const ShaderRegister& shaderRegister : registers) {
    Entry entry;
    entry.shaderRegister = shaderRegister;
    entry.binding = rootSignature.find(shaderRegister);
    if (entry.binding.kind == RootBinding::Kind::NONE) {
      reportValidationError(callName_, rootSignature.name(),
                            "the program reads " + registerName(shaderRegister) +
                                ", which the root signature does not declare");
      // The register gets no entry, so a later read of it finds nothing and yields zeros, an empty
      // texture or the default sampler.
      usable = false;
      continue;
    }
    // resolve() stands left of && so that it still runs after an earlier register has failed;
    // swapped, the first problem would hide the later ones.
    usable = resolve(entry, rootSignature, arguments) && usable;
    entries_.push_back(entry);
    // The address and size are copied instead of pointing at the entry, because entries_ may still
    // grow and move. A failed buffer leaves size 0, which no sizeof(T) fits, so constants() goes
    // on to constantBytes() and its message.
    if (shaderRegister.type == RegisterType::CONSTANT_BUFFER && shaderRegister.space == 0 &&
        shaderRegister.index < directConstantRegisters) {
      directConstants_[shaderRegister.index] = {entry.data, entry.size};
    }
  }
  // Pointers to entries are taken only now that the vector has its final size: a push_back in the
  // loop above could reallocate it and leave earlier pointers dangling.
  for (const Entry& entry : entries_) {
    const ShaderRegister& reg = entry.shaderRegister;
    if (reg.space != 0 || reg.index >= directConstantRegisters) {
      continue;
    }
    if (reg.type == RegisterType::SHADER_RESOURCE) {
      directTextures_[reg.index] = &entry;
    } else if (reg.type == RegisterType::SAMPLER) {
      directSamplers_[reg.index] = &entry;
    }
  }
  return usable;
}

// Checks the first element (reporting its problems: every program reads it) and, silently,
// the rest of the table up to its range, the heap's end or a limit.
void ShaderResources::resolveTableTextures(Entry& entry) {
  constexpr std::uint32_t textureLimit = 64;
  const DescriptorHeap& heap = *entry.table.heap;
  // The count is the smallest of what the heap holds from here on, the declared range and the
  // limit. With 100 descriptors in the heap, a table start of 90 and a range of 32 it is 10; an
  // unbounded range at the start of a heap of 1000 gives 64.
  std::uint32_t count = heap.size() > entry.table.index ? heap.size() - entry.table.index : 0;
  if (entry.binding.descriptorsInRange != UNBOUNDED_DESCRIPTORS) {
    count = std::min(count, entry.binding.descriptorsInRange);
  }
  // One element is kept even when the table starts at or past the heap's end, so that textures[0]
  // exists and readTexture() can report why it fails.
  count = std::max(std::min(count, textureLimit), 1u);
  entry.textures.resize(count);
  entry.textures[0] = readTexture(entry, 0, true);
  for (std::uint32_t i = 1; i < count; ++i) {
    entry.textures[i] = readTexture(entry, i, false);
  }
}

bool ShaderResources::resolve(Entry& entry, const RootSignature& rootSignature,
                              const RootArguments& arguments) {
  const std::uint32_t parameter = entry.binding.parameterIndex;
  switch (entry.binding.kind) {
    case RootBinding::Kind::STATIC_SAMPLER:
      entry.sampler = &rootSignature.desc().staticSamplers[entry.binding.staticSamplerIndex];
      return true;
    case RootBinding::Kind::ROOT_CONSTANTS: {
      // The constants are not copied: the entry points at the caller's values. Four of them make
      // 16 bytes, and a program that asks for a larger T gets zeros and a message.
      const auto& values = arguments.constants[parameter];
      entry.data = reinterpret_cast<const std::byte*>(values.data());
      entry.size = values.size() * sizeof(std::uint32_t);
      return true;
    }
    case RootBinding::Kind::TABLE:
      entry.table = arguments.tables[parameter];
      // The heap pointer is tested here because the helpers called below dereference it without a
      // test of their own.
      if (entry.table.heap == nullptr) {
        reportValidationError(callName_, rootSignature.name(),
                              "no descriptor table is set for root parameter " +
                                  std::to_string(parameter) + " (" +
                                  registerName(entry.shaderRegister) + ")");
        return false;
      }
      entry.table = entry.table.offset(entry.binding.tableOffset);
      if (entry.shaderRegister.type == RegisterType::SHADER_RESOURCE) {
        resolveTableTextures(entry);
        // Element 0 alone decides the result; a bad element further into the table does not make
        // bind() fail.
        return entry.textures[0].texels != nullptr;
      }
      break;
    case RootBinding::Kind::ROOT_DESCRIPTOR:
    case RootBinding::Kind::NONE:
      break;
  }
  if (entry.shaderRegister.type == RegisterType::CONSTANT_BUFFER) {
    return resolveConstantBuffer(entry, arguments);
  }
  // Other registers pass with what the entry holds so far. A texture register bound as a root
  // descriptor has no heap and a sampler from a table has no static sampler, so reading either one
  // is reported at that time.
  return true;
}

bool ShaderResources::resolveConstantBuffer(Entry& entry, const RootArguments& arguments) {
  GpuVirtualAddress address = 0;
  // A root descriptor carries an address but no size, so this maximum leaves the end of the buffer
  // as its only bound.
  std::size_t viewSize = ~std::size_t{0};
  if (entry.binding.kind == RootBinding::Kind::ROOT_DESCRIPTOR) {
    address = arguments.descriptorAddresses[entry.binding.parameterIndex];
  } else {
    Descriptor* descriptor = entry.table.heap->descriptor(entry.table.index);
    const auto* view =
        descriptor != nullptr ? std::get_if<ConstantBufferView>(descriptor) : nullptr;
    if (view == nullptr) {
      reportValidationError(callName_, entry.table.heap->name(),
                            "the descriptor for " + registerName(entry.shaderRegister) +
                                " is not a constant-buffer view");
      return false;
    }
    address = view->desc.bufferLocation;
    viewSize = view->desc.sizeInBytes;
  }
  const ResolvedAddress resolved = resolveAddress(address);
  if (resolved.resource == nullptr) {
    reportValidationError(callName_, registerName(entry.shaderRegister),
                          "address " + hexAddress(address) + " resolves to no live buffer");
    return false;
  }
  const auto memory = resolved.resource->memory();
  entry.data = memory.data() + resolved.offset;
  // The smaller bound wins. For a 1024-byte buffer, an address 256 bytes in and a view of 512
  // bytes the size is 512; through a root descriptor it would be 768.
  entry.size = std::min<std::size_t>(memory.size() - resolved.offset, viewSize);
  return true;
}

// Linear search, used for registers outside space 0 or numbered 8 and up, and for constant buffers
// that the direct array could not answer.
const ShaderResources::Entry* ShaderResources::find(RegisterType type, std::uint32_t reg,
                                                    std::uint32_t space) const {
  for (const Entry& entry : entries_) {
    if (entry.shaderRegister.type == type && entry.shaderRegister.index == reg &&
        entry.shaderRegister.space == space) {
      return &entry;
    }
  }
  return nullptr;
}

const std::byte* ShaderResources::constantBytes(std::uint32_t reg, std::uint32_t space,
                                                std::size_t size) const {
  const Entry* entry = find(RegisterType::CONSTANT_BUFFER, reg, space);
  // Null data also covers a buffer that was declared but failed to resolve in bind(). The null
  // result makes constants() keep its zero value.
  if (entry == nullptr || entry->data == nullptr) {
    reportOnce(registerName({RegisterType::CONSTANT_BUFFER, reg, space}),
               "the program reads a constant buffer it did not declare");
    return nullptr;
  }
  if (entry->size < size) {
    reportOnce(registerName({RegisterType::CONSTANT_BUFFER, reg, space}),
               "the program reads " + std::to_string(size) + " bytes of a constant buffer of " +
                   std::to_string(entry->size));
    return nullptr;
  }
  return entry->data;
}

TextureView ShaderResources::lookUpTexture(std::uint32_t reg, std::uint32_t index,
                                           std::uint32_t space) const {
  // For registers 0 to 7 of space 0 the direct array is the full answer, so a null there means no
  // entry and no search follows.
  const Entry* entry = space == 0 && reg < directConstantRegisters
                           ? directTextures_[reg]
                           : find(RegisterType::SHADER_RESOURCE, reg, space);
  if (entry == nullptr || entry->table.heap == nullptr) {
    reportOnce(registerName({RegisterType::SHADER_RESOURCE, reg, space}),
               "the program reads a texture it did not declare");
    return {};
  }
  if (index < entry->textures.size() && entry->textures[index].texels != nullptr) {
    return entry->textures[index];
  }
  // Reached for an element that failed its check in bind() and for an index beyond the stored
  // ones, such as 100 in an unbounded table. The descriptor is read anew on each such call, now
  // with reporting.
  return readTexture(*entry, index, true);
}

TextureView ShaderResources::readTexture(const Entry& entry, std::uint32_t index,
                                         bool reportProblems) const {
  // The message is put together only when there is a problem: reads happen per pixel.
  const auto problem = [&](std::string_view object, const std::string& text) {
    if (reportProblems) {
      reportOnce(object,
                 registerName(entry.shaderRegister) + "[" + std::to_string(index) + "]: " + text);
    }
    return TextureView{};
  };
  DescriptorHeap& heap = *entry.table.heap;
  // The declared range is tested before the heap, because a descriptor past the range may well
  // exist there and be meant for something else.
  if (entry.binding.descriptorsInRange != UNBOUNDED_DESCRIPTORS &&
      index >= entry.binding.descriptorsInRange) {
    return problem(heap.name(), "descriptor read outside the range the root signature declares (" +
                                    std::to_string(entry.binding.descriptorsInRange) +
                                    " descriptors)");
  }
  const Descriptor* descriptor = heap.descriptor(entry.table.index + index);
  if (descriptor == nullptr) {
    return problem(heap.name(), "descriptor " + std::to_string(entry.table.index + index) +
                                    " lies outside the heap of " + std::to_string(heap.size()));
  }
  const auto* view = std::get_if<ShaderResourceView>(descriptor);
  if (view == nullptr || view->resource == nullptr) {
    return problem(heap.name(), "the descriptor holds no shader-resource view");
  }
  const Resource& resource = *view->resource;
  if (resource.isBuffer()) {
    return problem(resource.name(), "a buffer is read as a texture");
  }
  const auto readable = static_cast<std::uint32_t>(ResourceStates::PIXEL_SHADER_RESOURCE |
                                                   ResourceStates::NON_PIXEL_SHADER_RESOURCE);
  // Either of the two state bits is enough. The state is tested when the view is made, so a view
  // stored by bind() is not tested again on each read.
  if ((static_cast<std::uint32_t>(resource.state()) & readable) == 0) {
    return problem(resource.name(), "sampled while in state " + stateName(resource.state()) +
                                        ", not a shader-resource state");
  }
  return TextureView{resource.memory().data(), resource.width(), resource.height(),
                     resource.rowPitch(), resource.desc().format};
}

const StaticSamplerDesc& ShaderResources::lookUpSampler(std::uint32_t reg,
                                                        std::uint32_t space) const {
  // Static, so the returned reference stays valid after the call and callers need no null test.
  static const StaticSamplerDesc defaultSampler;
  const Entry* entry = space == 0 && reg < directConstantRegisters
                           ? directSamplers_[reg]
                           : find(RegisterType::SAMPLER, reg, space);
  if (entry == nullptr || entry->sampler == nullptr) {
    reportOnce(registerName({RegisterType::SAMPLER, reg, space}),
               "the program reads a sampler it did not declare");
    return defaultSampler;
  }
  return *entry->sampler;
}

void ShaderResources::reportOnce(std::string_view object, const std::string& problem) const {
  // exchange() returns the previous value, so of several threads that meet a problem at once just
  // one sees false and reports. Later problems of the same bind are dropped, even different ones.
  if (!reported_.exchange(true)) {
    reportValidationError(callName_, object, problem);
  }
}

}  // namespace softgpu
