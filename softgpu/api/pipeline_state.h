#pragma once
// A created graphics pipeline: the settings of its description, with the input layout
// already matched to the inputs of its native program.

#include <memory>
#include <string>

#include "softgpu/api/pipeline_state_desc.h"
#include "softgpu/shading/program.h"

namespace softgpu {

class RootSignature;

// Where each input of the program is read from a vertex.
struct VertexAttributeFetch {
  std::uint32_t inputSlot = 0;
  std::uint32_t byteOffset = 0;
  Format format = Format::UNKNOWN;
};

class PipelineState {
 public:
  PipelineState(const GraphicsPipelineStateDesc& desc, const RasterProgram& program,
                std::vector<VertexAttributeFetch> fetches)
      : desc_(desc), program_(&program), fetches_(std::move(fetches)) {}

  void setName(std::string name) { name_ = std::move(name); }
  const std::string& name() const { return name_; }
  const GraphicsPipelineStateDesc& desc() const { return desc_; }
  const RasterProgram& program() const { return *program_; }
  const std::vector<VertexAttributeFetch>& fetches() const { return fetches_; }

 private:
  std::string name_ = "unnamed pipeline state";
  GraphicsPipelineStateDesc desc_;
  const RasterProgram* program_;
  std::vector<VertexAttributeFetch> fetches_;
};

}  // namespace softgpu
