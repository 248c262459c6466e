#pragma once
// Vectors of `Lanes` floats in the compiler's vector notation, for bodies compiled once per
// instruction-set path (GLOWROOM_LANE_KERNEL_FORMS in row_kernels.h), and the branch-free
// power of 2 the a-trous filter weighs its taps with.

#include <bit>
#include <cstdint>
#include <cstring>

// The lane helpers take and give vectors wider than the baseline's registers; they are always
// inlined into the form of their own path, so no call passes a vector across an ABI, which is
// what -Wpsabi warns of.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace shaders {

// The widest path's lanes: memory laid out for it serves every path.
inline constexpr int widestLanes = 16;

// `Lanes` floats or 32-bit integers in one vector of the compiler's notation.
template <int Lanes>
struct LaneTypes {
  typedef float Floats __attribute__((vector_size(Lanes * sizeof(float))));
  typedef std::uint32_t Bits __attribute__((vector_size(Lanes * sizeof(float))));
};

template <int Lanes>
using Floats = typename LaneTypes<Lanes>::Floats;
template <int Lanes>
using Bits = typename LaneTypes<Lanes>::Bits;

template <int Lanes>
[[gnu::always_inline]] inline Floats<Lanes> loadLanes(const float* from) {
  Floats<Lanes> lanes;
  std::memcpy(&lanes, from, sizeof lanes);
  return lanes;
}

template <int Lanes>
[[gnu::always_inline]] inline void storeLanes(const Floats<Lanes>& lanes, float* to) {
  std::memcpy(to, &lanes, sizeof lanes);
}

// 2^y for y <= 0 (`exponent`), lane by lane, without branches: 2^y = 2^n 2^f, n = round(y),
// |f| <= 1/2; 2^f by Cephes' polynomial for exp2f (within 2e-7 relative); 2^n added to the
// exponent bits. Adding 1.5 * 2^23 rounds y to an integer and leaves n in the low bits of the
// sum. Below -64 the result stays at 2^-64 (5e-20): a tap weighing that little moves no
// filtered colour by a half-float step (colours are at most 65504), and its products with
// colours stay normal floats, where smaller weights would give subnormal ones, which the
// processor computes many times more slowly. The clamp compares bits: of two non-positive
// floats the one of larger magnitude has the larger bits (one integer operation, where
// comparing floats would take two).
template <int Lanes>
[[gnu::always_inline]] inline Floats<Lanes> exp2OfNonPositiveLanes(const Floats<Lanes>& exponent) {
  using V = Floats<Lanes>;
  constexpr float roundingBias = 12582912.0f;
  constexpr std::uint32_t lowest = std::bit_cast<std::uint32_t>(-64.0f);
  const Bits<Lanes> bits = std::bit_cast<Bits<Lanes>>(exponent);
  const V y = std::bit_cast<V>(bits < lowest ? bits : Bits<Lanes>{} + lowest);
  const V biased = y + roundingBias;
  const V f = y - (biased - roundingBias);
  V p = f * 1.535336188319500e-4f + 1.339887440266574e-3f;
  p = p * f + 9.618437357674640e-3f;
  p = p * f + 5.550332471162809e-2f;
  p = p * f + 2.402264791363012e-1f;
  p = p * f + 6.931472028550421e-1f;
  p = p * f + 1.0f;
  return std::bit_cast<V>(std::bit_cast<Bits<Lanes>>(p) +
                          (std::bit_cast<Bits<Lanes>>(biased) << 23));
}

}  // namespace shaders
