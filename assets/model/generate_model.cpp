// Build-time generator of the show's model: writes the OBJ text to the path it is given
// and reports the list sizes.

#include <cstdio>
#include <fstream>
#include <iostream>

#include "assets/model/obj_writer.h"
#include "assets/model/tortoise_statue.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <output.obj>\n";
    return 2;
  }
  const model::ModelMesh mesh = model::buildTortoiseStatue();
  std::ofstream out(argv[1], std::ios::binary);
  out << model::objText(mesh);
  if (!out.flush()) {
    std::cerr << "cannot write " << argv[1] << "\n";
    return 1;
  }
  std::printf("model: %zu positions, %zu texture coordinates, %zu normals, %zu triangles\n",
              mesh.positions.size(), mesh.texcoords.size(), mesh.normals.size(), mesh.faces.size());
  return 0;
}
