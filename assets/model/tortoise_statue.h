#pragma once
// The show's model: a bronze statue of a tortoise on a low stone plinth, built from smooth
// superellipsoid parts in world coordinates (the show places it with the identity matrix).

#include "assets/model/model_mesh.h"

namespace model {

// Where the statue stands: the centre of the plinth's top face, in world coordinates.
Vec3 statueBase();

ModelMesh buildTortoiseStatue();

}  // namespace model
