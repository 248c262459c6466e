#pragma once
// The memory behind recorded commands. softgpu keeps each list's commands in the list
// itself, so an allocator only records which list records into it, to check that it is not
// reset while that list is still open and that no second list opens on it meanwhile.

#include <string>
#include <string_view>

#include "softgpu/api/result.h"

namespace softgpu {

class CommandList;

enum class CommandListType : std::uint32_t { DIRECT = 0, COMPUTE = 2, COPY = 3 };

class CommandAllocator {
 public:
  explicit CommandAllocator(CommandListType type) : type_(type) {}

  void setName(std::string name) { name_ = std::move(name); }
  const std::string& name() const { return name_; }
  CommandListType type() const { return type_; }

  ~CommandAllocator();
  CommandAllocator(const CommandAllocator&) = delete;
  CommandAllocator& operator=(const CommandAllocator&) = delete;

  HResult reset();

  // The list recording into this allocator, or null. Command lists set it when they open and
  // clear it when they close or are destroyed.
  const CommandList* recordingList() const { return recording_; }
  void beginRecording(CommandList& list) { recording_ = &list; }
  // False after a report naming the call while a list records into the allocator: it can then
  // be neither reset nor opened by a second list.
  bool checkIdle(std::string_view call) const;
  void endRecording() { recording_ = nullptr; }

 private:
  std::string name_ = "unnamed command allocator";
  CommandListType type_;
  CommandList* recording_ = nullptr;
};

}  // namespace softgpu
