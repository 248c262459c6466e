/*
 * Checks the run header from its sources to its output: the processor name picked out of cpuinfo
 * text, the lines printed above the tables, the JSON fields, and the values describeRun finds
 * where the test runs. The first two tests use fixed input and expect fixed text, while the last
 * mostly checks shapes, since its values vary with machine and build.
 */
#include "tools/framebench/run_header.h"

#include <gtest/gtest.h>

#include <sstream>

namespace framebench {
namespace {

TEST(RunHeader, ReadsTheProcessorModelOfEachKindOfCpuinfo) {
  struct Case {
    const char* cpuinfo;
    const char* model;
  };
  // The cases also fix the precedence: a Hardware line wins over the CPU part, and a model name of
  // only spaces counts as missing.
  for (const Case& c : {
           Case{"processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC 7B13\n"
                "processor\t: 1\nmodel name\t: AMD EPYC 7B13\n",
                "AMD EPYC 7B13"},
           Case{"processor\t: 0\nBogoMIPS\t: 50.00\nCPU implementer\t: 0x41\nCPU part\t: 0xd0c\n",
                "CPU part 0xd0c"},
           Case{"Hardware\t: BCM2835\nCPU part\t: 0xd08\n", "BCM2835"},
           Case{"", "unknown"},
           Case{"model name\t:   \n", "unknown"},
       }) {
    EXPECT_EQ(processorModel(c.cpuinfo), c.model) << c.cpuinfo;
  }
}

TEST(RunHeader, GoesAboveTheTablesAndIntoTheJson) {
  const RunHeader header{"Some \"CPU\"", 2,        "x86-64 AVX2",
                         "Release",      "abc123", "2026-01-02T03:04:05Z"};
  std::ostringstream table;
  printHeader(table, header);
  EXPECT_EQ(table.str(),
            "processor: Some \"CPU\", 2 cores, x86-64 AVX2\n"
            "build: Release, commit abc123, run 2026-01-02T03:04:05Z\n\n");
  std::ostringstream json;
  writeHeaderJson(json, header);
  EXPECT_NE(json.str().find("\"processor\": \"Some \\\"CPU\\\"\""), std::string::npos)
      << json.str();
  EXPECT_NE(json.str().find("\"cores\": 2,"), std::string::npos);
}

TEST(RunHeader, DescribesThisRun) {
  const RunHeader header = describeRun(3);
  EXPECT_EQ(header.cores, 3);
  EXPECT_FALSE(header.processor.empty());
  EXPECT_FALSE(header.instructionSet.empty());
  EXPECT_FALSE(header.commit.empty());
  // The form 2026-01-02T03:04:05Z has 20 characters: 10 for the date, 8 for the time, and the T
  // and Z.
  EXPECT_EQ(header.date.size(), 20u) << header.date;
}

}  // namespace
}  // namespace framebench
