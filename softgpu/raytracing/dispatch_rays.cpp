/*
 * Runs a ray dispatch and a whole-resource copy when the recorded commands execute. A dispatch
 * first turns the bound state into one DispatchTables: the scene, the miss and hit-group records,
 * the single ray-generation record, the output images and the global bindings. Resolving stops at
 * the first problem, which is reported as a validation error, and then no ray is traced. Otherwise
 * the grid is split into tiles that TBB spreads over threads, and all of them work from that same
 * DispatchTables. Tiles run either in waves or pixel by pixel through a RayTracingContext, as the
 * settings choose.
 */
#include "softgpu/raytracing/dispatch_rays.h"

#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>

#include "softgpu/api/resource.h"
#include "softgpu/api/root_signature.h"
#include "softgpu/memory/address_space.h"
#include "softgpu/memory/half.h"
#include "softgpu/processor/tuning.h"
#include "softgpu/raytracing/acceleration_structure.h"
#include "softgpu/raytracing/raytracing_context.h"
#include "softgpu/raytracing/state_object.h"
#include "softgpu/raytracing/wavefront.h"
#include "softgpu/validation/descriptor_table_check.h"
#include "softgpu/validation/validation.h"

namespace softgpu {
namespace {

// The call name that this file's dispatch errors are reported under, also handed to the table
// check and the global binding so that their reports match.
constexpr const char* call = "DispatchRays";
// The grain of the pixel-by-pixel path, in both directions; the batched path has its own rows and
// columns.
constexpr std::uint32_t tileSize = tuning::referenceTileSize;
// A tile's pixels wait for their rays together: tiles of a bounded size keep the batches
// coherent and the fibers' stacks in the cache (see tuning.h).
using tuning::batchedTileColumns;
using tuning::batchedTileRows;

// A root descriptor in a shader record is a bare GPU address, so argument p starts p * 8 bytes
// after the identifier.
constexpr std::uint32_t rootDescriptorBytes = 8;

std::string hexAddress(GpuVirtualAddress address) {
  // "0x", at most 16 hex digits and the terminator make 19 characters, so no 64-bit address is cut
  // short.
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(address));
  return text;
}

// Always returns false, so that a resolver can report and give up in one return statement.
bool fail(std::string_view object, const std::string& problem) {
  reportValidationError(call, object, problem);
  return false;
}

// The bytes of a live buffer from the address to its end; empty after a report.
std::span<const std::byte> bufferFrom(GpuVirtualAddress address, std::string_view what) {
  const ResolvedAddress resolved = resolveAddress(address);
  if (resolved.resource == nullptr) {
    fail(what, "address " + hexAddress(address) + " resolves to no live buffer");
    return {};
  }
  return resolved.resource->memory().subspan(resolved.offset);
}

// Counts every parameter as 8 bytes, which holds for root descriptors, the one kind
// resolveLocalArguments accepts. Three parameters give 24 bytes; no local root signature gives 0.
std::uint32_t localArgumentBytes(const RootSignature* local) {
  return local ? static_cast<std::uint32_t>(local->desc().parameters.size()) * rootDescriptorBytes
               : 0;
}

// Reads one address per local parameter and appends the buffer it points into, so entry p of
// localBuffers belongs to parameter p. That is the numbering mapLocalRegisters stores for the
// registers. The caller must pass at least 8 bytes per parameter, since the length is not checked
// here.
bool resolveLocalArguments(const RootSignature& local, std::span<const std::byte> arguments,
                           ResolvedRecord& record, const std::string& what) {
  const auto& parameters = local.desc().parameters;
  for (std::size_t p = 0; p < parameters.size(); ++p) {
    // Refusing these kinds is also what keeps the offsets right: constants can take a size other
    // than 8 bytes and would shift every argument after them.
    if (parameters[p].parameterType == RootParameterType::DESCRIPTOR_TABLE ||
        parameters[p].parameterType == RootParameterType::CONSTANTS_32BIT) {
      return fail(what, "local root parameter " + std::to_string(p) +
                            ": only root descriptors are supported in shader records");
    }
    GpuVirtualAddress address = 0;
    // Copied out bytewise, because the record is only a span of bytes and holds no
    // GpuVirtualAddress object to refer to.
    std::memcpy(&address, arguments.data() + p * rootDescriptorBytes, sizeof address);
    const auto bytes = bufferFrom(address, what + ", local root argument " + std::to_string(p));
    // bufferFrom has already reported the address, so this adds no second message.
    if (bytes.empty()) {
      return false;
    }
    record.localBuffers.push_back(bytes);
  }
  return true;
}

bool isNullIdentifier(const std::byte* identifier) {
  return std::all_of(identifier, identifier + SHADER_IDENTIFIER_SIZE_IN_BYTES,
                     [](std::byte b) { return b == std::byte{0}; });
}

// One record: {shader identifier, local root arguments}.
bool resolveRecord(const StateObject& stateObject, std::span<const std::byte> record,
                   RayTracingShaderKind kind, const std::string& what, ResolvedRecord& resolved) {
  if (record.size() < SHADER_IDENTIFIER_SIZE_IN_BYTES) {
    return fail(what, "the record is shorter than a shader identifier");
  }
  // A null identifier is a valid way to say that no program runs for this record. It succeeds
  // without setting a group, and its local arguments are not read.
  if (isNullIdentifier(record.data())) {
    return true;
  }
  resolved.group = stateObject.findGroup(record.data());
  if (resolved.group == nullptr) {
    return fail(what, "the shader identifier is not one of pipeline '" + stateObject.name() + "'");
  }
  // An identifier can belong to the pipeline and still sit in the wrong table, such as a miss
  // program in the hit-group table, so being found is not enough.
  if (resolved.group->kind != kind) {
    return fail(what, "the record names '" + resolved.group->exportName +
                          "', a program of another kind than the table's");
  }
  const RootSignature* local = stateObject.desc().localRootSignature.get();
  const std::uint32_t argumentBytes = localArgumentBytes(local);
  if (kind != RayTracingShaderKind::CLOSEST_HIT ||
      record.size() < SHADER_IDENTIFIER_SIZE_IN_BYTES + argumentBytes) {
    return true;  // ray generation and miss programs read no local arguments
  }
  return resolveLocalArguments(*local, record.subspan(SHADER_IDENTIFIER_SIZE_IN_BYTES), resolved,
                               what);
}

bool resolveTable(const StateObject& stateObject, const GpuVirtualAddressRangeAndStride& table,
                  RayTracingShaderKind kind, const char* name, std::vector<ResolvedRecord>& out) {
  // An empty table is allowed and adds no records. Its address is not looked at, so it may be
  // anything.
  if (table.sizeInBytes == 0) {
    return true;
  }
  if (table.startAddress % RAYTRACING_SHADER_TABLE_BYTE_ALIGNMENT != 0 ||
      table.strideInBytes % RAYTRACING_SHADER_RECORD_BYTE_ALIGNMENT != 0) {
    return fail(name, "the table start must be 64-byte aligned and the stride a multiple of 32");
  }
  // Only hit-group records carry local arguments. With three local root descriptors a record needs
  // 32 + 24 = 56 bytes, so the smallest stride that also passes the alignment check above is 64.
  const std::uint64_t minimumStride =
      SHADER_IDENTIFIER_SIZE_IN_BYTES +
      (kind == RayTracingShaderKind::CLOSEST_HIT
           ? localArgumentBytes(stateObject.desc().localRootSignature.get())
           : 0);
  // A stride of zero is exempt: it means a single record and not a distance between records.
  if (table.strideInBytes != 0 && table.strideInBytes < minimumStride) {
    return fail(name, "stride " + std::to_string(table.strideInBytes) +
                          " is smaller than a record of " + std::to_string(minimumStride) +
                          " bytes");
  }
  const auto bytes = bufferFrom(table.startAddress, name);
  // The size is measured from the table's start to the end of its buffer. An empty span was
  // already reported by bufferFrom, so only a table that is too long gets a message here.
  if (bytes.size() < table.sizeInBytes) {
    return bytes.empty() ? false : fail(name, "the table runs past the end of its buffer");
  }
  // Stride 0 makes the whole table one record. Replacing it here also keeps the loop below
  // advancing and its division by the stride defined.
  const std::uint64_t stride = table.strideInBytes == 0 ? table.sizeInBytes : table.strideInBytes;
  // A stride larger than the table must not make the record reach past it: stride 64 with 32 bytes
  // gives one record of 32.
  const std::uint64_t recordSize = std::min<std::uint64_t>(stride, table.sizeInBytes);
  // Takes whole records only. A table of 192 bytes with stride 64 yields offsets 0, 64 and 128.
  // Records are appended in table order, so a record's place in the list equals its index in the
  // table, null records included.
  for (std::uint64_t offset = 0; offset + recordSize <= table.sizeInBytes; offset += stride) {
    ResolvedRecord record;
    const std::string what = std::string(name) + " record " + std::to_string(offset / stride);
    if (!resolveRecord(stateObject, bytes.subspan(offset, recordSize), kind, what, record)) {
      return false;
    }
    out.push_back(std::move(record));
  }
  return true;
}

bool resolveScene(const ExecutionState& state, const RayTracingProgram& program,
                  DispatchTables& tables) {
  const RootBinding binding = state.computeRootSignature->find(program.sceneRegister);
  // The scene is looked up by its buffer's address, and only a root descriptor supplies that
  // address directly.
  if (binding.kind != RootBinding::Kind::ROOT_DESCRIPTOR) {
    return fail(state.computeRootSignature->name(),
                "the scene must be a root shader-resource view");
  }
  const GpuVirtualAddress address =
      state.computeRootArguments.descriptorAddresses[binding.parameterIndex];
  const auto scene = findAccelerationStructure(address);
  if (scene == nullptr || scene->type() != RaytracingAccelerationStructureType::TOP_LEVEL) {
    return fail("scene", "address " + hexAddress(address) +
                             " holds no live top-level acceleration structure");
  }
  tables.scene = scene.get();
  return true;
}

bool resolveOutput(const ExecutionState& state, const ShaderRegister& reg, DispatchTables& tables) {
  const RootBinding binding = state.computeRootSignature->find(reg);
  // A register that is not bound through a table keeps an empty handle. Its null heap leads to a
  // null descriptor and then a null view, so a missing binding, an unset table and a descriptor of
  // the wrong kind all end in the one report below.
  const GpuDescriptorHandle table = binding.kind == RootBinding::Kind::TABLE
                                        ? state.computeRootArguments.tables[binding.parameterIndex]
                                        : GpuDescriptorHandle{};
  Descriptor* descriptor =
      table.heap ? table.heap->descriptor(table.index + binding.tableOffset) : nullptr;
  const auto* view = descriptor ? std::get_if<UnorderedAccessView>(descriptor) : nullptr;
  if (view == nullptr || view->resource == nullptr || view->resource->isBuffer()) {
    return fail(registerName(reg), "no unordered-access view of a texture is bound");
  }
  Resource& image = *view->resource;
  if (image.state() != ResourceStates::UNORDERED_ACCESS) {
    return fail(image.name(), "the output is not in UNORDERED_ACCESS");
  }
  const Format format = image.desc().format;
  if (format != Format::R16G16B16A16_FLOAT && format != Format::R32G32B32A32_FLOAT) {
    return fail(image.name(), "outputs must be R16G16B16A16_FLOAT or R32G32B32A32_FLOAT");
  }
  // The register number is the index into the outputs array, so this check must come before the
  // write below.
  if (reg.index >= DispatchTables::outputSlots) {
    return fail(registerName(reg), "outputs must use registers u0 to u7");
  }
  tables.outputs[reg.index] = OutputImage{image.memory().data(), image.width(), image.height(),
                                          image.rowPitch(),      format,        halfBitsFunction()};
  return true;
}

// Where each local register lies in a shader record's arguments, looked up once.
void mapLocalRegisters(DispatchTables& tables) {
  // -1 marks a register that no local root descriptor supplies. Without a local root signature
  // every slot keeps it.
  tables.localShaderResourceParameter.fill(-1);
  tables.localConstantBufferParameter.fill(-1);
  if (tables.localRootSignature == nullptr) {
    return;
  }
  // Shader resources and constant buffers are numbered separately, so t0 and b0 can name different
  // parameters and each needs its own lookup. Only register space 0 is searched.
  for (std::uint32_t reg = 0; reg < DispatchTables::localRegisterSlots; ++reg) {
    const RootBinding srv =
        tables.localRootSignature->find({RegisterType::SHADER_RESOURCE, reg, 0});
    const RootBinding cbv =
        tables.localRootSignature->find({RegisterType::CONSTANT_BUFFER, reg, 0});
    if (srv.kind == RootBinding::Kind::ROOT_DESCRIPTOR) {
      tables.localShaderResourceParameter[reg] = static_cast<int>(srv.parameterIndex);
    }
    if (cbv.kind == RootBinding::Kind::ROOT_DESCRIPTOR) {
      tables.localConstantBufferParameter[reg] = static_cast<int>(cbv.parameterIndex);
    }
  }
}

// The global registers to resolve before the first ray. A texture table the caller left
// unbound is skipped: that is only a fault when a program reads it, which is then reported.
std::vector<ShaderRegister> boundGlobalRegisters(const ExecutionState& state,
                                                 const RayTracingProgram& program) {
  std::vector<ShaderRegister> registers;
  for (const ShaderRegister& reg : program.globalRegisters) {
    const RootBinding binding = state.computeRootSignature->find(reg);
    // Only shader-resource tables may be left unset. Any other register is kept in the list, so
    // that binding the globals deals with it before tracing starts.
    const bool unboundTable =
        binding.kind == RootBinding::Kind::TABLE && reg.type == RegisterType::SHADER_RESOURCE &&
        state.computeRootArguments.tables[binding.parameterIndex].heap == nullptr;
    if (!unboundTable) {
      registers.push_back(reg);
    }
  }
  return registers;
}

// Fills the tables in steps that need one another: pipeline and root signature first, then the
// heaps, then whatever is read through them. On false the tables may be partly filled and must not
// be used.
bool resolveTables(const ExecutionState& state, const DispatchRaysDesc& desc,
                   DispatchTables& tables) {
  if (state.stateObject == nullptr || state.computeRootSignature == nullptr) {
    return fail(state.listName, "needs SetPipelineState1 and SetComputeRootSignature first");
  }
  const StateObject& stateObject = *state.stateObject;
  // Compares identity and not content: a separate root signature object with the same parameters
  // is refused as well.
  if (state.computeRootSignature != stateObject.desc().globalRootSignature.get()) {
    return fail(state.listName, "the compute root signature is not the pipeline's global one");
  }
  const RayTracingProgram& program = stateObject.program();
  std::vector<ShaderRegister> tableRegisters = program.globalRegisters;
  tableRegisters.insert(tableRegisters.end(), program.outputRegisters.begin(),
                        program.outputRegisters.end());
  // Covers inputs and outputs together, before resolveOutput or the global binding reads a
  // descriptor through these tables.
  if (!tablesOnCurrentHeaps(state, *state.computeRootSignature, state.computeRootArguments,
                            tableRegisters, call)) {
    return false;
  }
  tables.width = desc.width;
  // Depth slices are stacked as further rows: a grid 4 high and 3 deep becomes 12 rows. A depth of
  // 0 counts as 1.
  tables.height = desc.height * std::max(desc.depth, 1u);
  tables.localRootSignature = stateObject.desc().localRootSignature.get();
  mapLocalRegisters(tables);
  tables.maxRecursionDepth = stateObject.desc().maxTraceRecursionDepth;
  tables.payloadSize = program.payloadSize;
  std::vector<ResolvedRecord> rayGeneration;
  // The description gives this record no stride. Passing 0 makes resolveTable read the whole range
  // as one record, under the same alignment rule as the other tables.
  const GpuVirtualAddressRangeAndStride rayGenerationTable{
      desc.rayGenerationShaderRecord.startAddress, desc.rayGenerationShaderRecord.sizeInBytes, 0};
  // The && chain stops at the first failure, so one bad table gives one report and not a string of
  // errors that follow from it.
  bool usable = resolveScene(state, program, tables) &&
                resolveTable(stateObject, rayGenerationTable, RayTracingShaderKind::RAY_GENERATION,
                             "ray-generation record", rayGeneration) &&
                resolveTable(stateObject, desc.missShaderTable, RayTracingShaderKind::MISS,
                             "miss table", tables.missRecords) &&
                resolveTable(stateObject, desc.hitGroupTable, RayTracingShaderKind::CLOSEST_HIT,
                             "hit-group table", tables.hitGroupRecords);
  // A range of size 0 passes resolveTable with no records, so it is caught here, before front() is
  // called on an empty list.
  if (usable && rayGeneration.size() != 1) {
    usable = fail("ray-generation record", "the dispatch needs exactly one record");
  }
  for (const ShaderRegister& reg : program.outputRegisters) {
    usable = usable && resolveOutput(state, reg, tables);
  }
  usable = usable && tables.globals.bind(*state.computeRootSignature, state.computeRootArguments,
                                         boundGlobalRegisters(state, program), call);
  if (usable) {
    tables.rayGeneration = std::move(rayGeneration.front());
  }
  return usable;
}

}  // namespace

