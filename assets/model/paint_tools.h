#pragma once
// Colours and deterministic noise for painting the texture.

#include <cstdint>

namespace model {

struct Rgb {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
};

inline Rgb operator+(Rgb a, Rgb b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator*(Rgb a, double s) {
  return {a.r * s, a.g * s, a.b * s};
}

// a at t = 0, b at t = 1.
inline Rgb mix(Rgb a, Rgb b, double t) {
  return a * (1.0 - t) + b * t;
}

double clamp01(double x);
double smoothstep(double edge0, double edge1, double x);

// A hash of a lattice point to [0, 1).
double hash01(std::int64_t x, std::int64_t y, std::uint32_t seed);

// Smooth value noise in [0, 1) with one lattice cell per unit.
double valueNoise(double x, double y, std::uint32_t seed);

// Sum of `octaves` value-noise layers, each twice the frequency and half the weight of the
// one before, scaled back to [0, 1).
double fractalNoise(double x, double y, int octaves, std::uint32_t seed);

// Distances to the nearest and second-nearest jittered lattice point (cellular noise), and
// a hash of the nearest point's cell: scales and cells without a visible grid.
struct CellSample {
  double nearest = 0.0;
  double second = 0.0;
  double cellHash = 0.0;
};
CellSample cellNoise(double x, double y, std::uint32_t seed);

}  // namespace model
