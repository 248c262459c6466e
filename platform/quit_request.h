#pragma once
// Requests to quit from outside the show: SIGINT (Ctrl+C in a terminal), SIGTERM (`kill`,
// `timeout`) and the window system's quit event. The show reads them like Escape, after the
// current frame, and shuts down normally.

namespace platform {

// Installs the handlers of SIGINT and SIGTERM; call before SDL starts, so SDL keeps its own
// away. A signal that the program inherited as ignored stays ignored. After the first quit
// signal both take their default action again, so a second one ends the program at once.
// SIGPIPE is ignored: a closed standard output makes writes fail instead of ending the show.
void watchQuitSignals();

// Marks a quit requested by other means than a signal (the window system's quit event).
void requestQuit();

// True once a quit was requested.
bool quitRequested();

// The signal that requested the quit, or 0 when none did.
int quitSignal();

// A descriptor that becomes readable once a quit signal has arrived (never read from it), for
// code that waits in poll while a quit may be requested. -1 before watchQuitSignals.
int quitSignalDescriptor();

// Gives the quit signals their default action again (for a child process).
void restoreQuitSignals();

// Ends the process as the quit signal would have ended it, so that its parent sees the
// conventional status (130 for SIGINT, 143 for SIGTERM in a shell). Returns without doing
// anything when no signal requested the quit.
void endByQuitSignal();

}  // namespace platform
