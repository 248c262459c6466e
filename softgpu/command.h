#pragma once
// One recorded command: it executes against the list's execution state and describes itself
// for messages and dumps. Commands point at the objects they use and do not own them; the
// application keeps those alive until the fence has passed the submission.

#include <memory>
#include <string>
#include <utility>

#include "softgpu/execution_state.h"

namespace softgpu {

class Command {
 public:
  virtual ~Command() = default;
  virtual void execute(ExecutionState& state) const = 0;
  virtual std::string description() const = 0;
};

template <class Execute, class Describe>
class RecordedCommand final : public Command {
 public:
  RecordedCommand(Execute execute, Describe describe)
      : execute_(std::move(execute)), describe_(std::move(describe)) {}
  void execute(ExecutionState& state) const override { execute_(state); }
  std::string description() const override { return describe_(); }

 private:
  Execute execute_;
  Describe describe_;
};

template <class Execute, class Describe>
std::unique_ptr<Command> makeCommand(Execute execute, Describe describe) {
  return std::make_unique<RecordedCommand<Execute, Describe>>(std::move(execute),
                                                              std::move(describe));
}

}  // namespace softgpu
