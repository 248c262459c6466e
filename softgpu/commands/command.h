#pragma once
// One recorded command: it executes against the list's execution state and describes itself
// for messages and dumps. Commands point at the objects they use and do not own them; the
// application keeps those alive until the fence has passed the submission.
//
// Draws wait in a queue of the execution state while only draws and commands that leave the
// queued draws' inputs alone follow them, so that a run of draws is rasterised together; any
// other command, and the end of the list, finds them drawn.

#include <memory>
#include <string>
#include <utility>

#include "softgpu/commands/execution_state.h"

namespace softgpu {

class Command {
 public:
  virtual ~Command() = default;
  virtual void execute(ExecutionState& state) const = 0;
  virtual std::string description() const = 0;
  // True for draws and for commands that change only state a queued draw has already
  // copied: they may run while draws wait.
  virtual bool leavesDrawsQueued() const = 0;
};

template <class Execute, class Describe>
class RecordedCommand final : public Command {
 public:
  RecordedCommand(Execute execute, Describe describe, bool leavesDrawsQueued)
      : execute_(std::move(execute)),
        describe_(std::move(describe)),
        leavesDrawsQueued_(leavesDrawsQueued) {}
  void execute(ExecutionState& state) const override { execute_(state); }
  std::string description() const override { return describe_(); }
  bool leavesDrawsQueued() const override { return leavesDrawsQueued_; }

 private:
  Execute execute_;
  Describe describe_;
  bool leavesDrawsQueued_;
};

template <class Execute, class Describe>
std::unique_ptr<Command> makeCommand(Execute execute, Describe describe) {
  return std::make_unique<RecordedCommand<Execute, Describe>>(std::move(execute),
                                                              std::move(describe), false);
}

// A draw, or a command that sets state which queued draws do not read again.
template <class Execute, class Describe>
std::unique_ptr<Command> makeQueueingCommand(Execute execute, Describe describe) {
  return std::make_unique<RecordedCommand<Execute, Describe>>(std::move(execute),
                                                              std::move(describe), true);
}

// Executes the command; when `finishDraws` is set, draws still queued are drawn afterwards.
void executeCommand(const Command& command, ExecutionState& state, bool finishDraws);

}  // namespace softgpu
