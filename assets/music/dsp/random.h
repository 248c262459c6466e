#pragma once

#include <cstdint>

namespace music {

// Small deterministic generator (xorshift64*): the same seed gives the same piece on
// every machine, unlike the distributions of <random>.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}

  std::uint64_t nextBits() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }

  // Uniform in [-1, 1).
  float bipolar() {
    const double unit = static_cast<double>(nextBits() >> 11) * 0x1.0p-53;
    return static_cast<float>(2.0 * unit - 1.0);
  }

 private:
  std::uint64_t state_;
};

}  // namespace music
