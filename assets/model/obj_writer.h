#pragma once
// Writes the model as Wavefront OBJ text in the form the show reads: "v", "vt" and "vn"
// lines, then triangles "f p/t/n p/t/n p/t/n" with 1-based numbers, CR LF line ends.

#include <string>

#include "assets/model/model_mesh.h"

namespace model {

std::string objText(const ModelMesh& mesh);

}  // namespace model
