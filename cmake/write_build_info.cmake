# Writes OUTPUT, the definitions of show/build_info.h, from VERSION, BUILD_TYPE and the
# checkout in SOURCE_DIR. Run at every build; the file changes (and its object is rebuilt)
# only when one of them does.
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
set(content "// Made by cmake/write_build_info.cmake at build time.
#include \"show/build_info.h\"

namespace show {

const char* buildVersion() { return \"${VERSION}\"; }
const char* buildCommit() { return \"${commit}\"; }
const char* buildType() { return \"${BUILD_TYPE}\"; }

}  // namespace show
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
