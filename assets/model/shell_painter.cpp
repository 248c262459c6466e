// The shell: raised bronze scutes with growth rings, patina gathering in the seams and a
// bright inlay line along every seam; the plastron underneath in darker, plainer bronze.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "assets/model/island_painters.h"

namespace model {
namespace {

constexpr double pi = std::numbers::pi;

// The carapace island is the dome seen from above, pole at the centre, rim at radius 1;
// +x of the disc points to the head. Scutes: five along the spine, four to each side, and
// a ring of marginal plates.
constexpr double marginalRadius = 0.84;
constexpr int marginalCount = 24;
constexpr std::array<Vec2, 13> scuteCentres = {{
    {-0.52, 0.0},
    {-0.26, 0.0},
    {0.0, 0.0},
    {0.26, 0.0},
    {0.52, 0.0},
    {-0.44, 0.50},
    {-0.15, 0.58},
    {0.15, 0.58},
    {0.44, 0.50},
    {-0.44, -0.50},
    {-0.15, -0.58},
    {0.15, -0.58},
    {0.44, -0.50},
}};

struct Plate {
  int id = 0;
  double seamDistance = 0.0;    // disc units to the nearest seam
  double centreDistance = 0.0;  // disc units to the plate's centre
};

Plate innerPlate(double x, double y, double radius) {
  double nearest = 1e9, second = 1e9;
  int id = 0;
  for (int i = 0; i < static_cast<int>(scuteCentres.size()); ++i) {
    const double d = std::hypot(x - scuteCentres[i].x, y - scuteCentres[i].y);
    if (d < nearest) {
      second = nearest;
      nearest = d;
      id = i;
    } else if (d < second) {
      second = d;
    }
  }
  return {id, std::min(0.5 * (second - nearest), marginalRadius - radius), nearest};
}

Plate marginalPlate(double radius, double angle) {
  const double turns = (angle + pi) / (2.0 * pi) * marginalCount;
  const double within = turns - std::floor(turns);
  const double angularSeam = std::min(within, 1.0 - within) * 2.0 * pi / marginalCount * radius;
  const double middle = 0.5 * (marginalRadius + 1.0);
  return {100 + static_cast<int>(std::floor(turns)), std::min(angularSeam, radius - marginalRadius),
          std::abs(radius - middle) + std::abs(within - 0.5) * 0.2};
}

Rgb plateColour(const Plate& plate, double x, double y) {
  const double tone = hash01(plate.id, 7, 11);
  Rgb colour = mix(palette::bronze, palette::brightBronze, 0.2 + 0.4 * tone);
  const double rings = 0.5 + 0.5 * std::cos(plate.centreDistance * 2.0 * pi / 0.045);
  colour = colour * (1.0 - 0.08 * rings * smoothstep(0.02, 0.08, plate.centreDistance));
  colour = mix(colour, palette::brightBronze, 0.5 * smoothstep(0.1, 0.0, plate.centreDistance));
  const double patina = 0.6 * smoothstep(0.05, 0.0, plate.seamDistance) +
                        0.25 * smoothstep(0.6, 0.8, fractalNoise(x * 6, y * 6, 4, 21));
  colour = mix(colour, palette::verdigris, clamp01(patina));
  return colour * (0.88 + 0.24 * fractalNoise(x * 40, y * 40, 3, 5));
}

// The seam: a dark groove with a bright inlay down its middle.
Rgb withSeam(Rgb colour, double seamDistance) {
  colour = mix(colour, palette::groove, smoothstep(0.016, 0.009, seamDistance));
  return mix(colour, palette::inlay, smoothstep(0.006, 0.003, seamDistance));
}

}  // namespace

Rgb paintCarapace(Vec2 st) {
  double radius = 0.0, angle = 0.0;
  polarFromIslandPoint(st, radius, angle);
  const double x = radius * std::cos(angle), y = radius * std::sin(angle);
  const Plate plate =
      radius < marginalRadius ? innerPlate(x, y, radius) : marginalPlate(radius, angle);
  return withSeam(plateColour(plate, x, y), plate.seamDistance);
}

Rgb paintPlastron(Vec2 st) {
  double radius = 0.0, angle = 0.0;
  polarFromIslandPoint(st, radius, angle);
  const double x = radius * std::cos(angle), y = radius * std::sin(angle);
  const double seam = std::min({std::abs(y), std::abs(radius - 0.4), std::abs(radius - 0.75)});
  Rgb colour =
      mix(palette::darkBronze, palette::bronze, 0.5 + 0.3 * fractalNoise(x * 8, y * 8, 4, 3));
  return mix(colour, palette::groove, smoothstep(0.03, 0.01, seam));
}

}  // namespace model
