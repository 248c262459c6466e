#pragma once
// What this executable was built from, for --version and the benchmarks' run headers.

namespace show {

// The project's version, "0.1".
const char* buildVersion();

// The commit the build came from (git describe --always --dirty), or "unknown" outside a
// git checkout.
const char* buildCommit();

// CMAKE_BUILD_TYPE of the build ("Release", ...), or "none" when it set none.
const char* buildType();

}  // namespace show
