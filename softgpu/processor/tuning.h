#pragma once
// The device's machine-tuned sizes in one place: how work is cut into tiles, blocks and
// batches for the caches and the cores of the machine it runs on. Changing one changes
// speed only, never a picture (the tests that compare fast paths with their references hold
// that). Each says what was measured behind it; "not measured" marks a value chosen by
// reasoning alone, to be measured before it is taken as tuned. Measurements on the 2-core
// AVX-512 machine described in the README's Performance section.

#include <cstddef>
#include <cstdint>

namespace softgpu::tuning {

// --- Ray dispatch ---

// Tiles of the batched dispatch, at most this many rows and columns (halved until within
// these bounds, tiles come out at half to all of them). Wide rather than square: the
// outputs' rows and the rows of the textures the camera rays meet are read and written in
// long runs. Measured with glowroom-framebench: 19 x 100 pixels at 800 x 600 faster than
// 19 x 25 or 38 x 100.
inline constexpr std::uint32_t batchedTileRows = 32;
inline constexpr std::uint32_t batchedTileColumns = 128;
// Tiles of the one-ray-at-a-time reference dispatch: a reference form, not tuned.
inline constexpr std::uint32_t referenceTileSize = 16;

// Fibers per thread of the batched dispatch: enough rays per batch for full packets of every
// program position that many pixels share, few enough that the fibers' stacks stay in the
// cache. Not measured against other counts.
inline constexpr std::size_t fibersPerThread = 64;
// A fiber's stack: programs nest a few TraceRay calls deep with small frames; sanitizers
// widen every frame. Not a speed setting: the guard below each stack catches an overflow.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr std::size_t fiberStackBytes = 1024 * 1024;
#else
inline constexpr std::size_t fiberStackBytes = 128 * 1024;
#endif

// Rays of one program position go to Embree as a packet once this many share it: packets
// pay off once they are full, below that single rays are as fast (Embree's 16-wide packets
// on AVX-512; README, Performance: the dispatch at 1.4 times Embree alone in packets).
inline constexpr std::size_t packetSize = 16;
// Rays count as coherent when their directions lie within about 37 degrees of the group's
// first: probes from one patch of a surface toward one light stay far inside it. Not
// measured against other angles.
inline constexpr float coherentCosine = 0.8f;
// The incoherent rest of a batch goes in 16-ray packets; a last packet of fewer rays than
// this goes one ray at a time instead. Not measured: chosen because a packet costs about as
// much as a full one however few of its lanes are in use.
inline constexpr std::size_t shortestPacket = 8;

// --- Raster ---

// Raster tiles: wide tiles keep the per-row set-up rare and fit one row run of a row
// program; the 13 x 19 tiles of an 800 x 600 target keep both cores busy.
inline constexpr int rasterTileWidth = 64;
inline constexpr int rasterTileHeight = 32;

// Queues of draws with fewer vertices in all are shaded on the calling thread; larger ones
// in blocks of shadeBlock vertices spread over the cores. Not measured against other sizes.
inline constexpr std::size_t parallelVertexCount = 512;
inline constexpr std::size_t shadeBlock = 256;
// Runs of fewer triangles are set up on the calling thread; larger ones in blocks of
// setupBlock triangles spread over the cores, each shading the vertices it uses. Not
// measured against other sizes.
inline constexpr std::size_t parallelSetupTriangles = 256;
inline constexpr std::size_t setupBlock = 128;
// How many vertices ahead a program's block form asks for the vertex data it fetches. In a
// one-thread profile of the texts' pass the fetch took 9.9 % of the samples with no
// prefetch (two thirds of them waiting on the first load of a vertex), 7.7 to 8.6 % with 8,
// 5.9 % with 32 and 4.8 % with 64 vertices (3 KiB of 48-byte vertices) ahead.
inline constexpr std::size_t vertexPrefetchAhead = 64;
// The triangles of a run are set up, binned and rasterised in chunks of this many blocks,
// so that a chunk's set-up triangles stay in the cache between set-up and rasterising. Not
// measured against other sizes.
inline constexpr std::size_t chunkBlocks = 32;
// Runs of at least this many pixels step their weights and varyings in one loop; shorter
// ones, the most of a text's, interpolate each pixel's inputs in one pass in the fast form.
// Not measured against other lengths.
inline constexpr int longRun = 16;
// Runs narrower than this find their covered pixels by stepping the edge values rather
// than dividing. Not measured against other widths.
inline constexpr int narrowRun = 16;

// --- Presentation ---

// Rows converted to the 8-bit picture per task. Not measured against other sizes.
inline constexpr std::uint32_t presentationRowBlock = 16;

// Window rows stretched per task; each block stretches across the picture rows it needs
// once more than a single pass over the window would. Not measured against other sizes.
inline constexpr std::uint32_t windowStretchRowBlock = 64;

// --- Copies ---

// CopyResource spreads copies of at least two such blocks over the cores: the frame copies
// three 3.8 MB images, each a memory-bound stretch the other core would otherwise wait out.
inline constexpr std::size_t copyBlockBytes = 512 * 1024;

}  // namespace softgpu::tuning
