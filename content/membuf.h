#pragma once
// A read-only stream buffer over bytes the caller keeps alive (an embedded resource), so
// the readers can take a standard input stream. Its get area is exactly those bytes.

#include <cstddef>
#include <span>
#include <streambuf>

namespace content {

class membuf : public std::streambuf {
 public:
  explicit membuf(std::span<const std::byte> bytes) {
    // The get area is only read: no put area exists and putting back a different
    // character fails (the default pbackfail), so the const bytes are never written.
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    setg(begin, begin, begin + bytes.size());
  }
};

}  // namespace content
