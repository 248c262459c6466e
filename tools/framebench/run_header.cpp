/*
 * Gathers the facts that identify a benchmark run and writes them as text or as JSON members.
 * describeRun fills a RunHeader once, date included, and both writers only read it, so the same
 * header gives matching text and JSON.
 */
#include "tools/framebench/run_header.h"

#include <ctime>
#include <fstream>
#include <sstream>

#include "softgpu/processor/isa.h"
#include "show/build_info.h"

namespace framebench {
namespace {

std::string trimmed(std::string text) {
  // Line ends are missing from this set, yet text of only "\r" still comes out empty: first is 0,
  // last is npos, and npos - 0 + 1 wraps to length 0.
  const auto first = text.find_first_not_of(" \t");
  const auto last = text.find_last_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::string utcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string jsonText(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
    }
    // Control characters are dropped, not escaped. The cast keeps UTF-8 bytes, which are negative
    // where char is signed and would fail the test.
    if (static_cast<unsigned char>(c) >= 0x20) {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace

std::string processorModel(const std::string& cpuinfo) {
  std::istringstream lines(cpuinfo);
  std::string fallback;
  for (std::string line; std::getline(lines, line);) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
      continue;
    }
    const std::string key = trimmed(line.substr(0, colon));
    const std::string value = trimmed(line.substr(colon + 1));
    if (key == "model name" && !value.empty()) {
      return value;
    }
    // The first non-empty fallback wins, whichever key it has, but the scan goes on because a
    // later "model name" still beats it.
    if ((key == "Hardware" || key == "CPU part") && fallback.empty() && !value.empty()) {
      fallback = key == "CPU part" ? "CPU part " + value : value;
    }
  }
  return fallback.empty() ? "unknown" : fallback;
}

std::string instructionSetPath() {
#if defined(__x86_64__)
  const std::string processor = "x86-64 ";
#elif defined(__aarch64__)
  const std::string processor = "AArch64 ";
#else
  const std::string processor;
#endif
  return processor + softgpu::isaName();
}

RunHeader describeRun(int cores) {
  std::ifstream file("/proc/cpuinfo");
  std::ostringstream cpuinfo;
  // If the file cannot be opened, nothing is inserted and processorModel returns "unknown".
  cpuinfo << file.rdbuf();
  return {processorModel(cpuinfo.str()),
          cores,
          instructionSetPath(),
          show::buildType(),
          show::buildCommit(),
          utcNow()};
}

void printHeader(std::ostream& out, const RunHeader& header) {
  out << "processor: " << header.processor << ", " << header.cores << " cores, "
      << header.instructionSet << "\nbuild: " << header.buildType << ", commit " << header.commit
      << ", run " << header.date << "\n\n";
}

// The last member also ends in a comma, so the caller must open the object first and write another
// member afterwards.
void writeHeaderJson(std::ostream& out, const RunHeader& header) {
  out << "  \"processor\": " << jsonText(header.processor) << ",\n  \"cores\": " << header.cores
      << ",\n  \"instruction_set\": " << jsonText(header.instructionSet)
      << ",\n  \"build_type\": " << jsonText(header.buildType)
      << ",\n  \"commit\": " << jsonText(header.commit)
      << ",\n  \"date\": " << jsonText(header.date) << ",\n";
}

}  // namespace framebench
