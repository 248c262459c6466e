#pragma once
// Solid lettering: a glyph's coverage bitmap becomes an extruded mesh one pixel deep. Every
// covered pixel gets a front and a back face, every empty pixel beside covered ones closes
// the side walls, and inner corners are bevelled with 45-degree chamfers. One pixel is 0.04
// scene units and the character cell's top-left corner lies at (-1, 1).

#include "content/mesh_data.h"
#include "platform/glyph_rasterizer.h"

namespace content {

// color carries the face's direction code; texcoord is (X / pitch, Y / height, 0, 1) of the
// corner's cell coordinates. Pixels of the outermost bitmap rows and columns are only
// looked at as neighbours. Throws std::invalid_argument when pixels is smaller than
// pitch x height or pitch is below width.
MeshData buildGlyphMeshData(const platform::GlyphBitmap& glyph);

}  // namespace content
