#pragma once
// The two solids built by code: the white cube (stretched into the ceiling panel) and the
// checkered ball.

#include "content/mesh_data.h"

namespace content {

// Side 2 centred at the origin: six faces of four vertices, colour white, texcoord the
// face's outward normal with w = 1.
MeshData cubeMeshData();

// Unit sphere, poles on the y axis, 16 segments around y by 8 bands: 128 quads whose
// colours alternate between a and b like a chessboard; texcoord equals pos.
MeshData checkerSphereMeshData(core::Float4 a, core::Float4 b);

}  // namespace content
