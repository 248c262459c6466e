/*
 * Turns a combination of state flags into text for messages, testing the two values that have a
 * name of their own before joining the names of single flags.
 */
#include "softgpu/api/resource_states.h"

#include <array>
#include <utility>

namespace softgpu {

std::string stateName(ResourceStates state) {
  const auto bits = static_cast<std::uint32_t>(state);
  // COMMON and PRESENT are both 0, so a resource in the common state is also shown as PRESENT.
  if (bits == 0) {
    return "PRESENT";
  }
  // Must come before the loop: 0xAC3 combines five of the flags named below with 0x200, which the
  // table lacks, so it would otherwise print as a long list with a remainder.
  if (state == ResourceStates::GENERIC_READ) {
    return "GENERIC_READ";
  }
  static constexpr std::array<std::pair<std::uint32_t, const char*>, 11> names{{
      {0x1, "VERTEX_AND_CONSTANT_BUFFER"},
      {0x2, "INDEX_BUFFER"},
      {0x4, "RENDER_TARGET"},
      {0x8, "UNORDERED_ACCESS"},
      {0x10, "DEPTH_WRITE"},
      {0x20, "DEPTH_READ"},
      {0x40, "NON_PIXEL_SHADER_RESOURCE"},
      {0x80, "PIXEL_SHADER_RESOURCE"},
      {0x400, "COPY_DEST"},
      {0x800, "COPY_SOURCE"},
      {0x400000, "RAYTRACING_ACCELERATION_STRUCTURE"},
  }};
  std::string text;
  std::uint32_t named = 0;
  for (const auto& [flag, name] : names) {
    if ((bits & flag) != 0) {
      text += text.empty() ? "" : " | ";
      text += name;
      named |= flag;
    }
  }
  if (named != bits) {
    text += text.empty() ? "" : " | ";
    text += "0x" + std::to_string(bits & ~named);
  }
  return text;
}

}  // namespace softgpu
