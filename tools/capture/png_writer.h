#pragma once

#include <string>

#include "softgpu/presentation/surface.h"

namespace capture {

// Writes an 8-bit RGBA image as a PNG file, which appears under its name only when complete.
// Throws std::runtime_error naming the file when it cannot.
void writePng(const std::string& path, const softgpu::Image8& image);

}  // namespace capture
