/*
 * Creates an upload buffer for shader records and fills it front to back through a mapped pointer.
 * makeShaderTable sets the write position to the start of the buffer, and each writeRecord call
 * fills one record and moves the position on, so the order of calls decides each record's index.
 */
#include "raytracing/shader_table.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "softgpu/api/resource.h"

namespace raytracing {

ShaderTable makeShaderTable(const gpu::GpuContext& gpu, std::uint32_t recordSize,
                            std::uint32_t recordCount, std::string label) {
  constexpr std::uint32_t alignment = softgpu::RAYTRACING_SHADER_RECORD_BYTE_ALIGNMENT;
  ShaderTable table;
  // Rounds up to a multiple of 32: 56 bytes become (56 + 31) / 32 * 32 = 64.
  table.recordSize = (recordSize + alignment - 1) / alignment * alignment;
  table.label = std::move(label);
  softgpu::HeapProperties upload;
  upload.type = softgpu::HeapType::UPLOAD;
  // Widened to 64 bits before multiplying; a count of 0 still gets room for one record, so the
  // buffer is never empty.
  const std::uint64_t size = std::uint64_t{table.recordSize} * std::max(recordCount, 1u);
  gpu.device->createCommittedResource(upload, softgpu::HeapFlags::NONE,
                                      softgpu::ResourceDesc::buffer(size),
                                      softgpu::ResourceStates::GENERIC_READ, nullptr, table.buffer);
  if (!table.buffer) {
    throw std::runtime_error("ray tracing: cannot create the " + table.label);
  }
  table.buffer->setName(table.label);
  void* mapped = nullptr;
  // An empty range declares that the CPU will only write through the mapping.
  const softgpu::Range nothingRead{0, 0};
  table.buffer->map(0, &nothingRead, &mapped);
  table.writePosition = static_cast<std::byte*>(mapped);
  return table;
}

// The identifier and arguments together must fit in recordSize, and there must be no more calls
// than the table has records.
void writeRecord(ShaderTable& table, const softgpu::ShaderIdentifier& identifier,
                 std::span<const std::byte> localArguments) {
  std::memcpy(table.writePosition, identifier.data(), identifier.size());
  if (!localArguments.empty()) {
    std::memcpy(table.writePosition + identifier.size(), localArguments.data(),
                localArguments.size());
  }
  // Moves by the whole record, stepping over any padding after the arguments.
  table.writePosition += table.recordSize;
}

}  // namespace raytracing
