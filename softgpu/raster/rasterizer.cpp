#include "softgpu/raster/rasterizer.h"

#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "softgpu/raster/clipper.h"
#include "softgpu/raster/output_merger.h"
#include "softgpu/raster/triangle_setup.h"
#include "softgpu/resource.h"

namespace softgpu {
namespace {

// Wide tiles keep the per-row set-up rare; 13 x 19 tiles of an 800 x 600 target keep both
// cores busy.
constexpr int tileWidth = 64;
constexpr int tileHeight = 32;
static_assert(tileWidth <= maxSpan);

PixelBounds drawBounds(const RasterState& state) {
  const Viewport& vp = state.viewport;
  int width = 0;
  int height = 0;
  for (const Resource* target : {state.renderTarget, state.depthBuffer}) {
    if (target != nullptr) {
      width = width == 0 ? static_cast<int>(target->width())
                         : std::min(width, static_cast<int>(target->width()));
      height = height == 0 ? static_cast<int>(target->height())
                           : std::min(height, static_cast<int>(target->height()));
    }
  }
  PixelBounds bounds;
  bounds.minX = std::max({0, state.scissor.left, static_cast<int>(std::ceil(vp.topLeftX))});
  bounds.minY = std::max({0, state.scissor.top, static_cast<int>(std::ceil(vp.topLeftY))});
  bounds.maxX =
      std::min({width, state.scissor.right, static_cast<int>(std::floor(vp.topLeftX + vp.width))}) -
      1;
  bounds.maxY = std::min({height, state.scissor.bottom,
                          static_cast<int>(std::floor(vp.topLeftY + vp.height))}) -
                1;
  return bounds;
}

void setupClipped(const VertexOutput* triangle, const RasterState& state, const PixelBounds& bounds,
                  std::vector<SetupTriangle>& out) {
  SetupTriangle setup;
  const bool depthClip = state.pipeline->desc().rasterizerState.depthClipEnable;
  if (triangleInsideClipVolume(triangle, depthClip)) {
    if (setupTriangle(triangle[0], triangle[1], triangle[2], state, bounds, setup)) {
      out.push_back(setup);
    }
    return;
  }
  VertexOutput polygon[maxClippedVertices];
  const int count =
      clipTriangle(triangle, state.pipeline->program().varyingCount, depthClip, polygon);
  for (int i = 1; i + 1 < count; ++i) {
    if (setupTriangle(polygon[0], polygon[i], polygon[i + 1], state, bounds, setup)) {
      out.push_back(setup);
    }
  }
}

std::int64_t floorDiv(std::int64_t n, std::int64_t d) {  // d > 0
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}

std::int64_t ceilDiv(std::int64_t n, std::int64_t d) {
  return -floorDiv(-n, d);
}

// Narrows [first, last] to the pixels of the row whose centres (at subpixel row sy) lie inside
// the triangle, solving each edge's inequality exactly in integers.
void coveredSpan(const SetupTriangle& t, std::int64_t sy, int& first, int& last) {
  constexpr std::int64_t scale = 1 << subpixelBits;
  constexpr std::int64_t half = scale / 2;
  std::int64_t lowest = first;
  std::int64_t highest = last;
  const std::int64_t firstX = lowest * scale + half;
  const std::int64_t lastX = highest * scale + half;
  for (int i = 0; i < 3; ++i) {
    // Inside when a * X + r > 0 for the subpixel column X = x * scale + half. An edge that
    // holds at both ends of the run holds all along it, and needs no division.
    const std::int64_t r = t.b[i] * sy + t.c[i] + t.bias[i];
    const bool firstInside = t.a[i] * firstX + r > 0;
    const bool lastInside = t.a[i] * lastX + r > 0;
    if (firstInside && lastInside) {
      continue;
    }
    if (!firstInside && !lastInside) {
      highest = lowest - 1;
      break;
    }
    if (t.a[i] > 0) {
      const std::int64_t minX = floorDiv(-r, t.a[i]) + 1;
      lowest = std::max(lowest, ceilDiv(minX - half, scale));
    } else if (t.a[i] < 0) {
      const std::int64_t maxX = ceilDiv(r, -t.a[i]) - 1;
      highest = std::min(highest, floorDiv(maxX - half, scale));
    } else if (r <= 0) {
      highest = lowest - 1;
    }
  }
  first = static_cast<int>(lowest);
  last = static_cast<int>(std::max(highest, lowest - 1));
}

// The interpolation state of one row, advanced one pixel at a time. Varyings go in blocks of
// four so that the per-pixel loops have a fixed length.
struct RowState {
  float weights[3];
  float weightSteps[3];
  float varyings[maxVaryings];  // divided by clip w
  float varyingSteps[maxVaryings];

