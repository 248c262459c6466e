#pragma once
// An optional observer of every command a submitted list executes, for benchmarks that want
// to know where a frame's time goes. With no observer installed a list only tests a pointer
// per command. Lists execute at submission on the submitting thread, so calls come from
// that thread, one command after the other.

#include <string>
#include <string_view>
#include <vector>

namespace softgpu {

class Command;
struct ExecutionState;

struct ObservedCommand {
  std::string_view listName;
  std::string description;  // the command's own one-line description
  double cpuSeconds = 0.0;  // process CPU time: the work of every thread the command used
  double wallSeconds = 0.0;
  // The list's state as the command left it: pipeline, root arguments, targets, buffers.
  // Null in the reports of an observer that does not take them command by command.
  const ExecutionState* state = nullptr;
};

// How an observer takes its reports.
enum class CommandTiming {
  // Each command reported as it finishes, with the list's state and the process CPU time.
  EACH_COMMAND,
  // For an observer that reads only the list names, descriptions and times: a run of short
  // commands is reported once it reaches 100 microseconds of wall time (or its list ends),
  // with the process CPU time read once for the run and shared among its commands in
  // proportion to their wall times. Reading the process CPU clock is a system call of a few
  // microseconds (more while another thread runs), many times the cost of a command that
  // only sets state; a text records four such commands per glyph. Lists that the queue runs
  // side by side are reported once they have all run (see CommandQueue::executeSideBySide).
  IN_RUNS,
  // Each command reported as it finishes with its wall time alone (CPU time 0) and no state:
  // the queue times the commands of lists it runs side by side so.
  WALL_ONLY,
};

class CommandObserver {
 public:
  virtual ~CommandObserver() = default;
  virtual void observe(const ObservedCommand& command) = 0;
  // True for an observer that reads the targets between commands: clears waiting for the
  // draws after them (see executeClear) are then done before it sees each command.
  virtual bool readsTargets() const { return false; }
  virtual CommandTiming timing() const { return CommandTiming::EACH_COMMAND; }
};

// Installs the observer for the lists executed from now on (null removes it). The caller
// keeps it alive and does not change it while a list executes.
void setCommandObserver(CommandObserver* observer);
CommandObserver* commandObserver();

// Runs the commands of one list as executeCommand does and reports each with its CPU and
// wall time, which include the queued draws it finishes. The times run back to back, each
// from the end of the command before, so the list's host work between its commands (the
// report of the one before included) counts in its commands and nothing falls between them.
// For an observer that takes runs, the reports of the list's last run follow once finish()
// is called.
class ObservedRun {
 public:
  explicit ObservedRun(CommandObserver& observer);
  void execute(const Command& command, ExecutionState& state, bool finishDraws);
  // Reports the commands still waiting in a run.
  void finish();

 private:
  struct Waiting {
    std::string description;
    double wallSeconds;
  };

  // Reads the process clock (every thread brought up to date when `upToDate`) and reports
  // the waiting commands with the CPU time since the reading before, shared by wall time.
  void reportRun(bool upToDate);
  // The CPU time since the last reading of the process clock, which it reads anew.
  double cpuSinceLastReading(bool upToDate);

  CommandObserver& observer_;
  std::string_view listName_;
  double cpu_;                // the process clock at the last reading
  double wall_;               // the wall clock at the end of the command before
  double wallAtCpu_;          // the wall clock at the last reading of the process clock
  std::vector<Waiting> run_;  // commands run since the last reading (observers taking runs)
};

}  // namespace softgpu
