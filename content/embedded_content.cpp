/*
 * Finds the embedded bytes, wraps them in a stream and runs the matching reader over them. The
 * overloads without arguments only do the lookup and pass the bytes to the span overloads, which
 * can decode bytes from any source.
 */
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
  return objModelMeshData(platform::findResource("MODEL", modelResourceId));
}

MeshData objModelMeshData(std::span<const std::byte> bytes) {
  if (bytes.empty()) {
    return {};
  }
  // The stream keeps a pointer to this buffer, so the buffer is declared first and destroyed last.
  membuf buffer(bytes);
  std::istream input(&buffer);
  try {
    return buildObjMeshData(parseObj(input));
  } catch (const ContentError& error) {
    // The reader knows only the reason, so the resource is named here.
    throw ContentError("embedded model \"MODEL\" 104: " + std::string(error.what()));
  }
}

BmpImage modelTextureImage() {
  return modelTextureImage(platform::findResource("TEXTURE", textureResourceId));
}

BmpImage modelTextureImage(std::span<const std::byte> bytes) {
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
