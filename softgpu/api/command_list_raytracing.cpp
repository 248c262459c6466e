// The command list's ray-tracing, compute-binding and copy commands.

#include <memory>
#include <string>
#include <vector>

#include "softgpu/api/command_list.h"
#include "softgpu/raytracing/acceleration_structure.h"
#include "softgpu/raytracing/dispatch_rays.h"
#include "softgpu/raytracing/state_object.h"
#include "softgpu/api/resource.h"
#include "softgpu/api/root_signature.h"
#include "softgpu/validation/validation.h"

namespace softgpu {

// Each call here checks that the list is recording, then stores a command made of two closures:
// one that acts on the execution state and one that builds its text for messages. Nothing takes
// effect until the list executes, when the commands run in recorded order and pass the root
// signature, its arguments and the state object along through the shared ExecutionState. Setting a
// root signature empties the compute arguments, so tables and views have to be bound after it, and
// bound again after each later one. Resources, state objects and root signatures are captured as
// raw pointers, so they must outlive the list's last execution or description.
void CommandList::setComputeRootSignature(RootSignature* rootSignature) {
  if (!recording("SetComputeRootSignature")) {
    return;
  }
  record(makeCommand(
      [rootSignature](ExecutionState& state) {
        state.computeRootSignature = rootSignature;
        state.computeRootArguments = RootArguments{};
      },
      [rootSignature] {
        return "SetComputeRootSignature(" +
               (rootSignature ? rootSignature->name() : std::string("null")) + ")";
      }));
}

// Binds a descriptor table to one root parameter. The parameter can only be checked when the
// command runs, because the root signature it is checked against is whatever earlier commands left
// in the state.
void CommandList::setComputeRootDescriptorTable(std::uint32_t parameter,
                                                GpuDescriptorHandle table) {
  if (!recording("SetComputeRootDescriptorTable")) {
    return;
  }
  record(makeCommand(
      [parameter, table](ExecutionState& state) {
        if (!checkRootArgument(state.computeRootSignature, parameter,
                               RootParameterType::DESCRIPTOR_TABLE, "SetComputeRootDescriptorTable",
                               state.listName)) {
          // A failed check leaves the argument as it was, so a bad parameter number never reaches
          // the index into tables.
          return;
        }
        // The comparison uses the two heaps set at this point of the list, so a heap set by a
        // later command does not count. A null heap skips the check. A mismatch is only reported:
        // the table is still stored below.
        if (table.heap != nullptr && table.heap != state.descriptorHeaps[0] &&
            table.heap != state.descriptorHeaps[1]) {
          reportValidationError("SetComputeRootDescriptorTable", table.heap->name(),
                                "the table's heap is not set with SetDescriptorHeaps");
        }
        state.computeRootArguments.tables[parameter] = table;
      },
      [parameter, table] {
        return "SetComputeRootDescriptorTable(" + std::to_string(parameter) + ", " +
               (table.heap ? table.heap->name() : std::string("null")) + "[" +
               std::to_string(table.index) + "])";
      }));
}

void CommandList::setComputeRootShaderResourceView(std::uint32_t parameter,
                                                   GpuVirtualAddress address) {
  if (!recording("SetComputeRootShaderResourceView")) {
    return;
  }
  record(makeCommand(
      [parameter, address](ExecutionState& state) {
        if (checkRootArgument(state.computeRootSignature, parameter, RootParameterType::SRV,
                              "SetComputeRootShaderResourceView", state.listName)) {
          // Root constant buffer views write to this same array, so the type passed to the check
          // is what ties the address to the kind of view the parameter was declared as.
          state.computeRootArguments.descriptorAddresses[parameter] = address;
        }
      },
      [parameter, address] {
        return "SetComputeRootShaderResourceView(" + std::to_string(parameter) + ", " +
               std::to_string(address) + ")";
      }));
}

void CommandList::setComputeRootConstantBufferView(std::uint32_t parameter,
                                                   GpuVirtualAddress address) {
  if (!recording("SetComputeRootConstantBufferView")) {
    return;
  }
  record(makeCommand(
      [parameter, address](ExecutionState& state) {
        if (checkRootArgument(state.computeRootSignature, parameter, RootParameterType::CBV,
                              "SetComputeRootConstantBufferView", state.listName)) {
          state.computeRootArguments.descriptorAddresses[parameter] = address;
        }
      },
      [parameter, address] {
        return "SetComputeRootConstantBufferView(" + std::to_string(parameter) + ", " +
               std::to_string(address) + ")";
      }));
}

// The state object is stored unchecked, null included, and stays in effect for the commands after
// it until another call replaces it.
void CommandList::setPipelineState1(StateObject* stateObject) {
  if (!recording("SetPipelineState1")) {
    return;
  }
  record(makeCommand([stateObject](ExecutionState& state) { state.stateObject = stateObject; },
                     [stateObject] {
                       return "SetPipelineState1(" +
                              (stateObject ? stateObject->name() : std::string("null")) + ")";
                     }));
}

void CommandList::buildRaytracingAccelerationStructure(
    const BuildRaytracingAccelerationStructureDesc& desc) {
  if (!recording("BuildRaytracingAccelerationStructure")) {
    return;
  }
  // Capturing desc copies only its geometryDescs pointer, and the caller's array may be gone by
  // the time the list executes. The elements are therefore copied here: a bottom-level build with
  // numDescs 3 copies three. For a top-level build, or a null array, the vector stays empty
  // although numDescs keeps its value.
  std::vector<RaytracingGeometryDesc> geometries;
  if (desc.inputs.type == RaytracingAccelerationStructureType::BOTTOM_LEVEL &&
      desc.inputs.geometryDescs != nullptr) {
    geometries.assign(desc.inputs.geometryDescs, desc.inputs.geometryDescs + desc.inputs.numDescs);
  }
  record(makeCommand(
      [desc, geometries](ExecutionState&) { buildAccelerationStructure(desc, geometries); },
      [desc] {
        return std::string("BuildRaytracingAccelerationStructure(") +
               (desc.inputs.type == RaytracingAccelerationStructureType::TOP_LEVEL ? "top"
                                                                                   : "bottom") +
               " level, " + std::to_string(desc.inputs.numDescs) + " descriptions)";
      }));
}

void CommandList::dispatchRays(const DispatchRaysDesc& desc) {
  if (!recording("DispatchRays")) {
    return;
  }
  // The description is captured by value, so the caller may reuse its own at once, while the state
  // is the one left by the commands before this dispatch.
  record(makeCommand([desc](ExecutionState& state) { executeDispatchRays(state, desc); },
                     [desc] {
                       return "DispatchRays(" + std::to_string(desc.width) + " x " +
                              std::to_string(desc.height) + " x " + std::to_string(desc.depth) +
                              ")";
                     }));
}

void CommandList::copyResource(Resource* destination, Resource* source) {
  if (!recording("CopyResource")) {
    return;
  }
  // Null is refused while recording because both closures below dereference the pointers. The call
  // is then dropped and the list stays usable.
  if (destination == nullptr || source == nullptr) {
    reportValidationError("CopyResource", name(), "needs a destination and a source");
    return;
  }
  record(makeCommand(
      [destination, source](ExecutionState&) { executeCopyResource(*destination, *source); },
      [destination, source] {
        return "CopyResource(" + destination->name() + " <- " + source->name() + ")";
      }));
}

}  // namespace softgpu
