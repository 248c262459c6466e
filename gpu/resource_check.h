#pragma once
// A resource the device could not create leaves its pointer empty (as Direct3D 12 returns
// E_OUTOFMEMORY); code that cannot go on without it ends here with one line naming it.

#include <memory>
#include <string>

#include "softgpu/api/resource.h"
#include "softgpu/memory/out_of_memory.h"

namespace gpu {

inline void requireResource(const std::shared_ptr<softgpu::Resource>& resource,
                            const std::string& what) {
  if (!resource) {
    throw softgpu::OutOfMemory("not enough memory for the " + what);
  }
}

}  // namespace gpu
