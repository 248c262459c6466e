/*
 * Converts between 32-bit floats and 16-bit halves. Each batch form asks once per call whether the
 * processor converts halves, then gives the whole job to an F16C function or loops over the scalar
 * pair floatToHalf and halfToFloat, which work on the bit patterns. halfBitsFunction makes the
 * same choice but returns the function itself, so a caller's loop need not repeat the test. The
 * only state is the cached answer about the processor.
 */
#include "softgpu/memory/half.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <bit>
#include <cmath>
#include <cstring>

#include "softgpu/processor/isa.h"

namespace softgpu {
namespace {

#if defined(__x86_64__)

// F16C comes with the avx2 path and above.
bool processorConvertsHalves() {
  // The answer is worked out on the first call and kept, so the path cannot change afterwards.
  static const bool converts = isaAtLeast(Isa::AVX2);
  return converts;
}

// The target attribute allows F16C instructions in this function alone, while the rest is built
// for the baseline processor. Call such functions only after processorConvertsHalves() gave true;
// elsewhere the instruction would fault.
__attribute__((target("f16c"))) void floatsToHalvesF16c(const float* values,
                                                        std::uint16_t* halves) {
  // The rounding mode is part of the instruction, so the thread's current mode does not matter.
  // The four halves fill the low 8 bytes, and just those are stored.
  const __m128i packed = _mm_cvtps_ph(_mm_loadu_ps(values), _MM_FROUND_TO_NEAREST_INT);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(halves), packed);
}

// Element 0 lands in the lowest 16 bits, the same layout halfBitsOfScalar builds with shifts.
__attribute__((target("f16c"))) std::uint64_t halfBitsOfF16c(FloatLanes4 values) {
  return static_cast<std::uint64_t>(
      _mm_cvtsi128_si64(_mm_cvtps_ph(values, _MM_FROUND_TO_NEAREST_INT)));
}

__attribute__((target("f16c"))) void halvesToFloatsF16c(const std::uint16_t* halves,
                                                        float* values) {
  const __m128i packed = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(halves));
  _mm_storeu_ps(values, _mm_cvtph_ps(packed));
}

__attribute__((target("f16c"))) void floatsToHalvesSpanF16c(const float* values,
                                                            std::uint16_t* halves,
                                                            std::size_t count) {
  // There is no loop for a remainder: with a count of 6, the step at i = 4 would touch elements 4
  // to 7. Hence the count must be a multiple of 4.
  for (std::size_t i = 0; i < count; i += 4) {
    floatsToHalvesF16c(values + i, halves + i);
  }
}

__attribute__((target("f16c"))) void halvesToFloatsSpanF16c(const std::uint16_t* halves,
                                                            float* values, std::size_t count) {
  for (std::size_t i = 0; i < count; i += 4) {
    halvesToFloatsF16c(halves + i, values + i);
  }
}

__attribute__((target("f16c"))) void halfBytesToFloatsF16c(const std::byte* halves, float* values,
                                                           std::size_t count) {
  for (std::size_t i = 0; i < count; i += 4) {
    // The offset is in bytes, two for each half: value 4 starts at byte 8.
    const __m128i packed = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(halves + i * 2));
    _mm_storeu_ps(values + i, _mm_cvtph_ps(packed));
  }
}

__attribute__((target("f16c"))) void floatsToHalfBytesF16c(const float* values, std::byte* halves,
                                                           std::size_t count) {
  for (std::size_t i = 0; i < count; i += 4) {
    const __m128i packed = _mm_cvtps_ph(_mm_loadu_ps(values + i), _MM_FROUND_TO_NEAREST_INT);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(halves + i * 2), packed);
  }
}

#else

// The conversion instructions are x86's; elsewhere the portable forms below run, and the
// forms that would use them are never called.
constexpr bool processorConvertsHalves() {
  return false;
}

void floatsToHalvesF16c(const float*, std::uint16_t*) {}
void halvesToFloatsF16c(const std::uint16_t*, float*) {}
void floatsToHalvesSpanF16c(const float*, std::uint16_t*, std::size_t) {}
void halvesToFloatsSpanF16c(const std::uint16_t*, float*, std::size_t) {}
void halfBytesToFloatsF16c(const std::byte*, float*, std::size_t) {}
void floatsToHalfBytesF16c(const float*, std::byte*, std::size_t) {}

#endif

}  // namespace

