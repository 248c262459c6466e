/*
 * Turns the commands softgpu reports into passes that can be drawn again later. The first command
 * after endList() opens a pass; commands before its first draw refresh the picture of the target,
 * and each draw is copied with the buffers, textures and samplers bound for it. endList() then
 * reads the target once more, or drops the pass if nothing was drawn, and takePasses() hands the
 * record over. Contents are copied at once because later commands may overwrite them; the pipeline
 * stays a pointer, so it must outlive the captured passes.
 */
#include "draw_capture.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "softgpu/memory/address_space.h"
#include "softgpu/api/root_signature.h"
#include "softgpu/shading/shader_resources.h"

namespace vulkan_test {
namespace {

// Each constant buffer is captured as this many bytes, whatever part of it the program reads.
constexpr std::size_t constantBufferBytes = 256;

bool startsWith(const std::string& text, const char* prefix) {
  // With a start position of 0, rfind can match only at the front and does not search the rest of
  // the text.
  return text.rfind(prefix, 0) == 0;
}

// The count a draw command describes: "DrawInstanced(6 vertices, ..." or
// "DrawIndexedInstanced(36 indices, ...". The show's draws start at vertex and index 0.
std::uint32_t drawCount(const std::string& description) {
  const std::size_t open = description.find('(');
  if (open == std::string::npos) {
    throw std::runtime_error("draw without a count: " + description);
  }
  // strtoul stops at the first character after the digits, so "DrawIndexedInstanced(36 indices,
  // ..." gives 36.
  return static_cast<std::uint32_t>(std::strtoul(description.c_str() + open + 1, nullptr, 10));
}

std::vector<std::byte> bufferBytes(softgpu::GpuVirtualAddress address, std::uint32_t size) {
  const softgpu::ResolvedAddress resolved = softgpu::resolveAddress(address);
  if (resolved.resource == nullptr) {
    throw std::runtime_error("a draw reads a buffer address that resolves to no buffer");
  }
  const auto memory = resolved.resource->memory();
  // A view may end exactly at the buffer's end: offset 64 with size 192 fits a buffer of 256
  // bytes.
  if (resolved.offset + size > memory.size()) {
    throw std::runtime_error("a draw's buffer view reaches past its buffer");
  }
  const std::byte* first = memory.data() + resolved.offset;
  return {first, first + size};
}

CapturedTexture copyTexels(const softgpu::TextureView& view) {
  CapturedTexture texture{view.width, view.height, view.format, {}};
  const std::size_t rowBytes = std::size_t{view.width} * softgpu::bytesPerElement(view.format);
  texture.texels.resize(rowBytes * view.height);
  for (std::uint32_t y = 0; y < view.height; ++y) {
    // Source rows lie rowPitch bytes apart, which may be more than their texels take, so each row
    // is copied on its own to drop the padding.
    std::memcpy(texture.texels.data() + y * rowBytes, view.texels + std::size_t{y} * view.rowPitch,
                rowBytes);
  }
  return texture;
}

// Every register the root signature declares: the registers the HLSL text may read.
std::vector<softgpu::ShaderRegister> declaredRegisters(const softgpu::RootSignatureDesc& desc) {
  using softgpu::RegisterType;
  std::vector<softgpu::ShaderRegister> registers;
  for (const softgpu::RootParameter& parameter : desc.parameters) {
    switch (parameter.parameterType) {
      case softgpu::RootParameterType::CBV:
        registers.push_back({RegisterType::CONSTANT_BUFFER, parameter.descriptor.shaderRegister});
        break;
      case softgpu::RootParameterType::DESCRIPTOR_TABLE:
        for (const softgpu::DescriptorRange& range : parameter.ranges) {
          const RegisterType type = range.rangeType == softgpu::DescriptorRangeType::CBV
                                        ? RegisterType::CONSTANT_BUFFER
                                        : RegisterType::SHADER_RESOURCE;
          // A range is expanded into single registers: 3 descriptors from base register 2 give
          // registers 2, 3 and 4.
          for (std::uint32_t i = 0; i < range.numDescriptors; ++i) {
            registers.push_back({type, range.baseShaderRegister + i});
          }
        }
        break;
      default:
        throw std::runtime_error("a raster root signature with a parameter the replay lacks");
    }
  }
  for (const softgpu::StaticSamplerDesc& sampler : desc.staticSamplers) {
    registers.push_back({RegisterType::SAMPLER, sampler.shaderRegister});
  }
  return registers;
}

}  // namespace

CapturedTexture snapshot(const softgpu::Resource& texture) {
  return copyTexels({texture.memory().data(), texture.width(), texture.height(), texture.rowPitch(),
                     texture.desc().format});
}

DrawCapture::DrawCapture() {
  softgpu::setCommandObserver(this);
}

DrawCapture::~DrawCapture() {
  // Without this, softgpu would keep a pointer to a destroyed observer.
  softgpu::setCommandObserver(nullptr);
}

void DrawCapture::observe(const softgpu::ObservedCommand& command) {
  const softgpu::ExecutionState& state = *command.state;
  if (!open_) {
    passes_.push_back({std::string(command.listName), {}, {}, {}, {}});
    open_ = true;
    // takePasses() closes the record without clearing the target, so it is cleared here too. A
    // draw that comes before any target is bound then throws instead of being credited to the
    // previous list's target.
    openTarget_ = nullptr;
  }
  CapturedPass& pass = passes_.back();
  if (startsWith(command.description, "Draw")) {
    captureDraw(command);
    return;
  }
  // Until the first draw, the target as the list's set-up and clears leave it.
  if (pass.draws.empty() && state.renderTarget && state.renderTarget->resource != nullptr) {
    // This runs again for each command before the first draw, so the last snapshot wins. Once a
    // draw is recorded the target stays fixed, and it is the one endList() reads.
    openTarget_ = state.renderTarget->resource;
    pass.colourBefore = snapshot(*openTarget_);
    pass.depthBefore = state.depthStencil && state.depthStencil->resource != nullptr
                           ? snapshot(*state.depthStencil->resource)
                           : CapturedTexture{};
  }
}

void DrawCapture::captureDraw(const softgpu::ObservedCommand& command) {
  const softgpu::ExecutionState& state = *command.state;
  if (state.pipeline == nullptr || state.graphicsRootSignature == nullptr ||
      openTarget_ == nullptr) {
    throw std::runtime_error("a draw without pipeline, root signature or target in " +
                             std::string(command.listName));
  }
  CapturedDraw draw;
  draw.pipeline = state.pipeline;
  draw.viewport = state.viewport;
  draw.scissor = state.scissor;
  const softgpu::VertexBufferView& vertices = state.vertexBuffers[0];
  draw.vertexStride = vertices.strideInBytes;
  // The whole view is copied rather than `count` vertices, since an index may point anywhere in
  // it.
  draw.vertices = bufferBytes(vertices.bufferLocation, vertices.sizeInBytes);
  const std::uint32_t count = drawCount(command.description);
  if (startsWith(command.description, "DrawIndexed")) {
    // Indices are read as 32-bit values, so a count of 36 takes 144 bytes.
    const std::vector<std::byte> bytes =
        bufferBytes(state.indexBuffer.bufferLocation, count * sizeof(std::uint32_t));
    draw.indices.resize(count);
    std::memcpy(draw.indices.data(), bytes.data(), bytes.size());
  } else {
    // Consecutive indices stand in for the missing index buffer, so both kinds of draw are
    // recorded in the same form.
    for (std::uint32_t i = 0; i < count; ++i) {
      draw.indices.push_back(i);
    }
  }

  const softgpu::RootSignature& rootSignature = *state.graphicsRootSignature;
  softgpu::ShaderResources resources;
  const std::vector<softgpu::ShaderRegister> registers = declaredRegisters(rootSignature.desc());
  // Binding turns the root arguments as they stand at this draw into readable resources; the loop
  // below copies them out before a later command can change them.
  resources.bind(rootSignature, state.graphicsRootArguments, registers, "captured draw");
  for (const softgpu::ShaderRegister& reg : registers) {
    switch (reg.type) {
      case softgpu::RegisterType::CONSTANT_BUFFER: {
        const auto bytes =
            resources.constants<std::array<std::byte, constantBufferBytes>>(reg.index);
        draw.constantBuffers[reg.index].assign(bytes.begin(), bytes.end());
        break;
      }
      case softgpu::RegisterType::SHADER_RESOURCE:
        draw.textures[reg.index] = copyTexels(resources.texture(reg.index));
        break;
      case softgpu::RegisterType::SAMPLER:
        draw.samplers[reg.index] = resources.sampler(reg.index);
        break;
      case softgpu::RegisterType::UNORDERED_ACCESS:
        break;
    }
  }
  // The draw is added only once it is complete, so an exception above leaves no half-filled draw
  // in the pass.
  passes_.back().draws.push_back(std::move(draw));
}

void DrawCapture::endList() {
  if (open_ && openTarget_ != nullptr && !passes_.back().draws.empty()) {
    passes_.back().colourAfter = snapshot(*openTarget_);
  } else if (open_) {
    // observe() opens a pass at the list's first command, before it is known whether the list
    // draws. Left in place, such a pass would reach the caller with an empty colourAfter.
    passes_.pop_back();
  }
  open_ = false;
  openTarget_ = nullptr;
}

std::vector<CapturedPass> DrawCapture::takePasses() {
  std::vector<CapturedPass> taken = std::move(passes_);
  // A moved-from vector is valid but not guaranteed to be empty, hence the explicit clear.
  passes_.clear();
  open_ = false;
  return taken;
}

}  // namespace vulkan_test
