/*
 * Maps a type string and an id to the bytes registered under them, in one table shared by both
 * functions.
 */
#include "platform/resources.h"

#include <map>
#include <string>
#include <utility>

namespace platform {
namespace {

using ResourceKey = std::pair<std::string, int>;

// Function-local so that registration from static initialisers in other units is safe.
std::map<ResourceKey, std::span<const std::byte>>& resourceTable() {
  static std::map<ResourceKey, std::span<const std::byte>> table;
  return table;
}

}  // namespace

void registerResource(std::string_view type, int id, const void* data, std::size_t size) {
  // Stores the pointer and the size, not the bytes: the data must stay alive for as long as spans
  // from findResource are in use.
  resourceTable()[{std::string(type), id}] = {static_cast<const std::byte*>(data), size};
}

std::span<const std::byte> findResource(std::string_view type, int id) {
  const auto& table = resourceTable();
  const auto it = table.find({std::string(type), id});
  if (it == table.end()) {
    return {};
  }
  return it->second;
}

}  // namespace platform
