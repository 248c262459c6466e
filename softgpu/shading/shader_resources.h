#pragma once
// What a running program reads through its root signature. Made once per draw: every
// register the program declares is looked up in the root signature and resolved against the
// root arguments and descriptor heaps, and each problem is reported before any pixel runs.
// Reads by the program are checked again, so an index beyond a table's range or a heap is
// reported (once per draw) and reads as zero instead of touching other memory.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "softgpu/shading/root_arguments.h"
#include "softgpu/api/root_signature.h"
#include "softgpu/shading/shader_register.h"
#include "softgpu/shading/texture_view.h"

namespace softgpu {

class ShaderResources {
 public:
  // Resolves the registers; returns false after reporting when one cannot be read at all.
  bool bind(const RootSignature& rootSignature, const RootArguments& arguments,
            const std::vector<ShaderRegister>& registers, std::string callName);

  // The bytes of constant buffer b<reg>; zeros when it is not bound or shorter than T.
  template <class T>
  T constants(std::uint32_t reg, std::uint32_t space = 0) const {
    static_assert(std::is_trivially_copyable_v<T>);
    T value{};
    if (space == 0 && reg < directConstantRegisters && sizeof(T) <= directConstants_[reg].size) {
      std::memcpy(&value, directConstants_[reg].data, sizeof(T));
    } else if (const std::byte* data = constantBytes(reg, space, sizeof(T))) {
      std::memcpy(&value, data, sizeof(T));
    }
    return value;
  }

  // Constant buffer b<reg> read in place, for programs that read it many times; a zero T
  // when it is not bound or shorter than T (reported as with constants()).
  template <class T>
  const T& constantsInPlace(std::uint32_t reg) const {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static const T zero{};
    if (reg < directConstantRegisters && sizeof(T) <= directConstants_[reg].size &&
        reinterpret_cast<std::uintptr_t>(directConstants_[reg].data) % alignof(T) == 0) {
      return *std::launder(reinterpret_cast<const T*>(directConstants_[reg].data));
    }
    constantBytes(reg, 0, sizeof(T));
    return zero;
  }

  // Texture t<reg> or, for an array, its element `index`. Inline for the registers found
  // without a search: programs read textures per pixel.
  TextureView texture(std::uint32_t reg, std::uint32_t index = 0, std::uint32_t space = 0) const {
    if (space == 0 && reg < directConstantRegisters) {
      const Entry* entry = directTextures_[reg];
      if (entry != nullptr && index < entry->textures.size() &&
          entry->textures[index].texels != nullptr) {
        return entry->textures[index];
      }
    }
    return lookUpTexture(reg, index, space);
  }

  // Static sampler s<reg>.
  const StaticSamplerDesc& sampler(std::uint32_t reg, std::uint32_t space = 0) const {
    if (space == 0 && reg < directConstantRegisters) {
      const Entry* entry = directSamplers_[reg];
      if (entry != nullptr && entry->sampler != nullptr) {
        return *entry->sampler;
      }
    }
    return lookUpSampler(reg, space);
  }

  core::Float4 sample(std::uint32_t textureRegister, std::uint32_t samplerRegister, float u,
                      float v) const {
    return sampleTexture(texture(textureRegister), sampler(samplerRegister), u, v);
  }

 private:
  // Constant buffers b0 to b7 of space 0, looked up without a search on every read.
  static constexpr std::uint32_t directConstantRegisters = 8;
  struct ConstantBytes {
    const std::byte* data = nullptr;
    std::size_t size = 0;
  };

  struct Entry {
    ShaderRegister shaderRegister;
    RootBinding binding;
    const std::byte* data = nullptr;  // constant buffer bytes
    std::size_t size = 0;
    GpuDescriptorHandle table;  // first descriptor of the register in its table
    const StaticSamplerDesc* sampler = nullptr;
    // The textures of a table, checked once when the draw or dispatch binds, so that reads
    // do not look them up again. An element that failed its check is empty here and is
    // looked up (and reported) when a program reads it.
    std::vector<TextureView> textures;
  };

  const Entry* find(RegisterType type, std::uint32_t reg, std::uint32_t space) const;
  TextureView lookUpTexture(std::uint32_t reg, std::uint32_t index, std::uint32_t space) const;
  const StaticSamplerDesc& lookUpSampler(std::uint32_t reg, std::uint32_t space) const;
  void resolveTableTextures(Entry& entry);
  const std::byte* constantBytes(std::uint32_t reg, std::uint32_t space, std::size_t size) const;
  bool resolve(Entry& entry, const RootSignature& rootSignature, const RootArguments& arguments);
  bool resolveConstantBuffer(Entry& entry, const RootArguments& arguments);
  TextureView readTexture(const Entry& entry, std::uint32_t index, bool reportProblems) const;
  void reportOnce(std::string_view object, const std::string& problem) const;

  std::vector<Entry> entries_;
  std::array<ConstantBytes, directConstantRegisters> directConstants_{};
  // Texture and sampler registers 0 to 7 of space 0, found without a search.
  std::array<const Entry*, directConstantRegisters> directTextures_{};
  std::array<const Entry*, directConstantRegisters> directSamplers_{};
  std::string callName_;
  mutable std::atomic<bool> reported_{false};
};

}  // namespace softgpu
