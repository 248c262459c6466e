// Start-up costs of the content: the 62 glyph meshes, the model and the texture.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "content/bmp_reader.h"
#include "content/glyph_mesh.h"
#include "content/membuf.h"
#include "content/mesh_list.h"
#include "content/obj_reader.h"
#include "platform/glyph_rasterizer.h"
#include "platform/resources.h"

namespace {

// Both glyph benchmarks share this body, so their results differ by where the rasterizer is
// constructed: once before the timed loop, or anew in each iteration.
void buildGlyphMeshes(platform::GlyphRasterizer& rasterizer, benchmark::State& state) {
  std::size_t vertices = 0;
  for (const char16_t code : content::glyphCharacters()) {
    const content::MeshData mesh = content::buildGlyphMeshData(rasterizer.rasterizeGlyph(code));
    vertices += mesh.vertices.size();
  }
  // Assigned rather than added, so the counter shows the vertices of one pass over the characters
  // however many iterations run.
  state.counters["vertices"] = static_cast<double>(vertices);
}

// Rasterizing and meshing all 62 characters with the font already open.
void BM_BuildAllGlyphMeshes(benchmark::State& state) {
  platform::GlyphRasterizer rasterizer;
  for (auto _ : state) {
    buildGlyphMeshes(rasterizer, state);
  }
}
BENCHMARK(BM_BuildAllGlyphMeshes)->Unit(benchmark::kMillisecond);

// The same including finding and opening the font through fontconfig and FreeType.
void BM_OpenFontAndBuildAllGlyphMeshes(benchmark::State& state) {
  for (auto _ : state) {
    // Constructed inside the loop so that opening the font, and the destructor, count towards the
    // measured time.
    platform::GlyphRasterizer rasterizer;
    buildGlyphMeshes(rasterizer, state);
  }
}
BENCHMARK(BM_OpenFontAndBuildAllGlyphMeshes)->Unit(benchmark::kMillisecond);

// An OBJ text of the shipped model's size and form: 2,222 positions, 3,727 texture
// coordinates, 316 normals and 4,308 triangles, CR LF line ends.
std::string modelSizedObj() {
  std::ostringstream text;
  text << "# model of the shipped size\r\n";
  for (int i = 0; i < 2222; ++i) {
    text << "v " << i * 0.013 << ' ' << -i * 0.007 << ' ' << 1.5 + i * 0.001 << "\r\n";
  }
  for (int i = 0; i < 3727; ++i) {
    text << "vt " << (i % 1000) * 0.001 << ' ' << (i % 997) * 0.001 << "\r\n";
  }
  for (int i = 0; i < 316; ++i) {
    text << "vn 0.267261 " << (i % 2 == 0 ? "0.534522" : "-0.534522") << " 0.801784\r\n";
  }
  for (int i = 0; i < 4308; ++i) {
    text << "f";
    for (int c = 0; c < 3; ++c) {
      // OBJ indices count from 1, hence the + 1 after each modulo, which also keeps them within
      // the lists written above. Face 0 is "f 1/1/1 2/2/1 3/3/1"; in face 2221 the second corner
      // wraps to position 1 and reads 1/2938/10.
      text << ' ' << (i + c) % 2222 + 1 << '/' << (i * 3 + c) % 3727 + 1 << '/' << i % 316 + 1;
    }
    text << "\r\n";
  }
  return text.str();
}

void parseModel(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    // A stream that has been read would start the next parse where the last one stopped, so each
    // iteration makes a new one over the same text. The timed work is the parse and the mesh
    // building together.
    content::membuf buffer(std::as_bytes(std::span(text.data(), text.size())));
    std::istream input(&buffer);
    const content::MeshData mesh = content::buildObjMeshData(content::parseObj(input));
    benchmark::DoNotOptimize(mesh.vertices.data());
  }
  // The total over all iterations, from which the library derives bytes per second.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ParseModelOfTheShippedSize(benchmark::State& state) {
  parseModel(state, modelSizedObj());
}
BENCHMARK(BM_ParseModelOfTheShippedSize)->Unit(benchmark::kMillisecond);

// The model this build embeds, when it embeds one.
void BM_ParseEmbeddedModel(benchmark::State& state) {
  const auto embedded = platform::findResource("MODEL", 104);
  if (embedded.empty()) {
    // SkipWithError marks the run as failed but does not leave the function, so the return is
    // needed.
    state.SkipWithError("no embedded model");
    return;
  }
  parseModel(state, std::string(reinterpret_cast<const char*>(embedded.data()), embedded.size()));
}
BENCHMARK(BM_ParseEmbeddedModel)->Unit(benchmark::kMillisecond);

// A 1,024 x 1,024 24-bit bottom-up file like the shipped texture.
std::string textureSizedBmp() {
  std::string bytes(54, '\0');
  // Writes the value low byte first, as BMP headers store it: 1024 at offset 18 becomes the bytes
  // 0, 4, 0, 0.
  const auto put32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
  };
  bytes[0] = 'B';
  bytes[1] = 'M';
  put32(2, 54 + 3 * 1024 * 1024);
  // The pixels start after the 14-byte file header and the 40-byte info header. A row is 3 x 1024
  // = 3072 bytes, already a multiple of 4, so the pixel data needs no row padding.
  put32(10, 54);
  put32(14, 40);
  put32(18, 1024);
  // A positive height is what marks the rows as stored bottom-up.
  put32(22, 1024);
  bytes[26] = 1;
  bytes[28] = 24;
  for (std::uint32_t i = 0; i < 3 * 1024 * 1024; ++i) {
    bytes.push_back(static_cast<char>(i * 31));
  }
  return bytes;
}

void BM_DecodeTexture(benchmark::State& state) {
  const std::string bytes = textureSizedBmp();
  for (auto _ : state) {
    // The string stream copies the bytes, so that copy of about 3 MB is part of each measured
    // iteration.
    std::istringstream input(bytes);
    benchmark::DoNotOptimize(content::decodeBmp(input).pixels.data());
  }
}
BENCHMARK(BM_DecodeTexture)->Unit(benchmark::kMillisecond);

}  // namespace
