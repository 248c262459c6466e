#pragma once
// What a benchmark figure depends on besides the code: the processor, how many cores the
// run had, the instruction-set path, the build type, the commit and the date. Printed above
// the tables and written into the JSON, so that figures from two runs can be told apart.

#include <ostream>
#include <string>

namespace framebench {

struct RunHeader {
  std::string processor;       // the model name the kernel reports
  int cores = 0;               // the threads the run may use
  std::string instructionSet;  // the widest path the processor offers
  std::string buildType;       // CMake's build type
  std::string commit;
  std::string date;  // UTC, ISO 8601
};

RunHeader describeRun(int cores);

// The model name from /proc/cpuinfo ("model name" on x86-64, else "Hardware" or
// "CPU part"), or "unknown".
std::string processorModel(const std::string& cpuinfo);

// The instruction-set path softgpu's fast paths take (softgpu::isaName(): the widest this
// processor has, or the one GLOWROOM_ISA names), after the processor's family.
std::string instructionSetPath();

void printHeader(std::ostream& out, const RunHeader& header);
void writeHeaderJson(std::ostream& out, const RunHeader& header);

}  // namespace framebench
