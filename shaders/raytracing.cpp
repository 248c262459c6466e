// Native program of raytracing.hlsl: the ray-generation, closest-hit and miss programs.

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__aarch64__)
#include <arm_neon.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "shaders/embedded_texts.h"
#include "shaders/programs.h"
#include "shaders/raytracing_constants.h"
#include "shaders/raytracing_terms.h"
#include "softgpu/processor/isa.h"
#include "softgpu/processor/lanes.h"
#include "softgpu/raytracing/raytracing_context.h"
#include "softgpu/shading/row_sampler.h"

namespace shaders {
namespace {

using core::Float4;
using softgpu::RayTracingContext;
using softgpu::RegisterType;

constexpr float coneAnglePi = 3.14159263f;  // the cone angles use this value of pi
constexpr std::uint32_t maxShadedDepth = 2;

// Registers of the library.
constexpr std::uint32_t sceneConstantsRegister = 0;  // b0
constexpr std::uint32_t instanceRegister = 1;        // b1
constexpr std::uint32_t indicesRegister = 1;         // t1
constexpr std::uint32_t verticesRegister = 2;        // t2
constexpr std::uint32_t albedoRegister = 3;          // t3
constexpr std::uint32_t linearSamplerRegister = 0;   // s0
constexpr std::uint32_t colorOutputRegister = 0;     // u0
constexpr std::uint32_t normalOutputRegister = 1;    // u1
constexpr std::uint32_t worldOutputRegister = 2;     // u2

// float3 and float4 arithmetic as the HLSL text writes it.
Float3 operator+(Float3 a, Float3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Float3 operator-(Float3 a, Float3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Float3 operator*(Float3 a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
Float4 operator+(Float4 a, Float4 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
}
Float4 operator-(Float4 a, Float4 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
Float4 operator*(Float4 a, float s) {
  return {a.x * s, a.y * s, a.z * s, a.w * s};
}

float dot(Float3 a, Float3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Float3 abs3(Float3 a) {
  return {std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)};
}
Float3 xyz(Float4 a) {
  return {a.x, a.y, a.z};
}
Float3 cross(Float3 a, Float3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Float3 normalize(Float3 a) {
  return a * (1.0f / std::sqrt(dot(a, a)));
}
Float4 normalize4(Float4 a) {
  return a * (1.0f / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w));
}

// mul(v, m) for a matrix written transposed into a constant buffer of default packing.
Float4 mulRowVector(Float4 v, const core::Matrix& stored) {
  float out[4];
  for (int r = 0; r < 4; ++r) {
    out[r] =
        stored.m[r][0] * v.x + stored.m[r][1] * v.y + stored.m[r][2] * v.z + stored.m[r][3] * v.w;
  }
  return {out[0], out[1], out[2], out[3]};
}

// The placement's rotation and scale turn the normal's x, y, z; its stored w is kept (the
// meshes store 1), and the four components are normalised together.
Float3 placedNormal(Float4 normal, const core::Matrix& stored) {
  const Float4 turned = mulRowVector({normal.x, normal.y, normal.z, 0.0f}, stored);
  return xyz(normalize4({turned.x, turned.y, turned.z, normal.w}));
}

// rand's two halves, around its sine: the argument, and the fraction of the scaled sine.
float randArgument(float texCoordX, float texCoordY, float time, int seed) {
  return (texCoordX + time) * 12.9898f + (texCoordY + time) * 78.233f + static_cast<float>(seed);
}
float randFromSine(float sine) {
  const float x = sine * 43758.5453f;
  return x - std::floor(x);
}

float rand(float texCoordX, float texCoordY, float time, int seed) {
  return randFromSine(std::sin(randArgument(texCoordX, texCoordY, time, seed)));
}

Float4 hitAttribute(Float4 a0, Float4 a1, Float4 a2,
                    const softgpu::BuiltInTriangleIntersectionAttributes& attributes) {
  return a0 + (a1 - a0) * attributes.barycentrics[0] + (a2 - a0) * attributes.barycentrics[1];
}

const SceneConstantBuffer& sceneConstants(const RayTracingContext& context) {
  return context.globals().constantsInPlace<SceneConstantBuffer>(sceneConstantsRegister);
}

// Reads of buffers outside their bytes give zeros, as out-of-range loads do.
template <class T>
T load(std::span<const std::byte> bytes, std::size_t offset) {
  T value{};
  if (offset <= bytes.size() && bytes.size() - offset >= sizeof(T)) {
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
  }
  return value;
}

// Room for a copy of an instance's constants, left uninitialised until a copy is made (a
// std::optional's room is zeroed on every hit, which costs more than the hit's reads).
struct InstanceScratch {
  InstanceScratch() {}
  union {
    InstanceConstantBuffer copy;
  };
};

// The instance's constants, read in place when the record's buffer holds them whole;
// otherwise copied into `scratch`, zeros beyond the buffer (the program reads 76 bytes). The
// scratch copy is made only then: filling it on every hit would cost more than the reads.
const InstanceConstantBuffer& instanceConstants(std::span<const std::byte> bytes,
                                                InstanceScratch& scratch) {
  if (bytes.size() >= sizeof(InstanceConstantBuffer) &&
      reinterpret_cast<std::uintptr_t>(bytes.data()) % alignof(InstanceConstantBuffer) == 0) {
    return *reinterpret_cast<const InstanceConstantBuffer*>(bytes.data());
  }
  InstanceConstantBuffer& copy = *new (&scratch.copy) InstanceConstantBuffer{};
  const std::size_t readBytes = offsetof(InstanceConstantBuffer, padding);
  if (bytes.size() >= readBytes) {
    std::memcpy(static_cast<void*>(&copy), bytes.data(), readBytes);
  }
  return copy;
}

const InstanceConstantBuffer& instanceConstants(const RayTracingContext& context,
                                                InstanceScratch& scratch) {
  return instanceConstants(context.localBuffer(RegisterType::CONSTANT_BUFFER, instanceRegister),
                           scratch);
}

// The three corners of a triangle, read in place from the vertex buffer. A corner whose
// index or vertex lies outside its buffer reads as zeros, as out-of-range loads do.
struct Triangle {
  const core::Vertex* v[3];
};

const core::Vertex* vertexAt(std::span<const std::byte> vertices, std::uint32_t index) {
  static const core::Vertex zeros{};
  const std::size_t offset = std::size_t{index} * sizeof(core::Vertex);
  if (offset > vertices.size() || vertices.size() - offset < sizeof(core::Vertex)) {
    return &zeros;
  }
  return reinterpret_cast<const core::Vertex*>(vertices.data() + offset);
}

Triangle fetchTriangle(std::span<const std::byte> indices, std::span<const std::byte> vertices,
                       std::uint32_t primitiveIndex) {
  Triangle triangle;
  for (int k = 0; k < 3; ++k) {
    const auto index = load<std::uint32_t>(indices, primitiveIndex * 12ull + k * 4ull);
    triangle.v[k] = vertexAt(vertices, index);
  }
  return triangle;
}

Triangle fetchTriangle(const RayTracingContext& context, std::uint32_t primitiveIndex) {
  return fetchTriangle(context.localBuffer(RegisterType::SHADER_RESOURCE, indicesRegister),
                       context.localBuffer(RegisterType::SHADER_RESOURCE, verticesRegister),
                       primitiveIndex);
}

softgpu::RayDesc rayFrom(Float3 origin, Float3 direction) {
  softgpu::RayDesc ray;
  ray.origin[0] = origin.x;
  ray.origin[1] = origin.y;
  ray.origin[2] = origin.z;
  ray.direction[0] = direction.x;
  ray.direction[1] = direction.y;
  ray.direction[2] = direction.z;
  ray.tMin = 0.001f;
  ray.tMax = 1000.0f;
  return ray;
}

softgpu::RayDesc rayOf(const RayPayload& payload) {
  return rayFrom(payload.rayOrig, payload.rayDir);
}

void shootRay(RayTracingContext& context, RayPayload& payload) {
  context.traceRay(rayOf(payload), 0xFF, 0, 1, 0, &payload);
}

// Sets up the payload of pixel (x, y)'s camera ray, before it is traced. Each field is set
// from values in registers or in the constants: a copy of a Float3 or payload just built in
// memory would be read back in wider pieces than it was written, which stalls the processor.
void startCameraRay(const RayTracingContext& context, std::uint32_t x, std::uint32_t y,
                    RayPayload& payload) {
  const SceneConstantBuffer& scene = sceneConstants(context);
  const float ndcX =
      static_cast<float>(x) / static_cast<float>(context.dispatchWidth()) * 2.0f - 1.0f;
  const float ndcY =
      -(static_cast<float>(y) / static_cast<float>(context.dispatchHeight()) * 2.0f - 1.0f);
  const Float4 world = mulRowVector({ndcX, ndcY, 0.0f, 1.0f}, scene.invViewProj);
  const Float3 target{world.x / world.w, world.y / world.w, world.z / world.w};
  payload = RayPayload{};
  payload.rayOrig = xyz(scene.cameraPos);
  payload.rayDir = normalize(target - xyz(scene.cameraPos));
}

void writePixel(RayTracingContext& context, std::uint32_t x, std::uint32_t y,
                const RayPayload& payload) {
  const Float4 color = payload.color;
  context.writeOutput(colorOutputRegister, x, y,
                      {color.x / color.w, color.y / color.w, color.z / color.w, 1.0f});
  const Float3 n = abs3(payload.normal);
  context.writeOutput(normalOutputRegister, x, y, {n.x, n.y, n.z, 1.0f});
  const Float3 p = payload.worldPos;
  context.writeOutput(worldOutputRegister, x, y, {p.x, p.y, p.z, 1.0f});
}

void rayGeneration(RayTracingContext& context, std::uint32_t x, std::uint32_t y) {
  RayPayload payload;
  startCameraRay(context, x, y, payload);
  shootRay(context, payload);
  writePixel(context, x, y, payload);
}

// Pixel order within a tile: 4 x 4 blocks, so that the camera rays traced side by side
// form compact bundles. A block's row is a run of up to four pixels computed together.
constexpr std::uint32_t rayBlock = 4;

// The camera-ray directions of the four pixels from (x, y) rightwards, one pixel per lane,
// as startCameraRay computes them: the same IEEE operations in the same order, so the same
// values.
using softgpu::FloatLanes4;

struct CameraRayLanes {
  FloatLanes4 x;
  FloatLanes4 y;
  FloatLanes4 z;
};

// One vector square root (this file is built without the compiler's vectoriser of
// straight-line code, which would otherwise combine the lanes' roots).
[[gnu::always_inline]] inline FloatLanes4 squareRoots(FloatLanes4 values) {
#if defined(__x86_64__)
  return _mm_sqrt_ps(values);
#elif defined(__aarch64__)
  return vsqrtq_f32(values);
#else
  return FloatLanes4{std::sqrt(values[0]), std::sqrt(values[1]), std::sqrt(values[2]),
                     std::sqrt(values[3])};
#endif
}

[[gnu::always_inline]] inline CameraRayLanes aimCameraRays(const SceneConstantBuffer& scene,
                                                           FloatLanes4 ndcX, float ndcY) {
  FloatLanes4 world[4];
  for (int r = 0; r < 4; ++r) {
    const float* m = scene.invViewProj.m[r];
    world[r] = ((m[0] * ndcX + m[1] * ndcY) + m[2] * 0.0f) + m[3] * 1.0f;
  }
  const Float3 origin = xyz(scene.cameraPos);
  const FloatLanes4 dx = world[0] / world[3] - origin.x;
  const FloatLanes4 dy = world[1] / world[3] - origin.y;
  const FloatLanes4 dz = world[2] / world[3] - origin.z;
  const FloatLanes4 lengthSquared = (dx * dx + dy * dy) + dz * dz;
  const FloatLanes4 scale = 1.0f / squareRoots(lengthSquared);
  return {dx * scale, dy * scale, dz * scale};
}

#if defined(__x86_64__)
// aimCameraRays for a whole bundle at once, rows after one another in the lanes (each row's
// four columns, then the next row's): the same operations lane by lane, on wider registers,
// so that a bundle takes a quarter (AVX-512) or half (AVX2) of the divisions and square roots,
// whose throughput bounds the aiming. `ndcY` holds each row's value; the directions go to
// dirX, dirY and dirZ, 16 floats each.
using AimBundle = void (*)(const SceneConstantBuffer& scene, FloatLanes4 ndcX, const float* ndcY,
                           float* dirX, float* dirY, float* dirZ);

[[gnu::target("avx512f")]] void aimBundleAvx512(const SceneConstantBuffer& scene, FloatLanes4 ndcX,
                                                const float* ndcY, float* dirX, float* dirY,
                                                float* dirZ) {
  // Built lane by lane: the broadcast and square root intrinsics that leave lanes undefined
  // draw a false warning from this compiler's headers.
  const __m512 x =
      _mm512_setr_ps(ndcX[0], ndcX[1], ndcX[2], ndcX[3], ndcX[0], ndcX[1], ndcX[2], ndcX[3],
                     ndcX[0], ndcX[1], ndcX[2], ndcX[3], ndcX[0], ndcX[1], ndcX[2], ndcX[3]);
  const __m512 y =
      _mm512_setr_ps(ndcY[0], ndcY[0], ndcY[0], ndcY[0], ndcY[1], ndcY[1], ndcY[1], ndcY[1],
                     ndcY[2], ndcY[2], ndcY[2], ndcY[2], ndcY[3], ndcY[3], ndcY[3], ndcY[3]);
  __m512 world[4];
  for (int r = 0; r < 4; ++r) {
    const float* m = scene.invViewProj.m[r];
    world[r] = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(m[0]), x),
                                                         _mm512_mul_ps(_mm512_set1_ps(m[1]), y)),
                                           _mm512_set1_ps(m[2] * 0.0f)),
                             _mm512_set1_ps(m[3] * 1.0f));
  }
  const Float3 origin = xyz(scene.cameraPos);
  const __m512 dx = _mm512_sub_ps(_mm512_div_ps(world[0], world[3]), _mm512_set1_ps(origin.x));
  const __m512 dy = _mm512_sub_ps(_mm512_div_ps(world[1], world[3]), _mm512_set1_ps(origin.y));
  const __m512 dz = _mm512_sub_ps(_mm512_div_ps(world[2], world[3]), _mm512_set1_ps(origin.z));
  const __m512 lengthSquared = _mm512_add_ps(
      _mm512_add_ps(_mm512_mul_ps(dx, dx), _mm512_mul_ps(dy, dy)), _mm512_mul_ps(dz, dz));
  const __m512 scale =
      _mm512_div_ps(_mm512_set1_ps(1.0f), _mm512_maskz_sqrt_ps(0xFFFF, lengthSquared));
  _mm512_storeu_ps(dirX, _mm512_mul_ps(dx, scale));
  _mm512_storeu_ps(dirY, _mm512_mul_ps(dy, scale));
  _mm512_storeu_ps(dirZ, _mm512_mul_ps(dz, scale));
}

[[gnu::target("avx2")]] void aimBundleAvx2(const SceneConstantBuffer& scene, FloatLanes4 ndcX,
                                           const float* ndcY, float* dirX, float* dirY,
                                           float* dirZ) {
  const __m256 x = _mm256_insertf128_ps(_mm256_castps128_ps256(ndcX), ndcX, 1);
  const Float3 origin = xyz(scene.cameraPos);
  for (int half = 0; half < 2; ++half) {  // rows 0 and 1, then 2 and 3
    const float top = ndcY[half * 2];
    const float bottom = ndcY[half * 2 + 1];
    const __m256 y = _mm256_setr_ps(top, top, top, top, bottom, bottom, bottom, bottom);
    __m256 world[4];
    for (int r = 0; r < 4; ++r) {
      const float* m = scene.invViewProj.m[r];
      world[r] = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m[0]), x),
                                                           _mm256_mul_ps(_mm256_set1_ps(m[1]), y)),
                                             _mm256_set1_ps(m[2] * 0.0f)),
                               _mm256_set1_ps(m[3] * 1.0f));
    }
    const __m256 dx = _mm256_sub_ps(_mm256_div_ps(world[0], world[3]), _mm256_set1_ps(origin.x));
    const __m256 dy = _mm256_sub_ps(_mm256_div_ps(world[1], world[3]), _mm256_set1_ps(origin.y));
    const __m256 dz = _mm256_sub_ps(_mm256_div_ps(world[2], world[3]), _mm256_set1_ps(origin.z));
    const __m256 lengthSquared = _mm256_add_ps(
        _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
    const __m256 scale = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(lengthSquared));
    _mm256_storeu_ps(dirX + half * 8, _mm256_mul_ps(dx, scale));
    _mm256_storeu_ps(dirY + half * 8, _mm256_mul_ps(dy, scale));
    _mm256_storeu_ps(dirZ + half * 8, _mm256_mul_ps(dz, scale));
  }
}

