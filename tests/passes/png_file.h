#pragma once
// Writing a 16-bit float target or back buffer as an 8-bit sRGB PNG, as the screen would show
// it (each channel clamped to 0..1).

#include <string>

#include "softgpu/api/resource.h"

namespace passes_test {

// Returns false when the file cannot be written.
bool writePng(const softgpu::Resource& texture, const std::string& path);

}  // namespace passes_test
