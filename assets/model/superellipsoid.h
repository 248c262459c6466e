#pragma once
// Superellipsoids, the smooth parts of the statue: |x|^(2/e2) + |z|^(2/e2) and y combine
// with exponent 2/e1, so exponents below 1 square a part off and above 1 pinch it.

#include "assets/model/vec.h"

namespace model {

struct Superellipsoid {
  double radiusX = 1.0;
  double radiusTop = 1.0;     // +y half
  double radiusBottom = 1.0;  // -y half; a different value gives a flatter or fuller base
  double radiusZ = 1.0;
  double exponentVertical = 1.0;
  double exponentAround = 1.0;
  double angleOffset = 0.0;  // where u = 0 lies around the y axis, radians from +x to +z

  // u runs once around the y axis (angle 2 pi u + angleOffset from +x towards +z), v from
  // the top pole (0) through the equator (0.5) to the bottom pole (1).
  Vec3 point(double u, double v) const;
};

}  // namespace model
