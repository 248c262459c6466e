#pragma once
// The frame benchmark's results as tables a person reads, and as JSON for plotting.

#include <ostream>

#include "tools/framebench/frame_summary.h"

namespace framebench {

void printTables(std::ostream& out, const BenchResult& result);
void writeJson(std::ostream& out, const BenchResult& result);

}  // namespace framebench
