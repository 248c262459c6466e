#pragma once
// A shader table being written: an upload buffer of records, mapped once, filled record
// after record. shader record = {shader identifier, local root arguments}, padded to the
// table's record size.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "gpu/gpu_context.h"
#include "softgpu/api/raytracing_desc.h"

namespace raytracing {

struct ShaderTable {
  std::byte* writePosition = nullptr;
  std::uint32_t recordSize = 0;
  std::string label;
  std::shared_ptr<softgpu::Resource> buffer;
};

// The record size is raised to the next multiple of 32 bytes.
ShaderTable makeShaderTable(const gpu::GpuContext& gpu, std::uint32_t recordSize,
                            std::uint32_t recordCount, std::string label);

void writeRecord(ShaderTable& table, const softgpu::ShaderIdentifier& identifier,
                 std::span<const std::byte> localArguments = {});

}  // namespace raytracing