  void step(int blocks) {
    for (int i = 0; i < 3; ++i) {
      weights[i] += weightSteps[i];
    }
    for (int block = 0; block < blocks; ++block) {
      for (int j = 0; j < 4; ++j) {
        varyings[block * 4 + j] += varyingSteps[block * 4 + j];
      }
    }
  }
};

// Shades and stores the pixels of one triangle inside one rectangle of the target.
class TileRasterizer {
 public:
  TileRasterizer(const RasterState& state)
      : state_(state),
        program_(state.pipeline->program()),
        blend_(state.pipeline->desc().blendState.renderTarget[0]),
        depthStencil_(state.pipeline->desc().depthStencilState),
        minDepth_(std::min(state.viewport.minDepth, state.viewport.maxDepth)),
        maxDepth_(std::max(state.viewport.minDepth, state.viewport.maxDepth)),
        sourceOver_(isSourceOverWithZeroAlpha(blend_)),
        varyingBlocks_(varyingBlocks(program_.varyingCount)) {}

  void draw(const SetupTriangle& t, int x0, int y0, int x1, int y1) const {
    constexpr std::int64_t scale = 1 << subpixelBits;
    constexpr std::int64_t half = scale / 2;
    float colors[maxSpan * 4];  // rgba per pixel, left uninitialised: only shaded ones are read
    bool written[maxSpan];
    for (int y = y0; y <= y1; ++y) {
      int first = x0;
      int last = x1;
      coveredSpan(t, y * scale + half, first, last);
      if (first > last) {
        continue;
      }
      // Barycentric weights and the varyings divided by w at the first pixel centre, then
      // stepped along the row.
      const std::int64_t sx = first * scale + half;
      const std::int64_t sy = y * scale + half;
      RowState row;
      for (int i = 0; i < 3; ++i) {
        row.weights[i] = static_cast<float>(t.a[i] * sx + t.b[i] * sy + t.c[i]) * t.inverseArea;
        row.weightSteps[i] = static_cast<float>(t.a[i] * scale) * t.inverseArea;
      }
      for (int k = 0; k < varyingBlocks_ * 4; ++k) {
        row.varyings[k] = row.weights[0] * t.varyings[0][k] + row.weights[1] * t.varyings[1][k] +
                          row.weights[2] * t.varyings[2][k];
        row.varyingSteps[k] = row.weightSteps[0] * t.varyings[0][k] +
                              row.weightSteps[1] * t.varyings[1][k] +
                              row.weightSteps[2] * t.varyings[2][k];
      }
      float* depthRow = depthRowAt(y);
      bool any = false;
      for (int x = first; x <= last; ++x) {
        written[x - first] = shadePixel(t, x, y, row, depthRow, colors + (x - first) * 4);
        any = any || written[x - first];
        row.step(varyingBlocks_);
      }
      if (any && state_.renderTarget != nullptr) {
        mergeSpan(first, y, last - first + 1, colors, written);
      }
    }
  }

 private:
  // Runs the depth test and the pixel program; false when the depth test rejects the pixel.
  bool shadePixel(const SetupTriangle& t, int x, int y, const RowState& row, float* depthRow,
                  float* rgba) const {
    const float b0 = row.weights[0];
    const float b1 = row.weights[1];
    const float b2 = row.weights[2];
    const float depth =
        std::clamp(b0 * t.depth[0] + b1 * t.depth[1] + b2 * t.depth[2], minDepth_, maxDepth_);

    float* depthTexel = nullptr;
    if (depthRow != nullptr) {
      depthTexel = depthRow + x;
      if (!depthTestPasses(depthStencil_.depthFunc, depth, *depthTexel)) {
        return false;
      }
    }

    PixelInput input;
    // A triangle at one depth from the eye needs no perspective division per pixel.
    const float inverseW =
        t.constantW ? t.inverseW[0] : b0 * t.inverseW[0] + b1 * t.inverseW[1] + b2 * t.inverseW[2];
    const float w = t.constantW ? t.w : 1.0f / inverseW;
    input.position = {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, depth, inverseW};
    for (int block = 0; block < varyingBlocks_; ++block) {
      for (int j = 0; j < 4; ++j) {
        input.varyings[block * 4 + j] = row.varyings[block * 4 + j] * w;
      }
    }
    const core::Float4 color = program_.pixel(input, *state_.resources);
    rgba[0] = color.x;
    rgba[1] = color.y;
    rgba[2] = color.z;
    rgba[3] = color.w;

    if (depthTexel != nullptr && depthStencil_.depthWriteMask == DepthWriteMask::ALL) {
      *depthTexel = depth;
    }
    return true;
  }

