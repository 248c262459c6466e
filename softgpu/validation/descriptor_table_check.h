#pragma once
// A descriptor table is read from the heap it was set on. SetDescriptorHeaps may replace that
// heap after the table was set; a draw or dispatch that then reads the table reads a heap the
// list no longer sees, which is reported.

#include <span>
#include <string_view>

#include "softgpu/commands/execution_state.h"
#include "softgpu/shading/shader_register.h"

namespace softgpu {

// Checks every descriptor table through which the registers are read; reports the first whose
// heap is not one of the list's current heaps and returns false. Tables not set are left to
// the binding of the registers.
bool tablesOnCurrentHeaps(const ExecutionState& state, const RootSignature& rootSignature,
                          const RootArguments& arguments, std::span<const ShaderRegister> registers,
                          std::string_view call);

}  // namespace softgpu
