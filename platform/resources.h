#pragma once
// Files linked into the executable, addressed like Win32 resources by a type string and an
// integer id. The build adds them with glowroom_add_resources (cmake/GlowroomResources.cmake).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace platform {

// Adds an entry to the table; called by generated code before main. A later registration of
// the same type and id replaces the earlier one.
void registerResource(std::string_view type, int id, const void* data, std::size_t size);

// The bytes of the resource, or an empty span when the executable has no such resource.
std::span<const std::byte> findResource(std::string_view type, int id);

}  // namespace platform
