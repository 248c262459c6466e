/*
 * Clips a triangle one plane at a time, each pass cutting the polygon the previous one left. The
 * quick tests and the clipping share planeDistance, so they agree on which side a vertex lies.
 * They also share the plane order: the four side planes come first and the two depth planes last,
 * so turning depth clipping off just shortens the loops.
 */
#include "softgpu/raster/clipper.h"

namespace softgpu {
namespace {

// Signed distance to each plane; inside when >= 0.
float planeDistance(const core::Float4& p, int plane) {
  switch (plane) {
    case 0:
      return p.w + p.x;
    case 1:
      return p.w - p.x;
    case 2:
      return p.w + p.y;
    case 3:
      return p.w - p.y;
    case 4:
      return p.z;
    default:
      break;
  }
  return p.w - p.z;
}

VertexOutput interpolate(const VertexOutput& inside, const VertexOutput& outside, float t,
                         int varyingCount) {
  // Only the first varyingCount varyings are set; the rest hold no meaningful value.
  VertexOutput v;
  const auto lerp = [t](float a, float b) { return a + (b - a) * t; };
  v.position = {
      lerp(inside.position.x, outside.position.x), lerp(inside.position.y, outside.position.y),
      lerp(inside.position.z, outside.position.z), lerp(inside.position.w, outside.position.w)};
  for (int i = 0; i < varyingCount; ++i) {
    v.varyings[i] = lerp(inside.varyings[i], outside.varyings[i]);
  }
  return v;
}

// Walks the edges a to b, with the modulo closing the loop. An inside a is kept, and an edge that
// changes sides adds its crossing point. With one of three vertices outside, two are kept and two
// edges cross, giving four.
int clipAgainstPlane(const VertexOutput* in, int count, int plane, int varyingCount,
                     VertexOutput* out) {
  int written = 0;
  for (int i = 0; i < count; ++i) {
    const VertexOutput& a = in[i];
    const VertexOutput& b = in[(i + 1) % count];
    const float da = planeDistance(a.position, plane);
    const float db = planeDistance(b.position, plane);
    if (da >= 0.0f) {
      out[written++] = a;
    }
    if ((da >= 0.0f) != (db >= 0.0f)) {
      const bool aInside = da >= 0.0f;
      const VertexOutput& inside = aInside ? a : b;
      const VertexOutput& outside = aInside ? b : a;
      const float dIn = aInside ? da : db;
      const float dOut = aInside ? db : da;
      // The inside distance is at least 0 and the outside one below 0, so the divisor is positive.
      // Distances of 1 and -3 give t = 0.25, a quarter of the way from the inside end.
      out[written++] = interpolate(inside, outside, dIn / (dIn - dOut), varyingCount);
    }
  }
  return written;
}

}  // namespace

bool triangleInsideClipVolume(const VertexOutput& a, const VertexOutput& b, const VertexOutput& c,
                              bool depthClip) {
  const int planes = depthClip ? 6 : 4;
  for (const VertexOutput* v : {&a, &b, &c}) {
    for (int plane = 0; plane < planes; ++plane) {
      // Written as a negated >= so that a NaN distance counts as outside.
      if (!(planeDistance(v->position, plane) >= 0.0f)) {
        return false;
      }
    }
  }
  return true;
}

bool triangleOutsideOnePlane(const VertexOutput& a, const VertexOutput& b, const VertexOutput& c,
                             bool depthClip) {
  // Planes are clipped in order; one that holds all three vertices passes them on unchanged,
  // so the first plane that cuts anything decides, and it leaves nothing when all three lie
  // outside it.
  const int planes = depthClip ? 6 : 4;
  for (int plane = 0; plane < planes; ++plane) {
    const int inside = static_cast<int>(planeDistance(a.position, plane) >= 0.0f) +
                       static_cast<int>(planeDistance(b.position, plane) >= 0.0f) +
                       static_cast<int>(planeDistance(c.position, plane) >= 0.0f);
    if (inside != 3) {
      return inside == 0;
    }
  }
  return false;
}

int clipTriangle(const VertexOutput* triangle, int varyingCount, bool depthClip,
                 VertexOutput* polygon) {
  // Each plane adds at most one vertex: 3 + 6 planes = 9.
  VertexOutput buffers[2][maxClippedVertices + 1];
  int count = 3;
  for (int v = 0; v < 3; ++v) {
    buffers[0][v] = triangle[v];
  }
  const int planes = depthClip ? 6 : 4;
  int current = 0;
  for (int plane = 0; plane < planes && count > 0; ++plane) {
    // The two buffers swap roles after each plane, because cutting in place could overwrite
    // vertices still to be read.
    count = clipAgainstPlane(buffers[current], count, plane, varyingCount, buffers[1 - current]);
    current = 1 - current;
  }
  count = count > maxClippedVertices ? maxClippedVertices : count;
  for (int v = 0; v < count; ++v) {
    polygon[v] = buffers[current][v];
  }
  return count;
}

}  // namespace softgpu
