/*
 * Computes repeatable noise from integer hashes: the same point and seed give the same value, with
 * no stored state. valueNoise blends the hashes at a cell's corners, fractalNoise stacks layers of
 * it, and cellNoise uses the hashes to scatter one point per cell.
 */
#include "assets/model/paint_tools.h"

#include <algorithm>
#include <cmath>

namespace model {

double clamp01(double x) {
  return std::clamp(x, 0.0, 1.0);
}

// The edges may be given in falling order to get a falling ramp: smoothstep(0.08, 0.02, 0.05) has
// t = 0.5 and returns 0.5. They must differ, as their difference is the divisor.
double smoothstep(double edge0, double edge1, double x) {
  const double t = clamp01((x - edge0) / (edge1 - edge0));
  return t * t * (3.0 - 2.0 * t);
}

double hash01(std::int64_t x, std::int64_t y, std::uint32_t seed) {
  std::uint64_t h = static_cast<std::uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
                    static_cast<std::uint64_t>(y) * 0xC2B2AE3D27D4EB4Full ^
                    (static_cast<std::uint64_t>(seed) << 32);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 33;
  // Keeps the top 53 bits, as many as a double holds exactly, so the result stays below 1.
  return static_cast<double>(h >> 11) * 0x1.0p-53;
}

double valueNoise(double x, double y, std::uint32_t seed) {
  const double fx = std::floor(x), fy = std::floor(y);
  const auto ix = static_cast<std::int64_t>(fx), iy = static_cast<std::int64_t>(fy);
  const double tx = smoothstep(0.0, 1.0, x - fx), ty = smoothstep(0.0, 1.0, y - fy);
  const double top = hash01(ix, iy, seed) * (1 - tx) + hash01(ix + 1, iy, seed) * tx;
  const double bottom = hash01(ix, iy + 1, seed) * (1 - tx) + hash01(ix + 1, iy + 1, seed) * tx;
  return top * (1 - ty) + bottom * ty;
}

double fractalNoise(double x, double y, int octaves, std::uint32_t seed) {
  double sum = 0.0, weight = 1.0, total = 0.0;
  for (int i = 0; i < octaves; ++i) {
    sum += weight * valueNoise(x, y, seed + static_cast<std::uint32_t>(i));
    total += weight;
    x *= 2.0;
    y *= 2.0;
    weight *= 0.5;
  }
  // Three octaves weigh 1 + 0.5 + 0.25 = 1.75; octaves must be at least 1, or this is 0 / 0.
  return sum / total;
}

CellSample cellNoise(double x, double y, std::uint32_t seed) {
  const auto ix = static_cast<std::int64_t>(std::floor(x));
  const auto iy = static_cast<std::int64_t>(std::floor(y));
  CellSample sample{1e9, 1e9, 0.0};
  // A neighbour's point can be nearer than the one in this cell, so the search covers all nine
  // cells.
  for (std::int64_t j = iy - 1; j <= iy + 1; ++j) {
    for (std::int64_t i = ix - 1; i <= ix + 1; ++i) {
      const double px = static_cast<double>(i) + 0.15 + 0.7 * hash01(i, j, seed);
      const double py = static_cast<double>(j) + 0.15 + 0.7 * hash01(i, j, seed + 1);
      const double d = std::hypot(x - px, y - py);
      if (d < sample.nearest) {
        sample.second = sample.nearest;
        sample.nearest = d;
        sample.cellHash = hash01(i, j, seed + 2);
      } else if (d < sample.second) {
        sample.second = d;
      }
    }
  }
  return sample;
}

}  // namespace model
