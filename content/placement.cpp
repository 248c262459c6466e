/*
 * Chains core's row-vector matrices into one model matrix, where the leftmost factor reaches the
 * point first.
 */
#include "content/placement.h"

#include "core/math.h"

namespace content {

core::Matrix makeModelMatrix(core::Float4 position, core::Float4 rotation, core::Float4 scale) {
  using namespace core;
  const Matrix rotations =
      matrixMultiply(matrixMultiply(matrixRotationY(rotation.y), matrixRotationX(rotation.x)),
                     matrixRotationZ(rotation.z));
  // Scaling follows the rotations, so a non-uniform scale shears a rotated object.
  return matrixMultiply(matrixMultiply(rotations, matrixScaling(scale.x, scale.y, scale.z)),
                        matrixTranslation(position.x, position.y, position.z));
}

}  // namespace content
