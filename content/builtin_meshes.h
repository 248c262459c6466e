#pragma once
// The two meshes whose geometry is constant data: the Cornell box room and the unit quad of
// the display panels.

#include "content/mesh_data.h"

namespace content {

// The room in its own units (about 0 to 559): 15 quadrilaterals, 60 vertices, 90 indices.
// Colour is the surface's RGBA colour; texcoord is (1, 1, 1, 1) everywhere.
MeshData cornellBoxMeshData();

// The quad from (-1, -1) to (1, 1) at z = 0: colour carries its normal (0, 0, 1), texcoord
// (u, v) with v running downward to match top-down image rows.
MeshData quadMeshData();

}  // namespace content