  // Blends a run of shaded pixels of one row into the target.
  void mergeSpan(int x0, int y, int count, const float* colors, const bool* written) const {
    Resource& target = *state_.renderTarget;
    const Format format = target.desc().format;
    std::byte* texels = target.memory().data() + std::size_t(y) * target.rowPitch() +
                        std::size_t(x0) * bytesPerElement(format);
    float merged[maxSpan * 4];
    readTargetSpan(format, texels, count, merged);
    for (int i = 0; i < count; ++i) {
      if (!written[i]) {
        continue;
      }
      const float* s = colors + i * 4;
      float* d = merged + i * 4;
      if (sourceOver_) {
        const float inverse = 1.0f - s[3];
        d[0] = s[0] * s[3] + d[0] * inverse;
        d[1] = s[1] * s[3] + d[1] * inverse;
        d[2] = s[2] * s[3] + d[2] * inverse;
        d[3] = s[3] * 0.0f + d[3] * 0.0f;
      } else {
        const core::Float4 blended =
            blendColor(blend_, {s[0], s[1], s[2], s[3]}, {d[0], d[1], d[2], d[3]});
        d[0] = blended.x;
        d[1] = blended.y;
        d[2] = blended.z;
        d[3] = blended.w;
      }
    }
    writeTargetSpan(format, merged, written, count, blend_.renderTargetWriteMask, texels);
  }

  // The depth buffer's row when the draw tests depth, else null.
  float* depthRowAt(int y) const {
    if (state_.depthBuffer == nullptr || !depthStencil_.depthEnable) {
      return nullptr;
    }
    Resource& depth = *state_.depthBuffer;
    return reinterpret_cast<float*>(depth.memory().data() + std::size_t(y) * depth.rowPitch());
  }

  const RasterState& state_;
  const RasterProgram& program_;
  const RenderTargetBlendDesc& blend_;
  const DepthStencilDesc& depthStencil_;
  float minDepth_;
  float maxDepth_;
  bool sourceOver_;
  int varyingBlocks_;
};

}  // namespace

void drawTriangleList(const RasterState& state, std::span<const VertexOutput> vertices) {
  const PixelBounds bounds = drawBounds(state);
  if (bounds.maxX < bounds.minX || bounds.maxY < bounds.minY) {
    return;
  }
  std::vector<SetupTriangle> triangles;
  triangles.reserve(vertices.size() / 3);
  for (std::size_t i = 0; i + 2 < vertices.size(); i += 3) {
    setupClipped(&vertices[i], state, bounds, triangles);
  }
  if (triangles.empty()) {
    return;
  }

  const TileRasterizer rasterizer(state);
  const int tilesX = (bounds.maxX - bounds.minX) / tileWidth + 1;
  const int tilesY = (bounds.maxY - bounds.minY) / tileHeight + 1;
  tbb::parallel_for(tbb::blocked_range2d<int>(0, tilesY, 0, tilesX), [&](const auto& range) {
    for (int ty = range.rows().begin(); ty != range.rows().end(); ++ty) {
      for (int tx = range.cols().begin(); tx != range.cols().end(); ++tx) {
        const int x0 = bounds.minX + tx * tileWidth;
        const int y0 = bounds.minY + ty * tileHeight;
        const int x1 = std::min(x0 + tileWidth - 1, bounds.maxX);
        const int y1 = std::min(y0 + tileHeight - 1, bounds.maxY);
        for (const SetupTriangle& t : triangles) {
          const int cx0 = std::max(x0, t.minX);
          const int cy0 = std::max(y0, t.minY);
          const int cx1 = std::min(x1, t.maxX);
          const int cy1 = std::min(y1, t.maxY);
          if (cx0 <= cx1 && cy0 <= cy1) {
            rasterizer.draw(t, cx0, cy0, cx1, cy1);
          }
        }
      }
    }
  });
}

}  // namespace softgpu
