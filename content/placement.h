#pragma once
// Placing content in the world: the model matrix of one object from a position, three
// rotation angles and a scale.

#include "core/types.h"

namespace content {

// Ry(rotation.y) * Rx(rotation.x) * Rz(rotation.z) * S(scale) * T(position): applied to a
// point it rotates about y, then x, then z (radians), scales along the world axes and
// translates. Only x, y and z of each vector are read.
core::Matrix makeModelMatrix(core::Float4 position, core::Float4 rotation, core::Float4 scale);

}  // namespace content
