/*
 * Plain value structs that together describe a graphics pipeline, gathered in
 * GraphicsPipelineStateDesc. Their defaults describe solid triangles with back faces culled, depth
 * tested and written, blending and stencil off, and one render target, so a caller sets only what
 * differs. Shaders and the root signature are shared, while the input layout only points at arrays
 * the caller owns.
 */
#pragma once
// Descriptions of a graphics pipeline: blend, rasterizer, depth-stencil, input layout and
// target formats, with Direct3D's values.

#include <cstdint>
#include <memory>

#include "softgpu/memory/format.h"
#include "softgpu/api/resource_desc.h"
#include "softgpu/api/root_signature_desc.h"
#include "softgpu/shading/shader_compiler.h"

namespace softgpu {

class RootSignature;

// No factor has the value 0, so a zero-filled description names no valid one; the member defaults
// below supply ONE and ZERO.
enum class Blend : std::uint32_t {
  ZERO = 1,
  ONE = 2,
  SRC_COLOR = 3,
  INV_SRC_COLOR = 4,
  SRC_ALPHA = 5,
  INV_SRC_ALPHA = 6,
  DEST_ALPHA = 7,
  INV_DEST_ALPHA = 8,
  DEST_COLOR = 9,
  INV_DEST_COLOR = 10,
};

enum class BlendOp : std::uint32_t { ADD = 1, SUBTRACT = 2, REV_SUBTRACT = 3, MIN = 4, MAX = 5 };
enum class LogicOp : std::uint32_t { CLEAR = 0, SET = 1, COPY = 2, COPY_INVERTED = 3, NOOP = 4 };

// One bit for each of red, green, blue and alpha: 1 + 2 + 4 + 8.
inline constexpr std::uint8_t COLOR_WRITE_ENABLE_ALL = 15;

struct RenderTargetBlendDesc {
  bool blendEnable = false;
  bool logicOpEnable = false;
  Blend srcBlend = Blend::ONE;
  Blend destBlend = Blend::ZERO;
  BlendOp blendOp = BlendOp::ADD;
  Blend srcBlendAlpha = Blend::ONE;
  Blend destBlendAlpha = Blend::ZERO;
  BlendOp blendOpAlpha = BlendOp::ADD;
  LogicOp logicOp = LogicOp::NOOP;
  std::uint8_t renderTargetWriteMask = COLOR_WRITE_ENABLE_ALL;
};

struct BlendDesc {
  bool alphaToCoverageEnable = false;
  // In Direct3D, while this is false, renderTarget[0] applies to every target and the other seven
  // entries are ignored.
  bool independentBlendEnable = false;
  RenderTargetBlendDesc renderTarget[8];
};

enum class FillMode : std::uint32_t { WIREFRAME = 2, SOLID = 3 };
enum class CullMode : std::uint32_t { NONE = 1, FRONT = 2, BACK = 3 };
enum class ConservativeRasterizationMode : std::uint32_t { OFF = 0, ON = 1 };

struct RasterizerDesc {
  FillMode fillMode = FillMode::SOLID;
  CullMode cullMode = CullMode::BACK;
  // False makes clockwise triangles the front faces, so with CullMode::BACK the counter-clockwise
  // ones are dropped. Flipping it swaps which side is culled.
  bool frontCounterClockwise = false;
  std::int32_t depthBias = 0;
  float depthBiasClamp = 0.0f;
  float slopeScaledDepthBias = 0.0f;
  bool depthClipEnable = true;
  bool multisampleEnable = false;
  bool antialiasedLineEnable = false;
  std::uint32_t forcedSampleCount = 0;
  ConservativeRasterizationMode conservativeRaster = ConservativeRasterizationMode::OFF;
};

enum class DepthWriteMask : std::uint32_t { ZERO = 0, ALL = 1 };
enum class StencilOp : std::uint32_t { KEEP = 1, ZERO = 2, REPLACE = 3 };

// With these defaults the stencil test passes everywhere and leaves the stored values alone, even
// once stencilEnable is set.
struct DepthStencilOpDesc {
  StencilOp stencilFailOp = StencilOp::KEEP;
  StencilOp stencilDepthFailOp = StencilOp::KEEP;
  StencilOp stencilPassOp = StencilOp::KEEP;
  ComparisonFunc stencilFunc = ComparisonFunc::ALWAYS;
};

struct DepthStencilDesc {
  bool depthEnable = true;
  DepthWriteMask depthWriteMask = DepthWriteMask::ALL;
  // Strictly nearer wins: of two surfaces at equal depth, the one drawn first stays.
  ComparisonFunc depthFunc = ComparisonFunc::LESS;
  bool stencilEnable = false;
  std::uint8_t stencilReadMask = 0xFF;
  std::uint8_t stencilWriteMask = 0xFF;
  DepthStencilOpDesc frontFace;
  DepthStencilOpDesc backFace;
};

enum class InputClassification : std::uint32_t { PER_VERTEX_DATA = 0, PER_INSTANCE_DATA = 1 };

struct InputElementDesc {
  const char* semanticName = "";
  std::uint32_t semanticIndex = 0;
  Format format = Format::UNKNOWN;
  std::uint32_t inputSlot = 0;
  std::uint32_t alignedByteOffset = 0;
  InputClassification inputSlotClass = InputClassification::PER_VERTEX_DATA;
  std::uint32_t instanceDataStepRate = 0;
};

struct InputLayoutDesc {
  // Not owned: copying the description copies only this pointer, so the array, and the semantic
  // names its elements point to, must outlive every copy through which they are read.
  const InputElementDesc* inputElementDescs = nullptr;
  std::uint32_t numElements = 0;
};

enum class PrimitiveTopologyType : std::uint32_t {
  UNDEFINED = 0,
  POINT = 1,
  LINE = 2,
  TRIANGLE = 3,
  PATCH = 4
};
// Numbered apart from PrimitiveTopologyType: triangles are 3 there and a triangle list is 4 here,
// so a cast between the two gives the wrong kind.
enum class PrimitiveTopology : std::uint32_t { UNDEFINED = 0, TRIANGLELIST = 4 };
enum class IndexBufferStripCutValue : std::uint32_t { DISABLED = 0 };

struct GraphicsPipelineStateDesc {
  // Shared ownership: each copy of the description keeps the root signature and the shader
  // bytecode below alive.
  std::shared_ptr<RootSignature> rootSignature;
  std::shared_ptr<const ShaderBytecode> VS;
  std::shared_ptr<const ShaderBytecode> PS;
  std::shared_ptr<const ShaderBytecode> DS;
  std::shared_ptr<const ShaderBytecode> HS;
  std::shared_ptr<const ShaderBytecode> GS;
  BlendDesc blendState;
  // One bit per sample; all ones masks none of them out.
  std::uint32_t sampleMask = 0xFFFFFFFFu;
  RasterizerDesc rasterizerState;
  DepthStencilDesc depthStencilState;
  InputLayoutDesc inputLayout;
  IndexBufferStripCutValue ibStripCutValue = IndexBufferStripCutValue::DISABLED;
  PrimitiveTopologyType primitiveTopologyType = PrimitiveTopologyType::TRIANGLE;
  std::uint32_t numRenderTargets = 1;
  Format rtvFormats[8] = {};
  Format dsvFormat = Format::UNKNOWN;
  SampleDesc sampleDesc;
  std::uint32_t nodeMask = 0;
};

}  // namespace softgpu