// The wide aiming of the active instruction-set path; none on the baseline path, which aims
// a row at a time.
AimBundle aimBundleForActiveIsa() {
  static const AimBundle aim =
      softgpu::forActiveIsa<AimBundle>(nullptr, aimBundleAvx2, aimBundleAvx512);
  return aim;
}
#endif

// startCameraRay for the pixels of a bundle: `rows` (1 to 4) rows of `count` (1 to 4) pixels
// from (x, y), row after row. The rows' directions are computed side by side, so that their
// chains of divisions and square roots overlap; each pixel's ray is set up in `rays` as
// rayOf gives it, straight from the registers.
void startCameraRays(const RayTracingContext& context, std::uint32_t x, std::uint32_t y,
                     std::uint32_t count, std::uint32_t rows, RayPayload* payloads,
                     softgpu::PixelRay* rays) {
  const SceneConstantBuffer& scene = sceneConstants(context);
  const auto first = static_cast<float>(static_cast<int>(x));
  const FloatLanes4 column = {first, static_cast<float>(static_cast<int>(x + 1)),
                              static_cast<float>(static_cast<int>(x + 2)),
                              static_cast<float>(static_cast<int>(x + 3))};
  const FloatLanes4 ndcX = column / static_cast<float>(context.dispatchWidth()) * 2.0f - 1.0f;
  alignas(64) float dirX[rayBlock][4];
  alignas(64) float dirY[rayBlock][4];
  alignas(64) float dirZ[rayBlock][4];
  float ndcY[rayBlock];
  for (std::uint32_t r = 0; r < rayBlock; ++r) {
    ndcY[r] =
        -(static_cast<float>(y + r) / static_cast<float>(context.dispatchHeight()) * 2.0f - 1.0f);
  }
#if defined(__x86_64__)
  if (const AimBundle aim = aimBundleForActiveIsa(); aim != nullptr) {
    aim(scene, ndcX, ndcY, dirX[0], dirY[0], dirZ[0]);
  } else
#endif
  {
    for (std::uint32_t r = 0; r < rayBlock; ++r) {
      const CameraRayLanes lanes = aimCameraRays(scene, ndcX, ndcY[r]);
      std::memcpy(dirX[r], &lanes.x, sizeof lanes.x);
      std::memcpy(dirY[r], &lanes.y, sizeof lanes.y);
      std::memcpy(dirZ[r], &lanes.z, sizeof lanes.z);
    }
  }
  const Float3 origin = xyz(scene.cameraPos);
#if defined(__x86_64__)
  // Each pixel's payload and ray stored a vector at a time: the direction with tMax after it
  // (a 4 x 4 transpose of the row's lanes), the origin with tMin after it, and zeros. The
  // same values as the field-by-field form below, fewer stores.
  static_assert(offsetof(RayPayload, rayOrig) == 16 && offsetof(RayPayload, rayDir) == 28 &&
                offsetof(RayPayload, depth) == 64 && sizeof(RayPayload) == 76);
  static_assert(offsetof(softgpu::PixelRay, ray) == 8 &&
                offsetof(softgpu::PixelRay, payload) == 40);
  static_assert(offsetof(softgpu::RayDesc, direction) == 16 && sizeof(softgpu::RayDesc) == 32);
  const __m128 originAndNear = _mm_setr_ps(origin.x, origin.y, origin.z, 0.001f);
  const __m128 zero = _mm_setzero_ps();
  for (std::uint32_t r = 0; r < rows; ++r) {
    __m128 dx = _mm_load_ps(dirX[r]);
    __m128 dy = _mm_load_ps(dirY[r]);
    __m128 dz = _mm_load_ps(dirZ[r]);
    __m128 far = _mm_set1_ps(1000.0f);
    _MM_TRANSPOSE4_PS(dx, dy, dz, far);
    const __m128 directions[4] = {dx, dy, dz, far};  // pixel i: x, y, z, tMax
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t k = r * count + i;
      const __m128 direction = directions[i];
      auto* payload = reinterpret_cast<std::byte*>(&payloads[k]);
      // (origin.z, origin.z, dir.x, dir.x), then (origin.x, origin.y, origin.z, dir.x).
      const __m128 zx = _mm_shuffle_ps(originAndNear, direction, _MM_SHUFFLE(0, 0, 2, 2));
      _mm_storeu_ps(reinterpret_cast<float*>(payload), zero);  // colour
      _mm_storeu_ps(reinterpret_cast<float*>(payload + 16),
                    _mm_shuffle_ps(originAndNear, zx, _MM_SHUFFLE(2, 0, 1, 0)));
      // dir.y, dir.z, then the normal's x and y.
      _mm_storeu_ps(reinterpret_cast<float*>(payload + 32),
                    _mm_shuffle_ps(direction, zero, _MM_SHUFFLE(0, 0, 2, 1)));
      _mm_storeu_ps(reinterpret_cast<float*>(payload + 48), zero);  // the normal's z, worldPos
      _mm_storel_epi64(reinterpret_cast<__m128i*>(payload + 64), _mm_setzero_si128());
      const std::uint32_t hit = 0;
      std::memcpy(payload + 72, &hit, sizeof hit);
      softgpu::PixelRay& ray = rays[k];
      ray.x = x + i;
      ray.y = y + r;
      auto* desc = reinterpret_cast<float*>(&ray.ray);
      _mm_storeu_ps(desc, originAndNear);
      _mm_storeu_ps(desc + 4, direction);
      ray.payload = &payloads[k];
    }
  }
