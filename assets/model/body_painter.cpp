// The tortoise's skin: head, neck, legs and tail in scaly bronze with patina in the
// crevices; the eyes with a glowing iris and a slit pupil.

#include <algorithm>
#include <cmath>

#include "assets/model/island_painters.h"

namespace model {
namespace {

// Scales from cellular noise: a raised bronze centre, dark patinated edges.
Rgb scales(double x, double y, std::uint32_t seed) {
  const CellSample cell = cellNoise(x, y, seed);
  const double edge = cell.second - cell.nearest;
  Rgb colour = mix(palette::bronze, palette::brightBronze, 0.15 + 0.45 * cell.cellHash);
  colour = colour * (1.05 - 0.35 * cell.nearest);
  colour = mix(colour, palette::verdigris, 0.6 * smoothstep(0.25, 0.05, edge));
  return mix(colour, palette::groove, 0.7 * smoothstep(0.08, 0.02, edge));
}

double distanceTo(Vec2 a, Vec2 b, double aspect) {
  return std::hypot((a.x - b.x) * aspect, a.y - b.y);
}

}  // namespace

// s = 0.5 is the snout, t = 0.5 the height of the jaw line.
Rgb paintHead(Vec2 st) {
  Rgb colour = scales(st.x * 36.0, st.y * 14.0, 41);
  const double front = st.x - 0.5;
  // A polished beak over the front, a crown plate on top.
  colour = mix(colour, palette::brightBronze,
               0.6 * smoothstep(0.12, 0.04, std::abs(front)) * smoothstep(0.3, 0.45, st.y) *
                   smoothstep(0.75, 0.6, st.y));
  colour = mix(colour, palette::darkBronze, 0.5 * smoothstep(0.22, 0.12, st.y));
  const double mouth = 0.62 - 1.5 * front * front;  // a slight smile
  if (std::abs(front) < 0.17) {
    colour = mix(colour, palette::groove, smoothstep(0.012, 0.004, std::abs(st.y - mouth)));
  }
  for (const double side : {-1.0, 1.0}) {
    const double nostril = distanceTo(st, {0.5 + 0.018 * side, 0.47}, 2.5);
    colour = mix(colour, palette::groove, smoothstep(0.014, 0.008, nostril));
  }
  return colour;
}

// Polar: the pupil at the centre, the iris around it, the lid beyond.
Rgb paintEye(Vec2 st) {
  double radius = 0.0, angle = 0.0;
  polarFromIslandPoint(st, radius, angle);
  const double x = radius * std::cos(angle), y = radius * std::sin(angle);
  const double streaks =
      0.5 + 0.5 * std::sin(angle * 23.0 + 3.0 * fractalNoise(x * 9, y * 9, 2, 8));
  Rgb colour = mix(Rgb{0.2, 0.9, 0.75}, Rgb{0.75, 1.0, 0.55}, radius / 0.45 * 0.6 + 0.3 * streaks);
  colour = mix(colour, palette::groove, smoothstep(0.42, 0.47, radius));
  colour = mix(colour, palette::darkBronze, smoothstep(0.5, 0.56, radius));
  const double pupil = std::hypot(x * 2.8, y);
  colour = mix(colour, Rgb{0.02, 0.02, 0.03}, smoothstep(0.22, 0.18, pupil));
  const double glint = std::hypot(x + 0.12, y + 0.17);
  return mix(colour, Rgb{1.0, 1.0, 1.0}, smoothstep(0.07, 0.04, glint));
}

// Folds across the neck, small scales between them.
Rgb paintNeck(Vec2 st) {
  const Rgb colour = scales(st.x * 28.0, st.y * 10.0, 43);
  const double fold = 0.5 + 0.5 * std::cos(st.y * 2.0 * 3.14159265 * 7.0);
  return mix(colour, palette::darkBronze, 0.35 * smoothstep(0.8, 1.0, fold));
}

// Big scales, and at the foot (t near 1) five pale claws around the front.
Rgb paintLeg(Vec2 st) {
  Rgb colour = scales(st.x * 16.0, st.y * 7.0, 47);
  const double footT = (st.y - 0.82) / 0.18;
  if (footT > 0.0) {
    const double claws = st.x * 10.0;
    const double across = std::abs(claws - std::floor(claws) - 0.5);
    const double width = 0.3 * (1.0 - 0.5 * std::min(footT, 1.0));
    colour = mix(colour, Rgb{0.9, 0.84, 0.68}, smoothstep(width, width - 0.08, across));
  }
  return colour;
}

// Scales darkening towards the tip (t = 0).
Rgb paintTail(Vec2 st) {
  const Rgb colour = scales(st.x * 14.0, st.y * 10.0, 53);
  return mix(colour, palette::darkBronze, 0.6 * smoothstep(0.35, 0.0, st.y));
}

}  // namespace model
