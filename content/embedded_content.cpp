#include "content/embedded_content.h"

#include <istream>

#include "content/content_error.h"
#include "content/membuf.h"
#include "content/obj_reader.h"
#include "platform/resources.h"

namespace content {
namespace {

constexpr int modelResourceId = 104;
constexpr int textureResourceId = 105;

}  // namespace

MeshData objModelMeshData() {
  const auto bytes = platform::findResource("MODEL", modelResourceId);
  if (bytes.empty()) {
    return {};
  }
  membuf buffer(bytes);
  std::istream input(&buffer);
  try {
    return buildObjMeshData(parseObj(input));
  } catch (const ContentError& error) {
    throw ContentError("embedded model \"MODEL\" 104: " + std::string(error.what()));
  }
}

BmpImage modelTextureImage() {
  const auto bytes = platform::findResource("TEXTURE", textureResourceId);
  if (bytes.empty()) {
    return {};
  }
  membuf buffer(bytes);
  std::istream input(&buffer);
  try {
    return decodeBmp(input);
  } catch (const ContentError& error) {
    throw ContentError("embedded texture \"TEXTURE\" 105: " + std::string(error.what()));
  }
}

}  // namespace content
