#pragma once
// The show's model: a bronze statue of a tortoise on a low stone plinth, built from smooth
// superellipsoid parts in world coordinates (the show places it with the identity matrix).

#include "assets/model/model_mesh.h"

namespace model {

ModelMesh buildTortoiseStatue();

}  // namespace model