#else
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint32_t k = r * count + i;
      RayPayload& payload = payloads[k];
      payload = RayPayload{};
      payload.rayOrig = origin;
      payload.rayDir = {dirX[r][i], dirY[r][i], dirZ[r][i]};
      softgpu::PixelRay& ray = rays[k];
      ray.x = x + i;
      ray.y = y + r;
      ray.ray = rayFrom(origin, {dirX[r][i], dirY[r][i], dirZ[r][i]});
      ray.payload = &payload;
    }
  }
#endif
}

// writePixel's three values for `count` pixels, side by side. Each value is built in a
// register and stored whole, ready for the row's conversion.
void pixelValues(const RayPayload* payloads, std::uint32_t count, Float4* colors, Float4* normals,
                 Float4* positions) {
#if defined(__x86_64__)
  // Each value read from the payload as one vector and stored as one: the colour with its w
  // (x / w, y / w, z / w as below; w / w is dropped for 1), the normal with worldPos.x after
  // it, worldPos with depth after it, the fourth lane replaced by 1. The same bits as the
  // lane-by-lane form below.
  static_assert(offsetof(RayPayload, color) == 0 && offsetof(RayPayload, normal) == 40 &&
                offsetof(RayPayload, worldPos) == 52 && sizeof(RayPayload) >= 68);
  const __m128 keepXyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
  const __m128 magnitudeOfXyz =
      _mm_castsi128_ps(_mm_setr_epi32(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0));
  const __m128 alphaOne = _mm_setr_ps(0.0f, 0.0f, 0.0f, 1.0f);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto* payload = reinterpret_cast<const std::byte*>(&payloads[i]);
    const __m128 c = _mm_loadu_ps(reinterpret_cast<const float*>(payload));
    const __m128 color = _mm_div_ps(c, _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3)));
    _mm_storeu_ps(&colors[i].x, _mm_or_ps(_mm_and_ps(color, keepXyz), alphaOne));
    const __m128 n = _mm_loadu_ps(reinterpret_cast<const float*>(payload + 40));
    _mm_storeu_ps(&normals[i].x, _mm_or_ps(_mm_and_ps(n, magnitudeOfXyz), alphaOne));
    const __m128 p = _mm_loadu_ps(reinterpret_cast<const float*>(payload + 52));
    _mm_storeu_ps(&positions[i].x, _mm_or_ps(_mm_and_ps(p, keepXyz), alphaOne));
  }