// The tables live in this frame and the tile functions hold them by reference. That works because
// parallel_for returns only once every tile has finished.
void executeDispatchRays(const ExecutionState& state, const DispatchRaysDesc& desc) {
  DispatchTables tables;
  tables.settings = state.settings;
  if (!resolveTables(state, desc, tables)) {
    return;
  }
  // Each pixel is computed on its own, so the picture does not depend on the tiling.
  const tbb::blocked_range2d<std::uint32_t> grid(0, tables.height, tileSize, 0, tables.width,
                                                 tileSize);
  if (tables.settings.rayDispatchMode == RayDispatchMode::BATCHED) {
    const tbb::blocked_range2d<std::uint32_t> tiles(0, tables.height, batchedTileRows, 0,
                                                    tables.width, batchedTileColumns);
    const auto traceTile = [&tables](const tbb::blocked_range2d<std::uint32_t>& tile) {
      traceTileInWaves(
          tables, {tile.cols().begin(), tile.rows().begin(), tile.cols().end(), tile.rows().end()});
    };
    // The simple partitioner splits until no tile exceeds the batched rows and columns. The
    // default one may hand out larger pieces, and the bound on pixels waiting together would be
    // lost.
    tbb::parallel_for(tiles, traceTile, tbb::simple_partitioner());
    return;
  }
  tbb::parallel_for(grid, [&tables](const tbb::blocked_range2d<std::uint32_t>& tile) {
    // One context serves a whole tile and is local to the task, so no two threads share one.
    RayTracingContext context(tables);
    for (std::uint32_t y = tile.rows().begin(); y < tile.rows().end(); ++y) {
      for (std::uint32_t x = tile.cols().begin(); x < tile.cols().end(); ++x) {
        context.runRayGeneration(x, y);
      }
    }
  });
}

