/*
 * Evaluates a superellipsoid point from two angles: the vertical one sets the height and the
 * ring's size, the horizontal one the place on the ring.
 */
#include "assets/model/superellipsoid.h"

#include <cmath>
#include <numbers>

namespace model {
namespace {

// pow of a negative base with a fractional exponent is NaN, so the sign is put back afterwards.
double signedPower(double value, double exponent) {
  return std::copysign(std::pow(std::abs(value), exponent), value);
}

}  // namespace

Vec3 Superellipsoid::point(double u, double v) const {
  const double around = 2.0 * std::numbers::pi * u + angleOffset;
  const double latitude = std::numbers::pi * (0.5 - v);
  const double ring = signedPower(std::cos(latitude), exponentVertical);
  const double height = signedPower(std::sin(latitude), exponentVertical);
  return {radiusX * ring * signedPower(std::cos(around), exponentAround),
          (height >= 0.0 ? radiusTop : radiusBottom) * height,
          radiusZ * ring * signedPower(std::sin(around), exponentAround)};
}

}  // namespace model
