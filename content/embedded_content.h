#pragma once
// The model and its texture as the executable carries them: resources "MODEL" 104 (OBJ
// text) and "TEXTURE" 105 (24-bit BMP).

#include "content/bmp_reader.h"
#include "content/mesh_data.h"

namespace content {

// The decoded model; empty when the executable has no model. Throws ContentError naming
// the resource and the reason when the model cannot be read.
MeshData objModelMeshData();

// The decoded texture; empty (0 x 0) when the executable has no texture. Throws
// ContentError naming the resource and the reason when it cannot be read.
BmpImage modelTextureImage();

}  // namespace content
