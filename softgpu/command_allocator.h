#pragma once
// The memory behind recorded commands. softgpu keeps each list's commands in the list
// itself, so an allocator only records which lists record into it, to check that it is
// not reset while one of them is still open.

#include <string>

#include "softgpu/result.h"

namespace softgpu {

enum class CommandListType : std::uint32_t { DIRECT = 0, COMPUTE = 2, COPY = 3 };

class CommandAllocator {
 public:
  explicit CommandAllocator(CommandListType type) : type_(type) {}

  void setName(std::string name) { name_ = std::move(name); }
  const std::string& name() const { return name_; }
  CommandListType type() const { return type_; }

  HResult reset();

  // Called by command lists when they open and close on this allocator.
  void beginRecording() { ++openLists_; }
  void endRecording() { --openLists_; }

 private:
  std::string name_ = "unnamed command allocator";
  CommandListType type_;
  int openLists_ = 0;
};

}  // namespace softgpu
