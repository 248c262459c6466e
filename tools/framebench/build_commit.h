#pragma once
// The commit and build type the benchmark was built from; made at build time.

namespace framebench {

const char* buildCommit();
const char* buildType();

}  // namespace framebench
