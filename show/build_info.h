#pragma once
// What this executable was built from, for --version.

namespace show {

// The project's version, "0.1".
const char* buildVersion();

// The commit the build came from (git describe --always --dirty), or "unknown" outside a
// git checkout.
const char* buildCommit();

}  // namespace show
