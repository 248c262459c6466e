#include "reference_tracer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

namespace reference {
namespace {

using core::Float4;

// ---- float arithmetic of the text: HLSL's component-wise float3 / float4 operators ----

struct F3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

F3 operator+(F3 a, F3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
F3 operator-(F3 a, F3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
F3 operator*(F3 a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
Float4 operator+(Float4 a, Float4 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
Float4 operator-(Float4 a, Float4 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
Float4 operator*(Float4 a, Float4 b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w};
}
Float4 operator*(float s, Float4 a) {
  return {s * a.x, s * a.y, s * a.z, s * a.w};
}
Float4 operator*(Float4 a, float s) {
  return {a.x * s, a.y * s, a.z * s, a.w * s};
}
Float4 operator/(Float4 a, float s) {
  return {a.x / s, a.y / s, a.z / s, a.w / s};
}

float dot(F3 a, F3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
F3 abs(F3 a) {
  return {std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)};
}
F3 cross(F3 a, F3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// normalize(v) = v * rsqrt(dot(v, v))
F3 normalize(F3 v) {
  return v * (1.0f / std::sqrt(dot(v, v)));
}
Float4 normalize(Float4 v) {
  return v * (1.0f / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w));
}
F3 xyz(Float4 v) {
  return {v.x, v.y, v.z};
}

// mul(v, M) with M the placement as the shader sees it (the host stores its transpose, which
// the default column-major packing reads back as the placement): column c is sum_r v[r] M[r][c].
Float4 mul(Float4 v, const core::Matrix& m) {
  float out[4];
  for (int c = 0; c < 4; ++c) {
    out[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + v.w * m.m[3][c];
  }
  return {out[0], out[1], out[2], out[3]};
}

// ---- the device's texture sampling: linear filter, clamp addressing ----

Float4 texelAt(const Texture& t, int x, int y) {
  x = std::clamp(x, 0, static_cast<int>(t.width) - 1);
  y = std::clamp(y, 0, static_cast<int>(t.height) - 1);
  return t.texels[static_cast<std::size_t>(y) * t.width + static_cast<std::size_t>(x)];
}

Float4 lerp(Float4 a, Float4 b, float t) {
  return a + (b - a) * t;
}

Float4 sampleLinearClamp(const Texture* t, float u, float v) {
  if (t == nullptr || t->texels.empty() || !std::isfinite(u) || !std::isfinite(v)) {
    return {};
  }
  const float fx = u * static_cast<float>(t->width) - 0.5f;
  const float fy = v * static_cast<float>(t->height) - 0.5f;
  const float x0 = std::floor(fx);
  const float y0 = std::floor(fy);
  const int ix = static_cast<int>(x0);
  const int iy = static_cast<int>(y0);
  const Float4 top = lerp(texelAt(*t, ix, iy), texelAt(*t, ix + 1, iy), fx - x0);
  const Float4 bottom = lerp(texelAt(*t, ix, iy + 1), texelAt(*t, ix + 1, iy + 1), fx - x0);
  return lerp(top, bottom, fy - y0);
}

// ---- double-precision geometry ----

struct D3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};
D3 sub(D3 a, D3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dotD(D3 a, D3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
D3 crossD(D3 a, D3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
D3 corner(const double (&v)[3]) {
  return {v[0], v[1], v[2]};
}

// A barycentric coordinate this close to an edge of the mesh's outline is within reach of a
// float intersector's rounding.
constexpr double outlineMargin = 1e-5;
// Edges count as inside: a shared edge belongs to both of its triangles.
constexpr double insideMargin = 1e-12;
// A ray this close to a triangle's plane meets it where the last bits of its direction put
// it: a float direction's rounding (1e-7) moves the hit along the plane by t * 1e-7 / cosine,
// which at this cosine stays below what a texture sample or position can show.
constexpr double grazingCosine = 1e-2;
// A triangle of another plane met this close to the nearest hit along the ray (relative to
// t) ties with it: which of them a float intersector reports depends on its rounding, and
// packet and single-ray kernels round differently (where a shape stands on the floor, say).
constexpr double tieDistance = 1e-6;

constexpr float tMin = 0.001f;
constexpr float tMax = 1000.0f;

// The unit normal of a triangle's plane.
D3 planeNormal(const WorldTriangle& tri) {
  const D3 v0 = corner(tri.v[0]);
  const D3 n = crossD(sub(corner(tri.v[1]), v0), sub(corner(tri.v[2]), v0));
  const double length = std::sqrt(dotD(n, n));
  return {n.x / length, n.y / length, n.z / length};
}

// Where a ray crosses a triangle's plane within [tMin, tMax]: barycentrics (u, v) of the
// second and third corners; inside when the point lies in the triangle or on its edges;
// doubtful when a float intersector could decide otherwise (next to the mesh's outline, or
// at a grazing angle).
struct Crossing {
  bool inside = false;
  bool nearlyInside = false;  // inside, or within a float intersector's reach of an edge
  bool doubtful = false;
  double t = 0.0;
  double u = 0.0;
  double v = 0.0;
};

Crossing crossTriangle(const WorldTriangle& tri, D3 o, D3 d) {
  Crossing c;
  const D3 v0 = corner(tri.v[0]);
  const D3 e1 = sub(corner(tri.v[1]), v0);
  const D3 e2 = sub(corner(tri.v[2]), v0);
  const D3 normal = crossD(e1, e2);
  const double normalLength = std::sqrt(dotD(normal, normal));
  const D3 p = crossD(d, e2);
  const double det = dotD(e1, p);
  const D3 s = sub(o, v0);
  if (det == 0.0) {
    // Parallel to the plane: a ray inside it may or may not meet the triangle.
    c.doubtful = std::fabs(dotD(s, normal)) <= outlineMargin * normalLength;
    c.t = tMin;
    return c;
  }
  const D3 q = crossD(s, e1);
  c.u = dotD(s, p) / det;
  c.v = dotD(d, q) / det;
  c.t = dotD(e2, q) / det;
  if (!(c.t >= tMin && c.t <= tMax)) {
    return c;
  }
  const double b[3] = {1.0 - c.u - c.v, c.u, c.v};
  const double nearest = std::min({b[0], b[1], b[2]});
  const bool grazing = std::fabs(det) < grazingCosine * normalLength * std::sqrt(dotD(d, d));
  bool nearOutline = false;
  for (int k = 0; k < 3; ++k) {
    nearOutline = nearOutline || (tri.outerEdge[k] && std::fabs(b[k]) <= outlineMargin);
  }
  c.inside = nearest >= -insideMargin;
  c.nearlyInside = nearest >= -outlineMargin;
  c.doubtful = nearest >= -outlineMargin && (nearOutline || grazing);
  return c;
}

// rand's inputs, newPos.xy + time, are rounded to float; a hit position within this
// distance of where a float intersector puts it may round to the neighbouring float.
float positionUncertainty(float coordinate) {
  return 2e-6f + 8.0f * std::numeric_limits<float>::epsilon() * std::fabs(coordinate);
}

bool roundsAlike(float coordinate, float time) {
  const float d = positionUncertainty(coordinate);
  const float sum = coordinate + time;
  return (coordinate - d) + time == sum && (coordinate + d) + time == sum;
}

}  // namespace

// ---- the programs, as the text writes them ----

struct Payload {
  Float4 color;
  F3 rayOrig;
  F3 rayDir;
  F3 normal;
  F3 worldPos;
  std::uint32_t depth = 0;
  std::uint32_t rayType = 0;
  std::uint32_t hit = 0;
};

class Recursion {
 public:
  Recursion(const Tracer& tracer, Pixel& pixel)
      : tracer_(tracer), scene_(tracer.scene_), pixel_(pixel) {}

  void shootRay(Payload& payload) {
    ++pixel_.raysTraced;
    const Hit hit = intersect(payload.rayOrig, payload.rayDir);
    if (!hit.found) {
      miss(payload);
      return;
    }
    closestHit(payload, hit);
  }

  float rand(F3 texCoord, int seed) {
    const float time = scene_.constants.time;
    if (!roundsAlike(texCoord.x, time) || !roundsAlike(texCoord.y, time)) {
      pixel_.wellConditioned = false;
    }
    const float x = texCoord.x + time;
    const float y = texCoord.y + time;
    const float s = std::sin(x * 12.9898f + y * 78.233f + static_cast<float>(seed)) * 43758.5453f;
    return s - std::floor(s);
  }

 private:
  struct Hit {
    bool found = false;
    double t = 0.0;
    std::uint32_t instance = 0;
    std::uint32_t primitive = 0;
    float u = 0.0f;  // weight of the triangle's second corner
    float v = 0.0f;  // weight of its third
  };

  Hit intersect(F3 rayOrigin, F3 rayDirection) {
    Hit best;
    const D3 o{rayOrigin.x, rayOrigin.y, rayOrigin.z};
    const D3 d{rayDirection.x, rayDirection.y, rayDirection.z};
    const double lengthSquared = dotD(d, d);
    if (!(lengthSquared > 0.0) || !std::isfinite(lengthSquared) || !std::isfinite(o.x) ||
        !std::isfinite(o.y) || !std::isfinite(o.z)) {
      return best;  // such a ray meets nothing
    }
    best.t = tMax;
    double closestDoubtful = std::numeric_limits<double>::infinity();
    const WorldTriangle* nearestTriangle = nullptr;
    for (const WorldTriangle& tri : tracer_.triangles_) {
      const Crossing c = crossTriangle(tri, o, d);
      if (c.doubtful) {
        closestDoubtful = std::min(closestDoubtful, c.t);
      }
      if (c.inside && c.t < best.t) {
        nearestTriangle = &tri;
        best = {true,
                c.t,
                tri.instance,
                tri.primitive,
                static_cast<float>(c.u),
                static_cast<float>(c.v)};
      }
    }
    if (closestDoubtful <= (best.found ? best.t : tMax) ||
        (best.found && tied(*nearestTriangle, best.t, o, d))) {
      pixel_.wellConditioned = false;
    }
    return best;
  }

  // Whether a triangle that does not lie in the nearest hit's plane is met as near.
  bool tied(const WorldTriangle& nearestTriangle, double t, D3 o, D3 d) const {
    const D3 bestNormal = planeNormal(nearestTriangle);
    for (const WorldTriangle& tri : tracer_.triangles_) {
      const Crossing c = crossTriangle(tri, o, d);
      if (!c.nearlyInside || !(std::fabs(c.t - t) <= tieDistance * t)) {
        continue;
      }
      const D3 normal = planeNormal(tri);
      if (std::fabs(dotD(normal, bestNormal)) < 0.9999) {
        return true;
      }
    }
    return false;
  }

  static Float4 hitAttribute(Float4 a0, Float4 a1, Float4 a2, float bx, float by) {
    return a0 + bx * (a1 - a0) + by * (a2 - a0);
  }

  void closestHit(Payload& payload, const Hit& hit) {
    if (payload.depth > 2) {
      return;
    }
    const Instance& instance = scene_.instances[hit.instance];
    const Mesh& mesh = *instance.mesh;
    const core::Vertex& v0 = mesh.vertices[mesh.indices[hit.primitive * 3 + 0]];
    const core::Vertex& v1 = mesh.vertices[mesh.indices[hit.primitive * 3 + 1]];
    const core::Vertex& v2 = mesh.vertices[mesh.indices[hit.primitive * 3 + 2]];
    const core::Matrix& modelMatrix = instance.placement;

    F3 norm;
    Float4 vColor;
    if (instance.textured) {
      const Float4 vertexNormal = hitAttribute(v0.color, v1.color, v2.color, hit.u, hit.v);
      const F3 turned = xyz(mul({vertexNormal.x, vertexNormal.y, vertexNormal.z, 0}, modelMatrix));
      norm = xyz(normalize(Float4{turned.x, turned.y, turned.z, vertexNormal.w}));
      const Float4 uv = hitAttribute(v0.texcoord, v1.texcoord, v2.texcoord, hit.u, hit.v);
      const auto material = static_cast<std::size_t>(instance.materialID);
      const Texture* albedo = material < scene_.albedo.size() ? scene_.albedo[material] : nullptr;
      const Float4 texel = sampleLinearClamp(albedo, uv.x, uv.y);
      vColor = {texel.x, texel.y, texel.z, 1.0f};
    } else {
      const F3 faceNormal = cross(xyz(v1.pos) - xyz(v0.pos), xyz(v2.pos) - xyz(v0.pos));
      norm = normalize(xyz(mul({faceNormal.x, faceNormal.y, faceNormal.z, 0}, modelMatrix)));
      vColor = hitAttribute(v0.color, v1.color, v2.color, hit.u, hit.v);
    }
    const F3 newPos = xyz(mul(hitAttribute(v0.pos, v1.pos, v2.pos, hit.u, hit.v), modelMatrix));
    const Float4 emit = vColor * instance.emit;

    if (payload.rayType == 1) {
      payload.hit = instance.emit > 0 ? 1 : 0;
      payload.color = vColor;
      return;
    }
    if (instance.emit > 0) {
      payload.color = emit;
      return;
    }
    ++(instance.textured ? pixel_.texturedSurfacesShaded : pixel_.colouredSurfacesShaded);
    shade(payload, instance, norm, vColor, newPos, emit, instance.textured);
  }

  void shade(Payload& payload, const Instance& instance, F3 norm, Float4 vColor, F3 newPos,
             Float4 emit, bool probeTowardsLight) {
    payload.depth += 1;
    const std::uint32_t localDepth = payload.depth;
    float count = 0;
    Float4 accum{0, 0, 0, 0};
    const float p = 1.0f / (2.0f * 3.14159264f);

    for (int j = 0; j < 9; j++) {
      payload.rayType = 1;
      const F3 light = xyz(scene_.constants.lightPos[j]);
      payload.rayDir = probeTowardsLight ? normalize(light - newPos) : normalize(newPos - light);
      payload.rayOrig = newPos + payload.rayDir * 0.001f;
      shootRay(payload);
      if (payload.hit == 0) {
        continue;
      }
      ++pixel_.probesCounted;
      payload.rayType = 0;
      const float cos_theta = dot(abs(payload.rayDir), abs(norm));
      accum = accum +
              (emit + (cos_theta * (1 - instance.kr) * vColor / 3.14159264f) * payload.color / p);
      count += 1;
    }

    for (int i = 0; i < 4; i++) {
      const float theta = (rand(newPos, i) * 2 - 1) * 3.14159263f;
      const float phi = rand(newPos, 4 + i) * 3.14159263f;
      const F3 dir = normalize(
          F3{std::cos(theta) * std::cos(phi), std::cos(theta) * std::sin(phi), std::sin(theta)} *
              0.3f +
          norm);
      const float cos_theta = dot(abs(dir), abs(norm));
      payload.rayDir = dir;
      payload.rayOrig = newPos + dir * 0.001f;
      payload.depth = localDepth;
      shootRay(payload);
      const Float4 c = payload.color;
      pixel_.coneRaysBroughtColour += c.x != 0 || c.y != 0 || c.z != 0 ? 1 : 0;
      accum = accum +
              (emit + (cos_theta * instance.kr * vColor / (2 * 3.14159264f)) * payload.color / p);
      count += 1;
    }

    payload.color = {accum.x, accum.y, accum.z, count};
    payload.normal = norm;
    payload.worldPos = newPos;
  }

  static void miss(Payload& payload) { payload.color = {0, 0, 0, 0}; }

  const Tracer& tracer_;
  const Scene& scene_;
  Pixel& pixel_;
};

Texture textureFromBgra8(std::span<const std::byte> bytes, std::uint32_t width,
                         std::uint32_t height) {
  Texture texture{width, height, {}};
  for (std::size_t i = 0; i + 3 < bytes.size() && texture.texels.size() < width * height; i += 4) {
    const auto channel = [&](std::size_t k) {
      return static_cast<float>(std::to_integer<unsigned>(bytes[i + k])) / 255.0f;
    };
    texture.texels.push_back({channel(2), channel(1), channel(0), channel(3)});
  }
  return texture;
}

Tracer::Tracer(const Scene& scene) : scene_(scene) {
  for (std::uint32_t i = 0; i < scene.instances.size(); ++i) {
    const Instance& instance = scene.instances[i];
    const Mesh& mesh = *instance.mesh;
    // How many triangles of the mesh use each edge, by its two vertex indices.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edgeUse;
    const auto edgeKey = [&](std::size_t t, int k) {
      const std::uint32_t a = mesh.indices[t * 3 + (k + 1) % 3];
      const std::uint32_t b = mesh.indices[t * 3 + (k + 2) % 3];
      return std::pair{std::min(a, b), std::max(a, b)};
    };
    const std::size_t count = mesh.indices.size() / 3;
    for (std::size_t t = 0; t < count; ++t) {
      for (int k = 0; k < 3; ++k) {
        ++edgeUse[edgeKey(t, k)];
      }
    }
    for (std::size_t t = 0; t < count; ++t) {
      WorldTriangle tri{};
      tri.instance = i;
      tri.primitive = static_cast<std::uint32_t>(t);
      for (int k = 0; k < 3; ++k) {
        const Float4 pos = mesh.vertices[mesh.indices[t * 3 + k]].pos;
        const core::Matrix& m = instance.placement;
        for (int c = 0; c < 3; ++c) {
          tri.v[k][c] = double{pos.x} * m.m[0][c] + double{pos.y} * m.m[1][c] +
                        double{pos.z} * m.m[2][c] + double{m.m[3][c]};
        }
        tri.outerEdge[k] = edgeUse[edgeKey(t, k)] == 1;
      }
      triangles_.push_back(tri);
    }
  }
}

Pixel Tracer::tracePixel(std::uint32_t x, std::uint32_t y) const {
  Pixel pixel;
  Recursion recursion(*this, pixel);
  const shaders::SceneConstantBuffer& sceneCB = scene_.constants;

  float xyX = static_cast<float>(x) / static_cast<float>(scene_.width);
  float xyY = static_cast<float>(y) / static_cast<float>(scene_.height);
  xyX = xyX * 2.0f - 1.0f;
  xyY = xyY * 2.0f - 1.0f;
  xyY = -xyY;
  // mul(float4(xy, 0, 1), invViewProj): the stored matrix reads back transposed.
  const core::Matrix& stored = sceneCB.invViewProj;
  float world[4];
  for (int c = 0; c < 4; ++c) {
    world[c] =
        xyX * stored.m[c][0] + xyY * stored.m[c][1] + 0.0f * stored.m[c][2] + 1.0f * stored.m[c][3];
  }
  const F3 target{world[0] / world[3], world[1] / world[3], world[2] / world[3]};
  const F3 origin = xyz(sceneCB.cameraPos);

  Payload payload;
  payload.rayOrig = origin;
  payload.rayDir = normalize(target - origin);
  recursion.shootRay(payload);

  pixel.color = {payload.color.x / payload.color.w, payload.color.y / payload.color.w,
                 payload.color.z / payload.color.w, 1};
  pixel.normal = {std::fabs(payload.normal.x), std::fabs(payload.normal.y),
                  std::fabs(payload.normal.z), 1};
  pixel.world = {payload.worldPos.x, payload.worldPos.y, payload.worldPos.z, 1};
  return pixel;
}

}  // namespace reference
