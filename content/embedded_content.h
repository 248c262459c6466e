#pragma once
// The model and its texture as the executable carries them: resources "MODEL" 104 (OBJ
// text) and "TEXTURE" 105 (24-bit BMP).

#include <cstddef>
#include <span>

#include "content/bmp_reader.h"
#include "content/mesh_data.h"

namespace content {

// The decoded model; empty when the executable has no model (or objText is empty). Throws
// ContentError naming the resource and the reason when the model cannot be read.
MeshData objModelMeshData();
MeshData objModelMeshData(std::span<const std::byte> objText);

// The decoded texture; empty (0 x 0) when the executable has no texture (or bmpFile is
// empty). Throws
// ContentError naming the resource and the reason when it cannot be read.
BmpImage modelTextureImage();
BmpImage modelTextureImage(std::span<const std::byte> bmpFile);

}  // namespace content
