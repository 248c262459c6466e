/*
 * Keeps one process-wide table of ray-tracing programs by name behind a mutex, and finds programs
 * in it and entries within a program.
 */
#include "softgpu/raytracing/raytracing_program.h"

#include <map>
#include <memory>
#include <mutex>

namespace softgpu {
namespace {

struct Registry {
  std::mutex mutex;
  // Programs are never removed, so pointers handed out stay valid.
  std::map<std::string, std::unique_ptr<RayTracingProgram>, std::less<>> programs;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

void registerRayTracingProgram(RayTracingProgram program) {
  Registry& programs = registry();
  const std::lock_guard lock(programs.mutex);
  // Indexing adds a null slot for a new name, so the test below tells a first registration from a
  // repeat, which overwrites the program in place and keeps the address that earlier lookups
  // returned.
  auto& slot = programs.programs[program.name];
  if (slot) {
    *slot = std::move(program);
  } else {
    slot = std::make_unique<RayTracingProgram>(std::move(program));
  }
}

const RayTracingProgram* findRayTracingProgram(std::string_view name) {
  Registry& programs = registry();
  const std::lock_guard lock(programs.mutex);
  // The map's std::less<> lets this search take the string_view without building a std::string.
  const auto found = programs.programs.find(name);
  return found == programs.programs.end() ? nullptr : found->second.get();
}

const RayTracingEntry* findEntry(const RayTracingProgram& program, std::string_view name) {
  for (const RayTracingEntry& entry : program.entries) {
    if (entry.name == name) {
      return &entry;
    }
  }
  return nullptr;
}

}  // namespace softgpu
