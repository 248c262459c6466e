# Writes OUTPUT, the definitions of tools/framebench/build_commit.h, from the checkout in
# SOURCE_DIR and BUILD_TYPE. Run at every build; the file changes only when they do.
execute_process(
  COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
  OUTPUT_VARIABLE commit
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR commit STREQUAL "")
  set(commit "unknown")
endif()
if(BUILD_TYPE STREQUAL "")
  set(BUILD_TYPE "none")
endif()
set(content "// Made by cmake/write_bench_build.cmake at build time.
#include \"tools/framebench/build_commit.h\"

namespace framebench {

const char* buildCommit() { return \"${commit}\"; }
const char* buildType() { return \"${BUILD_TYPE}\"; }

}  // namespace framebench
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