void halfBytesToFloats(const std::byte* halves, float* values, std::size_t count) {
  if (processorConvertsHalves()) {
    halfBytesToFloatsF16c(halves, values, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t half = 0;
    // Copying the bytes avoids a 16-bit read through a pointer that may not be aligned for it.
    std::memcpy(&half, halves + i * 2, sizeof half);
    values[i] = halfToFloat(half);
  }
}

void floatsToHalfBytes(const float* values, std::byte* halves, std::size_t count) {
  if (processorConvertsHalves()) {
    floatsToHalfBytesF16c(values, halves, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t half = floatToHalf(values[i]);
    std::memcpy(halves + i * 2, &half, sizeof half);
  }
}

void floatsToHalvesSpan(const float* values, std::uint16_t* halves, std::size_t count) {
  if (processorConvertsHalves()) {
    floatsToHalvesSpanF16c(values, halves, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    halves[i] = floatToHalf(values[i]);
  }
}

void halvesToFloatsSpan(const std::uint16_t* halves, float* values, std::size_t count) {
  if (processorConvertsHalves()) {
    halvesToFloatsSpanF16c(halves, values, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    values[i] = halfToFloat(halves[i]);
  }
}

// The sign is set aside and the magnitude's bits are compared as an integer, which orders floats
// by size. The tests run from the largest range down, so each branch can rely on the earlier ones
// having returned.
std::uint16_t floatToHalf(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t sign = (bits >> 16) & 0x8000u;
  const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
  if (magnitude >= 0x7F800000u) {  // infinity or NaN
    // An all-ones exponent with an empty mantissa means infinity, so a NaN needs this mantissa bit
    // to remain one.
    const std::uint32_t nanBit = magnitude > 0x7F800000u ? 0x0200u : 0u;
    return static_cast<std::uint16_t>(sign | 0x7C00u | nanBit);
  }
  // The bound is 65520, halfway between the largest half, 65504, and 65536. The tie goes to the
  // even side, which is infinity.
  if (magnitude >= 0x477FF000u) {  // rounds to a value beyond the largest half
    return static_cast<std::uint16_t>(sign | 0x7C00u);
  }
  // Below 2^-14 a half counts steps of 2^-24, so scaling by 2^24 gives the step count: 3 * 2^-25
  // becomes 1.5 and rounds to 2. A count that rounds up to 1024 is 0x0400, already the smallest
  // normal half. The rounding of ties relies on the default floating-point mode.
  if (magnitude < 0x38800000u) {                                         // subnormal half or zero
    const float scaled = std::bit_cast<float>(magnitude) * 16777216.0f;  // 2^24
    const auto rounded = static_cast<std::uint32_t>(std::nearbyint(scaled));
    return static_cast<std::uint16_t>(sign | rounded);
  }
  // Normal: rebias the exponent, round the mantissa to nearest even.
  const std::uint32_t rebased = magnitude - 0x38000000u;
  // This is the lowest bit that is kept. In a tie the 13 dropped bits are 0x1000; adding 0x0FFF
  // gives 0x1FFF and no carry when the kept bit is even, while an odd one adds 1 more and carries.
  // A carry out of the mantissa raises the exponent, as it should.
  const std::uint32_t roundBit = (rebased >> 13) & 1u;
  const std::uint32_t rounded = (rebased + 0x0FFFu + roundBit) >> 13;
  return static_cast<std::uint16_t>(sign | rounded);
}

// Each finite half has an exact float, so nothing is rounded here.
float halfToFloat(std::uint16_t half) {
  const std::uint32_t sign = (static_cast<std::uint32_t>(half) & 0x8000u) << 16;
  const std::uint32_t exponent = (half >> 10) & 0x1Fu;
  const std::uint32_t mantissa = half & 0x3FFu;
  if (exponent == 0) {
    const float value = static_cast<float>(mantissa) / 16777216.0f;
    // Negating the value, rather than testing it, keeps negative zero: 0x8000 gives -0.0.
    return sign != 0 ? -value : value;
  }
  if (exponent == 31) {
    return std::bit_cast<float>(sign | 0x7F800000u | (mantissa << 13));
  }
  // 112 is the difference of the exponent biases, 127 - 15. For 0x3C00 the exponent 15 becomes
  // 127, which is 1.0.
  return std::bit_cast<float>(sign | ((exponent + 112u) << 23) | (mantissa << 13));
}

void floatsToHalves(const float* values, std::uint16_t* halves) {
  if (processorConvertsHalves()) {
    floatsToHalvesF16c(values, halves);
    return;
  }
  for (int i = 0; i < 4; ++i) {
    halves[i] = floatToHalf(values[i]);
  }
}

namespace {

std::uint64_t halfBitsOfScalar(FloatLanes4 values) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    // The half is widened to 64 bits before the shift, which reaches 48.
    bits |= std::uint64_t{floatToHalf(values[i])} << (16 * i);
  }
  return bits;
}

}  // namespace

HalfBitsFunction halfBitsFunction() {
#if defined(__x86_64__)
  return processorConvertsHalves() ? halfBitsOfF16c : halfBitsOfScalar;
#else
  return halfBitsOfScalar;
#endif
}

void halvesToFloats(const std::uint16_t* halves, float* values) {
  if (processorConvertsHalves()) {
    halvesToFloatsF16c(halves, values);
    return;
  }
  for (int i = 0; i < 4; ++i) {
    values[i] = halfToFloat(halves[i]);
  }
}

}  // namespace softgpu
