// The plinth, seen from above: white veined marble framed by a bronze rim, with a gold
// border band set with a ring of small lamps around the statue.

#include <cmath>
#include <numbers>

#include "assets/model/island_painters.h"

namespace model {
namespace {

constexpr double pi = std::numbers::pi;

// Matches the plinth's rounded-rectangle outline: 1 on its edge, 0 at its centre.
constexpr double outlineExponent = 0.3;

double outlineRadius(double x, double z) {
  const double p = 2.0 / outlineExponent;
  return std::pow(std::pow(std::abs(x), p) + std::pow(std::abs(z), p), 1.0 / p);
}

Rgb stone(double x, double z) {
  const double warp = fractalNoise(x * 1.5, z * 3.0, 5, 61);
  const double vein = std::abs(std::sin(x * 4.0 + z * 2.5 + warp * 9.0));
  Rgb colour = mix(Rgb{0.82, 0.83, 0.86}, Rgb{0.96, 0.95, 0.93}, fractalNoise(x * 4, z * 8, 4, 67));
  colour = mix(colour, Rgb{0.5, 0.52, 0.58}, 0.3 * smoothstep(0.3, 0.0, vein));
  return mix(colour, Rgb{0.3, 0.32, 0.38}, 0.8 * smoothstep(0.06, 0.0, vein));
}

double band(double value, double from, double to) {
  return smoothstep(from - 0.004, from + 0.002, value) * smoothstep(to + 0.004, to - 0.002, value);
}

}  // namespace

Rgb paintPlinth(Vec2 st) {
  const double x = 2.0 * st.x - 1.0, z = 2.0 * st.y - 1.0;
  const double rim = outlineRadius(x, z);
  Rgb colour = stone(x, z);
  const Rgb gold =
      mix(Rgb{0.95, 0.76, 0.3}, palette::brightBronze, fractalNoise(x * 30, z * 60, 2, 71));
  colour = mix(colour, gold, band(rim, 0.82, 0.87) + band(rim, 0.895, 0.905));
  // Lamps spaced evenly around the border band.
  const double turns = (std::atan2(z, x) + pi) / (2.0 * pi) * 56.0;
  const double along = std::abs(turns - std::floor(turns) - 0.5);
  const double lamp = std::hypot(along * 0.11, rim - 0.845);
  colour = mix(colour, palette::inlay, smoothstep(0.016, 0.01, lamp));
  // The rounded edge and the underside: a bronze frame.
  const Rgb frame = palette::darkBronze * (0.9 + 0.3 * fractalNoise(x * 40, z * 40, 2, 73));
  return mix(colour, frame, smoothstep(0.925, 0.94, rim));
}

}  // namespace model
