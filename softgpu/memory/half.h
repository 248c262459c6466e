#pragma once
// IEEE 754 half-precision floats: the storage of R16G16B16A16_FLOAT texels. Conversion
// rounds to nearest even, keeps infinities and NaN, and gives infinity above the range.

#include <cstddef>
#include <cstdint>

#include "softgpu/processor/lanes.h"

namespace softgpu {

std::uint16_t floatToHalf(float value);
float halfToFloat(std::uint16_t half);

// Four at a time, with the processor's conversion instructions where the active
// instruction-set path has them (processor/isa.h); every form gives the same bits.
void floatsToHalves(const float* values, std::uint16_t* halves);
void halvesToFloats(const std::uint16_t* halves, float* values);
// Converts four floats held in a register to the 8 bytes of four halves: a value built in
// registers goes straight to the conversion, without a trip through memory. The function
// is the fastest form on the active path, chosen once by the caller.
using HalfBitsFunction = std::uint64_t (*)(FloatLanes4 values);
HalfBitsFunction halfBitsFunction();

// Half-float texel memory, `count` values (a multiple of 4), read or written in place.
void halfBytesToFloats(const std::byte* halves, float* values, std::size_t count);
void floatsToHalfBytes(const float* values, std::byte* halves, std::size_t count);

// `count` values (a multiple of 4) at a time.
void floatsToHalvesSpan(const float* values, std::uint16_t* halves, std::size_t count);
void halvesToFloatsSpan(const std::uint16_t* halves, float* values, std::size_t count);

}  // namespace softgpu