// Copies the memory as it lies, with no conversion of format or layout. A resource cannot be
// copied onto itself, since it would have to be in both states at once.
void executeCopyResource(Resource& destination, Resource& source) {
  if (destination.state() != ResourceStates::COPY_DEST ||
      source.state() != ResourceStates::COPY_SOURCE) {
    reportValidationError("CopyResource", destination.name(),
                          "needs the destination in COPY_DEST and the source in COPY_SOURCE");
    return;
  }
  const ResourceDesc& to = destination.desc();
  const ResourceDesc& from = source.desc();
  // The equal memory size is what keeps the copy within both resources, as the source's size alone
  // sets how many bytes are moved.
  if (to.dimension != from.dimension || to.width != from.width || to.height != from.height ||
      to.format != from.format || destination.memory().size() != source.memory().size()) {
    reportValidationError("CopyResource", destination.name(),
                          "source '" + source.name() + "' differs in size or format");
    return;
  }
  std::byte* into = destination.memory().data();
  const std::byte* outOf = source.memory().data();
  const std::size_t bytes = source.memory().size();
  constexpr std::size_t block = tuning::copyBlockBytes;
  // Below two blocks there is too little to share out, so one plain copy does it without starting
  // tasks.
  if (bytes < 2 * block) {
    std::memcpy(into, outOf, bytes);
    return;
  }
  // The block count is rounded up and the last block is cut to what is left: two and a half blocks
  // make three tasks, the third copying half a block. The blocks do not overlap, so they may run
  // in any order.
  tbb::parallel_for(std::size_t{0}, (bytes + block - 1) / block, [&](std::size_t i) {
    const std::size_t begin = i * block;
    std::memcpy(into + begin, outOf + begin, std::min(block, bytes - begin));
  });
}

}  // namespace softgpu
