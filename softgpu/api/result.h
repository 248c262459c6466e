#pragma once
// Result codes of device operations, with the values the show prints and compares.

#include <cstdint>

namespace softgpu {

using HResult = std::int32_t;

inline constexpr HResult S_OK = 0;
inline constexpr HResult E_FAIL = static_cast<HResult>(0x80004005u);
inline constexpr HResult E_INVALIDARG = static_cast<HResult>(0x80070057u);
inline constexpr HResult E_OUTOFMEMORY = static_cast<HResult>(0x8007000Eu);
inline constexpr HResult DXGI_ERROR_NOT_FOUND = static_cast<HResult>(0x887A0002u);

inline bool succeeded(HResult result) {
  return result >= 0;
}

}  // namespace softgpu