#else
  using IntLanes4 = std::int32_t __attribute__((vector_size(16)));
  const IntLanes4 keepXyz = {-1, -1, -1, 0};
  const IntLanes4 alphaOne = {0, 0, 0, std::bit_cast<std::int32_t>(1.0f)};
  const IntLanes4 magnitude = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
  for (std::uint32_t i = 0; i < count; ++i) {
    const RayPayload& payload = payloads[i];
    const Float4 c = payload.color;
    const FloatLanes4 color = FloatLanes4{c.x, c.y, c.z, 1.0f} / c.w;
    const auto colorLanes =
        std::bit_cast<FloatLanes4>((std::bit_cast<IntLanes4>(color) & keepXyz) | alphaOne);
    colors[i] = {colorLanes[0], colorLanes[1], colorLanes[2], colorLanes[3]};
    const Float3 n = payload.normal;
    const FloatLanes4 normal = {n.x, n.y, n.z, 1.0f};
    const auto normalLanes =
        std::bit_cast<FloatLanes4>(std::bit_cast<IntLanes4>(normal) & magnitude);
    normals[i] = {normalLanes[0], normalLanes[1], normalLanes[2], normalLanes[3]};
    const Float3 p = payload.worldPos;
    positions[i] = {p.x, p.y, p.z, 1.0f};
  }
#endif
}

// writePixel for every pixel of a tile whose payloads lie in 4 x 4 bundles (startCameraRays'
// order), each output written a whole row at a time: a row's runs lie one per bundle of its
// bundle row. The payloads are read in place rather than through their rays' pointers to
// them, which would read each ray's 48 bytes again for one pointer.
void writeTile(RayTracingContext& context, const softgpu::PixelRect& tile,
               const RayPayload* payloads) {
  const std::uint32_t width = tile.x1 - tile.x0;
  thread_local std::vector<Float4> colors;
  thread_local std::vector<Float4> normals;
  thread_local std::vector<Float4> positions;
  colors.resize(width);
  normals.resize(width);
  positions.resize(width);
  std::size_t bundleRow = 0;
  for (std::uint32_t by = tile.y0; by < tile.y1; by += rayBlock) {
    const std::uint32_t rows = std::min(by + rayBlock, tile.y1) - by;
    for (std::uint32_t r = 0; r < rows; ++r) {
      std::size_t bundle = bundleRow;
      for (std::uint32_t bx = tile.x0; bx < tile.x1; bx += rayBlock) {
        const std::uint32_t count = std::min(bx + rayBlock, tile.x1) - bx;
        const std::uint32_t x = bx - tile.x0;
        pixelValues(payloads + bundle + r * count, count, &colors[x], &normals[x], &positions[x]);
        bundle += std::size_t{count} * rows;
      }
      context.writeOutputRow(colorOutputRegister, tile.x0, by + r, colors.data(), width);
      context.writeOutputRow(normalOutputRegister, tile.x0, by + r, normals.data(), width);
      context.writeOutputRow(worldOutputRegister, tile.x0, by + r, positions.data(), width);
    }
    bundleRow += std::size_t{width} * rows;
  }
}

// The tile's camera rays traced together; per pixel the same steps as rayGeneration.
void rayGenerationTile(RayTracingContext& context, const softgpu::PixelRect& tile) {
  thread_local std::vector<RayPayload> payloads;
  thread_local std::vector<softgpu::PixelRay> rays;
  const std::size_t pixels = std::size_t{tile.x1 - tile.x0} * (tile.y1 - tile.y0);
  // The lists only grow: startCameraRays sets every payload and ray in use, so regrowing
  // them after a smaller tile would set the regrown part up once more for nothing.
  if (payloads.size() < pixels) {
    payloads.resize(pixels);
    rays.resize(pixels);
  }
  std::size_t next = 0;
  for (std::uint32_t by = tile.y0; by < tile.y1; by += rayBlock) {
    for (std::uint32_t bx = tile.x0; bx < tile.x1; bx += rayBlock) {
      const std::uint32_t count = std::min(bx + rayBlock, tile.x1) - bx;
      const std::uint32_t rows = std::min(by + rayBlock, tile.y1) - by;
      startCameraRays(context, bx, by, count, rows, &payloads[next], &rays[next]);
      next += std::size_t{count} * rows;
    }
  }
  context.traceRaysOfPixels({rays.data(), pixels}, 0xFF, 0, 1, 0);
  writeTile(context, tile, payloads.data());
}

struct SurfaceHit {
  Float3 norm;
  Float4 vColor;
  Float3 newPos;
  bool probeTowardsLight = false;
};

