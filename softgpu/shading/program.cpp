/*
 * Keeps the process-wide table of raster programs by name. Registering and finding both take the
 * registry's mutex, which covers the table itself, not later reads through a returned pointer.
 */
#include "softgpu/shading/program.h"

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace softgpu {
namespace {

struct Registry {
  std::mutex mutex;
  // Programs are never removed, so pointers handed out stay valid.
  std::map<std::string, std::unique_ptr<RasterProgram>, std::less<>> rasterPrograms;
};

// Built on the first call, so even static initializers elsewhere can register programs.
Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

void registerRasterProgram(RasterProgram program) {
  if (program.drawStateSize > maxDrawStateSize) {
    throw std::invalid_argument("raster program " + program.name + " asks for " +
                                std::to_string(program.drawStateSize) +
                                " bytes of draw state, more than the rasterizer keeps");
  }
  Registry& programs = registry();
  const std::lock_guard lock(programs.mutex);
  auto& slot = programs.rasterPrograms[program.name];
  // Replacing assigns into the existing object, so its address stays and pointers found earlier
  // see the new program.
  if (slot) {
    *slot = std::move(program);
  } else {
    slot = std::make_unique<RasterProgram>(std::move(program));
  }
}

const RasterProgram* findRasterProgram(std::string_view name) {
  Registry& programs = registry();
  const std::lock_guard lock(programs.mutex);
  // The map's transparent std::less<> lets a string_view be looked up without building a
  // std::string.
  const auto found = programs.rasterPrograms.find(name);
  return found == programs.rasterPrograms.end() ? nullptr : found->second.get();
}

}  // namespace softgpu
