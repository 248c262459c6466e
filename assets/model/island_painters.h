#pragma once
// Albedo of each atlas island at island coordinates (s, t), matching how the statue's parts
// map onto their islands: polar islands for domes (carapace, plastron, eye), wrapped
// islands for limbs and head (s around, t from the top pole down), top-down for the plinth.

#include "assets/model/paint_tools.h"
#include "assets/model/uv_atlas.h"

namespace model {

// Polished pale bronze with light patina, used across the statue. The show lights its
// models only with what they reflect of the screens and the ceiling panel, so the albedo
// stays bright and the detail comes from contrast: dark seams, bright inlays.
namespace palette {
inline constexpr Rgb bronze{1.0, 0.8, 0.5};
inline constexpr Rgb brightBronze{1.0, 0.93, 0.72};
inline constexpr Rgb darkBronze{0.45, 0.3, 0.16};
inline constexpr Rgb verdigris{0.68, 0.95, 0.88};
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