// Whether the program of a hit on a surface of that emission ends once it knows the
// surface's colour, without tracing rays: a light probe reports whether it found a light, a
// light source shines.
bool endsWithoutTracing(const RayPayload& payload, float emit) {
  return isLightProbe(payload.rayType) || emit > 0.0f;
}

// The end of such a program: what the probe or the light source writes.
void finishWithoutTracing(RayPayload& payload, float emit, Float4 vColor) {
  if (isLightProbe(payload.rayType)) {
    payload.hit = emit > 0.0f ? 1 : 0;
    payload.color = vColor;
  } else {
    payload.color = vColor * emit;
  }
}

// True, with the payload written, when the program ends there (endsWithoutTracing).
bool finishedEarly(RayPayload& payload, float emit, Float4 vColor) {
  if (!endsWithoutTracing(payload, emit)) {
    return false;
  }
  finishWithoutTracing(payload, emit, vColor);
  return true;
}

// A probe whose colour nothing reads unless it met a light source, having met none: it
// reports that alone, without looking the colour up. True when the program ends there.
bool foundNoLightUnread(RayPayload& payload, const InstanceConstantBuffer& instance) {
  if (payload.rayType != lightProbeColourUnread || instance.emit > 0.0f) {
    return false;
  }
  payload.hit = 0;
  return true;
}

// The rays a shaded hit traces: one probe per light point, then SAMPLE_NUM rays into a cone
// around the normal. Where they go depends on the surface alone, never on what an earlier
// ray found.
struct ShadingRays {
  static constexpr int count = lightPointCount + coneSampleCount;
  // Left uninitialised: the aiming writes every field (zeroing them first would fill the
  // whole array once more per shaded hit).
  ShadingRays() {}
  union {
    softgpu::RayDesc rays[count];
  };
  float coneCosTheta[coneSampleCount];
};

void aimShadingRays(const SceneConstantBuffer& scene, const SurfaceHit& surface, ShadingRays& out) {
  Float3 dir[ShadingRays::count];
  for (int j = 0; j < lightPointCount; ++j) {
    const Float3 light = xyz(scene.lightPos[j]);
    dir[j] = surface.probeTowardsLight ? normalize(light - surface.newPos)
                                       : normalize(surface.newPos - light);
  }
  for (int i = 0; i < coneSampleCount; ++i) {
    const float theta =
        (rand(surface.newPos.x, surface.newPos.y, scene.time, i) * 2.0f - 1.0f) * coneAnglePi;
    const float phi = rand(surface.newPos.x, surface.newPos.y, scene.time, 4 + i) * coneAnglePi;
    const Float3 offset{std::cos(theta) * std::cos(phi), std::cos(theta) * std::sin(phi),
                        std::sin(theta)};
    dir[lightPointCount + i] = normalize(offset * 0.3f + surface.norm);
    out.coneCosTheta[i] = dot(abs3(dir[lightPointCount + i]), abs3(surface.norm));
  }
  for (int k = 0; k < ShadingRays::count; ++k) {
    out.rays[k] = rayFrom(surface.newPos + dir[k] * 0.001f, dir[k]);
  }
}

// aimShadingRays with the directions' lengths, their normalisations and the rays' origins
// worked out four rays at a time, one ray per lane: each lane takes the same IEEE operations
// in the same order as aimShadingRays does for its ray, so the rays are the same bits. The
// sines and cosines are libm's calls, as there.
void aimShadingRaysInLanes(const SceneConstantBuffer& scene, const SurfaceHit& surface,
                           ShadingRays& out) {
  constexpr int slots = 16;  // ShadingRays::count rounded up to whole registers
  static_assert(ShadingRays::count <= slots);
  alignas(16) float toX[slots];
  alignas(16) float toY[slots];
  alignas(16) float toZ[slots];
  const Float3 p = surface.newPos;
  for (int j = 0; j < lightPointCount; ++j) {
    const Float4 light = scene.lightPos[j];
    if (surface.probeTowardsLight) {
      toX[j] = light.x - p.x;
      toY[j] = light.y - p.y;
      toZ[j] = light.z - p.z;
    } else {
      toX[j] = p.x - light.x;
      toY[j] = p.y - light.y;
      toZ[j] = p.z - light.z;
    }
  }
  const Float3 n = surface.norm;
  // The libm calls batched, each kind in a loop of its own: between two calls only the loop's
  // arrays live, where calls amid the arithmetic would save and restore its registers around
  // each one. The same calls on the same arguments, and the same arithmetic, as rand and the
  // cone directions in aimShadingRays.
  constexpr int randoms = 2 * coneSampleCount;  // theta's then phi's
  float sines[randoms];
  for (int seed = 0; seed < randoms; ++seed) {
    sines[seed] = randArgument(p.x, p.y, scene.time, seed);
  }
  for (float& sine : sines) {
    sine = std::sin(sine);
  }
  float angles[randoms];
  for (int i = 0; i < coneSampleCount; ++i) {
    angles[i] = (randFromSine(sines[i]) * 2.0f - 1.0f) * coneAnglePi;                      // theta
    angles[coneSampleCount + i] = randFromSine(sines[coneSampleCount + i]) * coneAnglePi;  // phi
  }
  float angleSines[randoms];
  float angleCosines[randoms];
  for (int a = 0; a < randoms; ++a) {
    angleSines[a] = std::sin(angles[a]);
    angleCosines[a] = std::cos(angles[a]);
  }
  for (int i = 0; i < coneSampleCount; ++i) {
    const float cosTheta = angleCosines[i];
    const float sinTheta = angleSines[i];
    const float cosPhi = angleCosines[coneSampleCount + i];
    const float sinPhi = angleSines[coneSampleCount + i];
    const Float3 offset{cosTheta * cosPhi, cosTheta * sinPhi, sinTheta};
    toX[lightPointCount + i] = offset.x * 0.3f + n.x;
    toY[lightPointCount + i] = offset.y * 0.3f + n.y;
    toZ[lightPointCount + i] = offset.z * 0.3f + n.z;
  }
  for (int k = ShadingRays::count; k < slots; ++k) {
    toX[k] = 1.0f;  // unused lanes: any direction of non-zero length
    toY[k] = 0.0f;
    toZ[k] = 0.0f;
  }
#if !defined(__x86_64__)
  alignas(16) float dirX[slots];
  alignas(16) float dirY[slots];
  alignas(16) float dirZ[slots];
  alignas(16) float orgX[slots];
  alignas(16) float orgY[slots];
  alignas(16) float orgZ[slots];
#endif
  alignas(16) float cosTheta[slots];
  const FloatLanes4 nx = {std::fabs(n.x), std::fabs(n.x), std::fabs(n.x), std::fabs(n.x)};
  const FloatLanes4 ny = {std::fabs(n.y), std::fabs(n.y), std::fabs(n.y), std::fabs(n.y)};
  const FloatLanes4 nz = {std::fabs(n.z), std::fabs(n.z), std::fabs(n.z), std::fabs(n.z)};
  using IntLanes4 = std::int32_t __attribute__((vector_size(16)));
  const IntLanes4 magnitude = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
  const auto fabsLanes = [&](FloatLanes4 v) {
    return std::bit_cast<FloatLanes4>(std::bit_cast<IntLanes4>(v) & magnitude);
  };
  for (int first = 0; first < slots; first += 4) {
    FloatLanes4 x;
    FloatLanes4 y;
    FloatLanes4 z;
    std::memcpy(&x, toX + first, sizeof x);
    std::memcpy(&y, toY + first, sizeof y);
    std::memcpy(&z, toZ + first, sizeof z);
    // normalize: a * (1 / sqrt(dot(a, a))), dot summed as (x x + y y) + z z.
    const FloatLanes4 scale = 1.0f / squareRoots((x * x + y * y) + z * z);
    const FloatLanes4 dx = x * scale;
    const FloatLanes4 dy = y * scale;
    const FloatLanes4 dz = z * scale;
    const FloatLanes4 ox = p.x + dx * 0.001f;
    const FloatLanes4 oy = p.y + dy * 0.001f;
    const FloatLanes4 oz = p.z + dz * 0.001f;
    const FloatLanes4 c = (fabsLanes(dx) * nx + fabsLanes(dy) * ny) + fabsLanes(dz) * nz;
    std::memcpy(cosTheta + first, &c, sizeof c);
#if defined(__x86_64__)
    // Each ray stored as two vectors, its origin with tMin after it and its direction with
    // tMax after it (a 4 x 4 transpose of the lanes): the tracer reads them back as such
    // vectors, which would stall on a ray written field by field. The same values as the
    // field-by-field form below.
    static_assert(offsetof(softgpu::RayDesc, tMin) == 12 &&
                  offsetof(softgpu::RayDesc, direction) == 16 &&
                  offsetof(softgpu::RayDesc, tMax) == 28 && sizeof(softgpu::RayDesc) == 32);
    __m128 originX = ox;
    __m128 originY = oy;
    __m128 originZ = oz;
    __m128 nears = _mm_set1_ps(0.001f);
    _MM_TRANSPOSE4_PS(originX, originY, originZ, nears);
    __m128 directionX = dx;
    __m128 directionY = dy;
    __m128 directionZ = dz;
    __m128 fars = _mm_set1_ps(1000.0f);
    _MM_TRANSPOSE4_PS(directionX, directionY, directionZ, fars);
    const __m128 origins[4] = {originX, originY, originZ, nears};
    const __m128 directions[4] = {directionX, directionY, directionZ, fars};
    for (int j = 0; j < 4 && first + j < ShadingRays::count; ++j) {
      softgpu::RayDesc& ray = out.rays[first + j];
      _mm_storeu_ps(ray.origin, origins[j]);
      _mm_storeu_ps(ray.direction, directions[j]);
    }
#else
    std::memcpy(dirX + first, &dx, sizeof dx);
    std::memcpy(dirY + first, &dy, sizeof dy);
    std::memcpy(dirZ + first, &dz, sizeof dz);
    std::memcpy(orgX + first, &ox, sizeof ox);
    std::memcpy(orgY + first, &oy, sizeof oy);
    std::memcpy(orgZ + first, &oz, sizeof oz);
#endif
  }
  for (int i = 0; i < coneSampleCount; ++i) {
    out.coneCosTheta[i] = cosTheta[lightPointCount + i];
  }
#if !defined(__x86_64__)
  for (int k = 0; k < ShadingRays::count; ++k) {
    softgpu::RayDesc& ray = out.rays[k];
    ray.origin[0] = orgX[k];
    ray.origin[1] = orgY[k];
    ray.origin[2] = orgZ[k];
    ray.tMin = 0.001f;
    ray.direction[0] = dirX[k];
    ray.direction[1] = dirY[k];
    ray.direction[2] = dirZ[k];
    ray.tMax = 1000.0f;
  }
#endif
}

