#pragma once
// The device could not have the memory an operation needs: not a fault of the caller, and
// not one it can mend. The message names what could not be had; a program reports it in one
// line and ends.

#include <stdexcept>

namespace softgpu {

class OutOfMemory : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace softgpu
