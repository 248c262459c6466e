/*
 * Hashes a program's text independently of its line endings and formats the hash as fixed-width
 * hexadecimal.
 */
#include "softgpu/shading/text_hash.h"

#include <cstdio>

namespace softgpu {

std::uint64_t hashProgramText(std::string_view text) {
  constexpr std::uint64_t offsetBasis = 14695981039346656037ull;
  constexpr std::uint64_t prime = 1099511628211ull;
  std::uint64_t hash = offsetBasis;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      c = '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      }
    }
    // The cast keeps bytes of 0x80 and above from sign-extending into the upper bits where char is
    // signed.
    hash = (hash ^ static_cast<unsigned char>(c)) * prime;
  }
  return hash;
}

std::string textHashName(std::uint64_t hash) {
  char name[24];
  std::snprintf(name, sizeof name, "0x%016llx", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace softgpu