// addTerm for the four channels at once, one per lane: the same operations in the same
// order per channel, so the same bits.
FloatLanes4 addTermInLanes(FloatLanes4 accum, FloatLanes4 emit, float scale, FloatLanes4 vColor,
                           float divisor, FloatLanes4 rayColor) {
  return accum + (emit + scale * vColor / divisor * rayColor / hemisphereDensity);
}

FloatLanes4 lanesOf(Float4 v) {
  return FloatLanes4{v.x, v.y, v.z, v.w};
}

// The flags of the rays a shaded hit traces. Beyond the shaded depth their hits need no
// closest-hit program, so the fast form asks for none, and the dispatch then only asks
// whether each ray hits anything. Why that changes nothing:
// - every ray of the sequence carries the payload's depth, localDepth: the probes keep the
//   depth shadeHit set, the cone rays have it set again in `prepare`, and nothing the rays'
//   programs run changes it (below);
// - both closest-hit programs (every hit group of the show's tables names one of them) begin
//   by returning when the payload's depth is above maxShadedDepth, before reading or writing
//   anything; so for these rays a closest-hit program that runs and one that does not leave
//   the payload the same;
// - a miss still runs the miss program, which writes the colour as before.
// So each ray's finish reads the same payload either way: what it reads depends on whether
// the ray hit, never on what it hit. The straightforward form traces them as plain rays, and
// the tests compare the two forms' images bit for bit.
std::uint32_t childRayFlags(softgpu::ProgramForm form, std::uint32_t localDepth) {
  if (form == softgpu::ProgramForm::FAST && localDepth > maxShadedDepth) {
    return softgpu::RAY_FLAG_ACCEPT_FIRST_HIT_AND_END_SEARCH |
           softgpu::RAY_FLAG_SKIP_CLOSEST_HIT_SHADER;
  }
  return softgpu::RAY_FLAG_NONE;
}

void shadeHitStraightforward(RayTracingContext& context, RayPayload& payload,
                             const InstanceConstantBuffer& instance, const SurfaceHit& surface) {
  const Float4 emit = surface.vColor * instance.emit;
  payload.depth += 1;
  const std::uint32_t localDepth = payload.depth;
  float count = 0.0f;
  Float4 accum{};
  ShadingRays shading;
  aimShadingRays(sceneConstants(context), surface, shading);

  // Each ray is set up and its result read exactly as if it were traced on its own; the
  // probes are counted only when they found a light source.
  //
  // Every probe is marked lightProbeColourUnread: the colour it finds is read only when it
  // met a light source. Its own finish reads the colour only when `hit` is set, that is when
  // it met one; when it met none, finish puts back lightProbe, the rayType the rays after it
  // carry, and the next ray's program overwrites the colour before anything reads it. That
  // ray runs at the same depth (a depth refused for one ray of the sequence is refused for
  // all) and carries a probe's rayType: its miss program writes the colour; its closest-hit
  // program ends at once for depth (and then this probe's program ended there too and looked
  // nothing up), or writes the colour as a probe does, or, being a probe marked unread that
  // meets no light, leaves the colour to the ray after it in turn, down to the first cone
  // ray, which is never marked. The show's tables give every instance a closest-hit program
  // and name a miss program.
  const bool markUnread = context.programForm() == softgpu::ProgramForm::FAST;
  const auto prepare = [&](std::size_t k) {
    if (k < lightPointCount) {
      payload.rayType = markUnread ? lightProbeColourUnread : lightProbe;
    } else {
      payload.depth = localDepth;
    }
    const softgpu::RayDesc& ray = shading.rays[k];
    payload.rayDir = {ray.direction[0], ray.direction[1], ray.direction[2]};
    payload.rayOrig = {ray.origin[0], ray.origin[1], ray.origin[2]};
  };
  const auto finish = [&](std::size_t k) {
    if (k < lightPointCount) {
      if (payload.hit == 0) {
        payload.rayType = lightProbe;
        return;
      }
      payload.rayType = shadingRay;
      const float cosTheta = dot(abs3(payload.rayDir), abs3(surface.norm));
      accum = addLightPointTerm(accum, emit, cosTheta, instance.kr, surface.vColor, payload.color);
    } else {
      accum = addConeTerm(accum, emit, shading.coneCosTheta[k - lightPointCount], instance.kr,
                          surface.vColor, payload.color);
    }
    count += 1.0f;
  };
  context.traceRaySequence(shading.rays,
                           {0xFF, 0, 1, 0, childRayFlags(context.programForm(), localDepth)},
                           &payload, prepare, finish);

  payload.color = {accum.x, accum.y, accum.z, count};
  payload.normal = surface.norm;
  payload.worldPos = surface.newPos;
}

