/*
 * Follows each register through the root signature to its descriptor table and looks for that
 * table's heap among the list's current heaps, stopping at the first one that has been replaced.
 */
#include "softgpu/validation/descriptor_table_check.h"

#include <algorithm>
#include <string>

#include "softgpu/api/root_signature.h"
#include "softgpu/validation/validation.h"

namespace softgpu {

bool tablesOnCurrentHeaps(const ExecutionState& state, const RootSignature& rootSignature,
                          const RootArguments& arguments, std::span<const ShaderRegister> registers,
                          std::string_view call) {
  for (const ShaderRegister& shaderRegister : registers) {
    const RootBinding binding = rootSignature.find(shaderRegister);
    // Registers bound in another way have no table to check, so they are skipped before
    // parameterIndex is used to index tables.
    if (binding.kind != RootBinding::Kind::TABLE) {
      continue;
    }
    const DescriptorHeap* heap = arguments.tables[binding.parameterIndex].heap;
    const bool current = std::find(state.descriptorHeaps.begin(), state.descriptorHeaps.end(),
                                   heap) != state.descriptorHeaps.end();
    // A null heap passes as a table not set; this test must come before heap->name() below.
    if (heap != nullptr && !current) {
      reportValidationError(call, heap->name(),
                            "root parameter " + std::to_string(binding.parameterIndex) + " (" +
                                registerName(shaderRegister) +
                                ") reads a table of this heap, which is no longer a current heap "
                                "of the list (command list '" +
                                state.listName + "')");
      return false;
    }
  }
  return true;
}

}  // namespace softgpu
