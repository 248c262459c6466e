/*
 * Turns corners and faces into indexed lists: each value is rounded to a key, and only a new key
 * adds an entry. Faces count towards the latest part, so beginPart must come before addFace.
 */
#include "assets/model/model_mesh.h"

#include <cmath>
#include <utility>

namespace model {
namespace {

// At 5 decimals 1.000004 and 1.0 both become 100000 and so share an entry.
long long quantize(double value, int decimals) {
  return std::llround(value * std::pow(10.0, decimals));
}

template <typename Value>
int indexOf(std::map<std::tuple<long long, long long, long long>, int>& index,
            std::vector<Value>& list, std::tuple<long long, long long, long long> key,
            const Value& value) {
  // The size before the push is the new entry's index; a known key keeps its first value and
  // index.
  const auto [it, inserted] = index.try_emplace(key, static_cast<int>(list.size()));
  if (inserted) {
    list.push_back(value);
  }
  return it->second;
}

}  // namespace

void ModelBuilder::beginPart(const std::string& name, Vec3 centre, Island island) {
  mesh_.parts.push_back({name, mesh_.faces.size(), 0, centre, island});
}

Corner ModelBuilder::corner(Vec3 position, Vec2 texcoord, Vec3 normal) {
  const Key p{quantize(position.x, positionDecimals), quantize(position.y, positionDecimals),
              quantize(position.z, positionDecimals)};
  const Key t{quantize(texcoord.x, texcoordDecimals), quantize(texcoord.y, texcoordDecimals), 0};
  const Key n{quantize(normal.x, normalDecimals), quantize(normal.y, normalDecimals),
              quantize(normal.z, normalDecimals)};
  return {indexOf(positionIndex_, mesh_.positions, p, position),
          indexOf(texcoordIndex_, mesh_.texcoords, t, texcoord),
          indexOf(normalIndex_, mesh_.normals, n, normal)};
}

void ModelBuilder::addFace(const Face& face) {
  mesh_.faces.push_back(face);
  ++mesh_.parts.back().faceCount;
}

ModelMesh ModelBuilder::finish() {
  // The index maps are not reset, so the builder must not be reused after this.
  return std::move(mesh_);
}

}  // namespace model