// shadeHitStraightforward with its arithmetic in lanes: the rays aimed four at a time
// (aimShadingRaysInLanes), each ray's term added with the four channels in one register
// (addTermInLanes). The same calls, payloads and bits; the tests compare the two forms'
// images.
void shadeHit(RayTracingContext& context, RayPayload& payload,
              const InstanceConstantBuffer& instance, const SurfaceHit& surface) {
  if (context.programForm() == softgpu::ProgramForm::STRAIGHTFORWARD) {
    shadeHitStraightforward(context, payload, instance, surface);
    return;
  }
  const FloatLanes4 vColor = lanesOf(surface.vColor);
  const FloatLanes4 emit = vColor * instance.emit;
  const float lightPointScale = 1 - instance.kr;
  payload.depth += 1;
  const std::uint32_t localDepth = payload.depth;
  float count = 0.0f;
  FloatLanes4 accum{};
  ShadingRays shading;
  aimShadingRaysInLanes(sceneConstants(context), surface, shading);
  // As in shadeHitStraightforward, with every probe marked lightProbeColourUnread.
  const auto prepare = [&](std::size_t k) {
    if (k < lightPointCount) {
      payload.rayType = lightProbeColourUnread;
    } else {
      payload.depth = localDepth;
    }
    const softgpu::RayDesc& ray = shading.rays[k];
    payload.rayDir = {ray.direction[0], ray.direction[1], ray.direction[2]};
    payload.rayOrig = {ray.origin[0], ray.origin[1], ray.origin[2]};
  };
  const auto finish = [&](std::size_t k) {
    if (k < lightPointCount) {
      if (payload.hit == 0) {
        payload.rayType = lightProbe;
        return;
      }
      payload.rayType = shadingRay;
      const float cosTheta = dot(abs3(payload.rayDir), abs3(surface.norm));
      accum = addTermInLanes(accum, emit, cosTheta * lightPointScale, vColor, pi,
                             lanesOf(payload.color));
    } else {
      accum = addTermInLanes(accum, emit, shading.coneCosTheta[k - lightPointCount] * instance.kr,
                             vColor, 2 * pi, lanesOf(payload.color));
    }
    count += 1.0f;
  };
  context.traceRaySequence(shading.rays,
                           {0xFF, 0, 1, 0, childRayFlags(context.programForm(), localDepth)},
                           &payload, prepare, finish);

  payload.color = {accum[0], accum[1], accum[2], count};
  payload.normal = surface.norm;
  payload.worldPos = surface.newPos;
}

Float3 worldPosition(const Triangle& t, const InstanceConstantBuffer& instance,
                     const softgpu::BuiltInTriangleIntersectionAttributes& attributes) {
  const Float4 objectPos = hitAttribute(t.v[0]->pos, t.v[1]->pos, t.v[2]->pos, attributes);
  return xyz(mulRowVector(objectPos, instance.modelMatrix));
}

void closestHit(RayTracingContext& context, void* payloadBytes,
                const softgpu::BuiltInTriangleIntersectionAttributes& attributes,
                const softgpu::HitInfo& hit) {
  auto& payload = *static_cast<RayPayload*>(payloadBytes);
  if (payload.depth > maxShadedDepth) {
    return;
  }
  InstanceScratch scratch;
  const InstanceConstantBuffer& instance = instanceConstants(context, scratch);
  if (foundNoLightUnread(payload, instance)) {
    return;
  }
  const Triangle t = fetchTriangle(context, hit.primitiveIndex);
  SurfaceHit surface;
  surface.vColor = hitAttribute(t.v[0]->color, t.v[1]->color, t.v[2]->color, attributes);
  if (finishedEarly(payload, instance.emit, surface.vColor)) {
    return;  // the normal and the position are read only by shadeHit
  }
  const Float3 p0 = xyz(t.v[0]->pos);
  const Float3 faceNormal = cross(xyz(t.v[1]->pos) - p0, xyz(t.v[2]->pos) - p0);
  surface.norm = normalize(
      xyz(mulRowVector({faceNormal.x, faceNormal.y, faceNormal.z, 0.0f}, instance.modelMatrix)));
  surface.newPos = worldPosition(t, instance, attributes);
  shadeHit(context, payload, instance, surface);
}

void closestHitWithTexture(RayTracingContext& context, void* payloadBytes,
                           const softgpu::BuiltInTriangleIntersectionAttributes& attributes,
                           const softgpu::HitInfo& hit) {
  auto& payload = *static_cast<RayPayload*>(payloadBytes);
  if (payload.depth > maxShadedDepth) {
    return;
  }
  InstanceScratch scratch;
  const InstanceConstantBuffer& instance = instanceConstants(context, scratch);
  if (foundNoLightUnread(payload, instance)) {
    return;
  }
  const Triangle t = fetchTriangle(context, hit.primitiveIndex);
  const Float4 vertexNormal = hitAttribute(t.v[0]->color, t.v[1]->color, t.v[2]->color, attributes);
  const Float4 uv = hitAttribute(t.v[0]->texcoord, t.v[1]->texcoord, t.v[2]->texcoord, attributes);
  const softgpu::ShaderResources& globals = context.globals();
  const auto materialIndex = static_cast<std::uint32_t>(instance.materialID);
  const Float4 texel = softgpu::sampleTexture(globals.texture(albedoRegister, materialIndex),
                                              globals.sampler(linearSamplerRegister), uv.x, uv.y);
  SurfaceHit surface;
  surface.vColor = {texel.x, texel.y, texel.z, 1.0f};
  if (finishedEarly(payload, instance.emit, surface.vColor)) {
    return;  // the normal and the position are read only by shadeHit
  }
  surface.norm = placedNormal(vertexNormal, instance.modelMatrix);
  surface.newPos = worldPosition(t, instance, attributes);
  surface.probeTowardsLight = true;
  shadeHit(context, payload, instance, surface);
}

// The closest-hit programs for many camera-ray hits at once. A call runs whole here when its
// program ends without tracing rays (beyond the shaded depth, a light probe, a light
// source), with the steps of the per-hit program; the others are left to run alone.

// A batch's view of the record of the hits before: neighbouring hits mostly share one
// record, whose instance constants and buffers are then found once, and often one triangle
// (a screen seen whole is two), whose corners are then fetched once.
struct BatchRecord {
  const softgpu::ResolvedRecord* record = nullptr;
  const InstanceConstantBuffer* instance = nullptr;
  InstanceScratch scratch;
  std::span<const std::byte> indices;
  std::span<const std::byte> vertices;
  std::optional<std::uint32_t> primitive;  // the triangle fetched last from these buffers
  Triangle triangle;

