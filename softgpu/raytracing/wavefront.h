#pragma once
// The batched ("wavefront") dispatch of one tile of pixels. Each pixel's programs run on a
// fiber, exactly as they would one ray at a time: when a program traces a ray, its fiber
// parks the ray and yields. Once every fiber has parked a ray or run out of work, the rays
// parked are traced together and the fibers resumed, each with its own result; a fiber whose
// pixel is done goes on with the tile's next pixel. Each pixel's programs therefore see the
// same calls, in the same order, with the same payloads; only the moment at which Embree
// answers changes.
//
// A ray-generation program for whole tiles runs on the thread itself: its
// traceRaysOfPixels call traces all the tile's rays at once, then the fibers take the
// pixels' closest-hit and miss programs as jobs, one after another, parking only when such a
// program traces rays of its own.

#include <cstdint>

#include "softgpu/raytracing/raytracing_program.h"

namespace softgpu {

struct DispatchTables;

// Runs the ray-generation program of every pixel of the rect, on the calling thread.
void traceTileInWaves(const DispatchTables& tables, const PixelRect& tile);

}  // namespace softgpu
