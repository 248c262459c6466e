#pragma once
// Native programs: the device cannot run HLSL, so each HLSL text has a C++ program beside it
// that does the same arithmetic. A raster program is a vertex function and a pixel function
// over plain structures; it reads its constant buffers, textures and samplers through
// ShaderResources, which checks every read against the root signature and the bound
// descriptors. Programs are registered by name; the HLSL text names its program.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/types.h"
#include "softgpu/shading/shader_register.h"

namespace softgpu {

class ShaderResources;

inline constexpr int maxVertexInputs = 8;
inline constexpr int maxVaryings = 16;

// The vertex's attributes in the order of RasterProgram::inputSemantics, each widened to four
// components with the missing ones (0, 0, 0, 1).
struct VertexInput {
  core::Float4 attributes[maxVertexInputs];
};

// Clip-space position and the values interpolated across the triangle.
struct VertexOutput {
  core::Float4 position;
  float varyings[maxVaryings];
};

// position: pixel centre x and y, depth z, and 1 / clip w; varyings interpolated with
// perspective correction.
struct PixelInput {
  core::Float4 position;
  float varyings[maxVaryings];
};

using VertexFunction = void (*)(const VertexInput& input, const ShaderResources& resources,
                                VertexOutput& output);
// Shades inputs[0..count) into outputs[0..count): for each vertex the very output the vertex
// function gives, with what every vertex of the draw shares read once.
using VertexBlockFunction = void (*)(const VertexInput* inputs, std::size_t count,
                                     const ShaderResources& resources, VertexOutput* outputs);
using PixelFunction = core::Float4 (*)(const PixelInput& input, const ShaderResources& resources);

// A run of pixels of one row, with the inputs the pixel function would get for each, one
// array per component: pixel i lies at (x + i, y) and its PixelInput has position
// (x + i + 0.5, y + 0.5, depth[i], inverseW[i]) and varyings[k][i] for k below the
// program's varying count (varyings[k][0] alone for a program that reads no others, see
// RasterProgram::rowReadsFirstVaryingsOnly).
inline constexpr int maxRowPixels = 64;
struct PixelRow {
  int x = 0;
  int y = 0;
  int count = 0;
  alignas(64) float depth[maxRowPixels];
  alignas(64) float inverseW[maxRowPixels];
  alignas(64) float varyings[maxVaryings][maxRowPixels];
};

// The per-draw part of a row program: reads the constant buffers and textures once and
// leaves what every pixel of the draw shares (positions, speeds, resolved texture views) in
// `drawState`, which has room for RasterProgram::drawStateSize bytes, aligned to 64. It runs
// on the drawing thread before any run of the draw is shaded, and may spread work that the
// runs share over the cores itself (a filter whose pixels read overlapping neighbourhoods
// can filter its whole image once here, each run then reading its pixels' results).
inline constexpr std::size_t maxDrawStateSize = 8192;
using PrepareFunction = void (*)(const ShaderResources& resources, void* drawState);
// Called once every run of the draw is shaded: gives back what `prepare` took (memory kept
// for the next draw). The draw state is not destroyed otherwise.
using ReleaseFunction = void (*)(void* drawState);
// Shades a run: writes four floats (r, g, b, a) per pixel to `rgba`, the very values the
// pixel function gives for the same inputs.
using RowFunction = void (*)(const PixelRow& row, const void* drawState, float* rgba);

struct RasterProgram {
  std::string name;
  std::string vertexEntry = "VSMain";
  std::string pixelEntry = "PSMain";
  std::vector<std::string> inputSemantics;  // e.g. "POSITION", "COLOR", "TEXCOORD"
  int varyingCount = 0;
  std::vector<ShaderRegister> registers;  // every register either function reads
  VertexFunction vertex = nullptr;        // the reference form, always present
  // Optional faster form of `vertex`, which the rasterizer's fast form calls.
  VertexBlockFunction vertexBlock = nullptr;
  PixelFunction pixel = nullptr;  // the reference form, always present
  // Optional faster form of `pixel`: when `row` is set the rasterizer calls `prepare` (if
  // set) once per draw and `row` once per run of pixels.
  PrepareFunction prepare = nullptr;
  RowFunction row = nullptr;
  ReleaseFunction release = nullptr;  // optional, after the draw when `prepare` ran
  // Set when `row` reads the varyings of a run's first pixel only (a full-screen pass whose
  // runs read a prepared image from the texel the first pixel names on): the rasterizer then
  // fills in varyings[k][0] alone, with the value it would have given it.
  bool rowReadsFirstVaryingsOnly = false;
  std::size_t drawStateSize = 0;
  // hashProgramText of the HLSL text the program was written from: the compiler refuses any
  // other text. 0 for programs without a text of their own (tests' programs): any text.
  std::uint64_t writtenFrom = 0;
};

// Registers a program under its name, replacing one registered before under the same name.
void registerRasterProgram(RasterProgram program);

// Null when no program of that name is registered.
const RasterProgram* findRasterProgram(std::string_view name);

}  // namespace softgpu