  void lookUp(const RayTracingContext& context, const softgpu::HitCall& call) {
    if (instance != nullptr && call.record == record) {
      return;
    }
    record = call.record;
    instance = &instanceConstants(
        context.localBuffer(call, RegisterType::CONSTANT_BUFFER, instanceRegister), scratch);
    indices = context.localBuffer(call, RegisterType::SHADER_RESOURCE, indicesRegister);
    vertices = context.localBuffer(call, RegisterType::SHADER_RESOURCE, verticesRegister);
    primitive.reset();
  }

  const Triangle& triangleOf(std::uint32_t primitiveIndex) {
    if (primitive != primitiveIndex) {
      triangle = fetchTriangle(indices, vertices, primitiveIndex);
      primitive = primitiveIndex;
    }
    return triangle;
  }
};

// The steps both programs take before the surface's colour. True, with the hit's triangle
// and its instance's emission and material, when the call ends once that colour is known;
// false when the call has ended already (`finished` set) or goes on to trace rays.
bool colourEndsCall(const RayTracingContext& context, softgpu::HitCall& call,
                    BatchRecord& batchRecord, Triangle& triangle, float& emit,
                    std::int32_t& materialID) {
  auto& payload = *static_cast<RayPayload*>(call.payload);
  if (payload.depth > maxShadedDepth) {
    call.finished = true;
    return false;
  }
  batchRecord.lookUp(context, call);
  const InstanceConstantBuffer& instance = *batchRecord.instance;
  if (foundNoLightUnread(payload, instance)) {
    call.finished = true;
    return false;
  }
  if (!endsWithoutTracing(payload, instance.emit)) {
    return false;
  }
  triangle = batchRecord.triangleOf(call.hit.primitiveIndex);
  emit = instance.emit;
  materialID = instance.materialID;
  return true;
}

void closestHitBatch(RayTracingContext& context, std::span<softgpu::HitCall> calls) {
  BatchRecord record;
  for (softgpu::HitCall& call : calls) {
    Triangle t;
    float emit = 0.0f;
    std::int32_t materialID = 0;
    if (colourEndsCall(context, call, record, t, emit, materialID)) {
      const Float4 vColor =
          hitAttribute(t.v[0]->color, t.v[1]->color, t.v[2]->color, call.attributes);
      finishWithoutTracing(*static_cast<RayPayload*>(call.payload), emit, vColor);
      call.finished = true;
    }
  }
}

// As closestHitBatch; the texture coordinates of a run of calls are found first, then their
// colours looked up together, a stretch of look-ups in one texture at a time, so that the
// look-ups of several hits overlap (and half-float textures are read eight hits at a time).
void closestHitWithTextureBatch(RayTracingContext& context, std::span<softgpu::HitCall> calls) {
  // Per look-up its call, coordinates and emission, field by field: a record built apart and
  // copied would be read back in wider pieces than it was written.
  constexpr std::size_t run = 32;
  softgpu::HitCall* lookUpCalls[run];
  float us[run];
  float vs[run];
  float emits[run];
  alignas(16) float texels[run * 4];
  // Neighbouring hits mostly show one material: its sampler is set up once per change, and
  // the stretch of look-ups before the change is sampled with the sampler before.
  softgpu::RowSampler material;
  std::int32_t materialOf = 0;
  bool haveMaterial = false;
  const softgpu::ShaderResources& globals = context.globals();
  const softgpu::StaticSamplerDesc& sampler = globals.sampler(linearSamplerRegister);
  BatchRecord record;
  for (std::size_t first = 0; first < calls.size(); first += run) {
    std::size_t count = 0;
    std::size_t stretch = 0;  // the first look-up not sampled yet
    const auto sampleStretch = [&] {
      material.sample(us + stretch, vs + stretch, static_cast<int>(count - stretch),
                      texels + stretch * 4);
      stretch = count;
    };
    for (softgpu::HitCall& call : calls.subspan(first, std::min(run, calls.size() - first))) {
      Triangle t;
      std::int32_t materialID = 0;
      if (!colourEndsCall(context, call, record, t, emits[count], materialID)) {
        continue;
      }
      if (!haveMaterial || materialID != materialOf) {
        if (count > stretch) {
          sampleStretch();
        }
        material = softgpu::RowSampler(
            globals.texture(albedoRegister, static_cast<std::uint32_t>(materialID)), sampler);
        materialOf = materialID;
        haveMaterial = true;
      }
      const Float4 uv =
          hitAttribute(t.v[0]->texcoord, t.v[1]->texcoord, t.v[2]->texcoord, call.attributes);
      lookUpCalls[count] = &call;
      us[count] = uv.x;
      vs[count] = uv.y;
      ++count;
    }
    if (count > stretch) {
      sampleStretch();
    }
    for (std::size_t i = 0; i < count; ++i) {
      auto& payload = *static_cast<RayPayload*>(lookUpCalls[i]->payload);
      const float* texel = texels + i * 4;
      finishWithoutTracing(payload, emits[i], {texel[0], texel[1], texel[2], 1.0f});
      lookUpCalls[i]->finished = true;
    }
  }
}

void miss(RayTracingContext&, void* payloadBytes) {
  static_cast<RayPayload*>(payloadBytes)->color = {0.0f, 0.0f, 0.0f, 0.0f};
}

void missBatch(RayTracingContext& context, std::span<softgpu::MissCall> calls) {
  for (softgpu::MissCall& call : calls) {
    miss(context, call.payload);
    call.finished = true;
  }
}

softgpu::RayTracingProgram makeProgram() {
  using softgpu::RayTracingShaderKind;
  softgpu::RayTracingProgram program;
  program.name = "raytracing";
  program.writtenFrom = 0x4d269625ce610372;  // raytracing.hlsl
  program.entries = {
      {"qorRaygenShader", RayTracingShaderKind::RAY_GENERATION, rayGeneration, nullptr, nullptr,
       rayGenerationTile},
      {"qorClosestHitShader", RayTracingShaderKind::CLOSEST_HIT, nullptr, closestHit, nullptr,
       nullptr, closestHitBatch},
      {"qorClosestHitShaderWithTexture", RayTracingShaderKind::CLOSEST_HIT, nullptr,
       closestHitWithTexture, nullptr, nullptr, closestHitWithTextureBatch},
      {"qorMissShader", RayTracingShaderKind::MISS, nullptr, nullptr, miss, nullptr, nullptr,
       missBatch},
  };
  program.payloadSize = rayPayloadSize;
  program.attributeSize = triangleAttributesSize;
  program.sceneRegister = {RegisterType::SHADER_RESOURCE, 0};
  program.outputRegisters = {{RegisterType::UNORDERED_ACCESS, colorOutputRegister},
                             {RegisterType::UNORDERED_ACCESS, normalOutputRegister},
                             {RegisterType::UNORDERED_ACCESS, worldOutputRegister}};
  program.globalRegisters = {{RegisterType::CONSTANT_BUFFER, sceneConstantsRegister},
                             {RegisterType::SHADER_RESOURCE, albedoRegister},
                             {RegisterType::SAMPLER, linearSamplerRegister}};
  program.localRegisters = {{RegisterType::SHADER_RESOURCE, indicesRegister},
                            {RegisterType::SHADER_RESOURCE, verticesRegister},
                            {RegisterType::CONSTANT_BUFFER, instanceRegister}};
  return program;
}

}  // namespace

const ShaderSource& rayTracingShader() {
  static const ShaderSource source = [] {
    softgpu::registerRayTracingProgram(makeProgram());
    return ShaderSource{"raytracing.hlsl", raytracingText};
  }();
  return source;
}

}  // namespace shaders
