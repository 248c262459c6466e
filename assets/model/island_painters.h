#pragma once
// Albedo of each atlas island at island coordinates (s, t), matching how the statue's parts
// map onto their islands: polar islands for domes (carapace, plastron, eye), wrapped
// islands for limbs and head (s around, t from the top pole down), top-down for the plinth.

#include "assets/model/paint_tools.h"
#include "assets/model/uv_atlas.h"

namespace model {

// Bronze with green patina, used across the statue.
namespace palette {
inline constexpr Rgb bronze{0.70, 0.47, 0.22};
inline constexpr Rgb brightBronze{0.95, 0.75, 0.40};
inline constexpr Rgb darkBronze{0.30, 0.18, 0.09};
inline constexpr Rgb verdigris{0.30, 0.62, 0.52};
inline constexpr Rgb inlay{0.35, 0.95, 1.00};
inline constexpr Rgb groove{0.07, 0.05, 0.04};
}  // namespace palette

Rgb paintCarapace(Vec2 st);
Rgb paintPlastron(Vec2 st);
Rgb paintHead(Vec2 st);
Rgb paintEye(Vec2 st);
Rgb paintNeck(Vec2 st);
Rgb paintLeg(Vec2 st);
Rgb paintTail(Vec2 st);
Rgb paintPlinth(Vec2 st);

}  // namespace model
