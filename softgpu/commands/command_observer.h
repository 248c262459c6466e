#pragma once
// An optional observer of every command a submitted list executes, for benchmarks that want
// to know where a frame's time goes. With no observer installed a list only tests a pointer
// per command. Lists execute at submission on the submitting thread, so calls come from
// that thread, one command after the other.

#include <string>
#include <string_view>

namespace softgpu {

class Command;
struct ExecutionState;

struct ObservedCommand {
  std::string_view listName;
  std::string description;  // the command's own one-line description
  double cpuSeconds = 0.0;  // process CPU time: the work of every thread the command used
  double wallSeconds = 0.0;
  // The list's state as the command left it: pipeline, root arguments, targets, buffers.
  const ExecutionState* state = nullptr;
};

class CommandObserver {
 public:
  virtual ~CommandObserver() = default;
  virtual void observe(const ObservedCommand& command) = 0;
  // True for an observer that reads the targets between commands: clears waiting for the
  // draws after them (see executeClear) are then done before it sees each command.
  virtual bool readsTargets() const { return false; }
};

// Installs the observer for the lists executed from now on (null removes it). The caller
// keeps it alive and does not change it while a list executes.
void setCommandObserver(CommandObserver* observer);
CommandObserver* commandObserver();

// Runs the commands of one list as executeCommand does and reports each with its CPU and
// wall time, which include the queued draws it finishes. The times run back to back, each
// from the end of the command before, so the list's host work between its commands (the
// report of the one before included) counts in its commands and nothing falls between them.
class ObservedRun {
 public:
  explicit ObservedRun(CommandObserver& observer);
  void execute(const Command& command, ExecutionState& state, bool finishDraws);

 private:
  CommandObserver& observer_;
  double cpu_;  // the readings at the end of the command before
  double wall_;
};

}  // namespace softgpu
