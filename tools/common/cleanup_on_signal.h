#pragma once
// What a tool leaves behind when it is ended half-way: unfinished files, a private temporary
// folder, an encoder child. Each is registered while it exists; a terminating signal (INT,
// TERM, HUP, QUIT) ends the child, removes the files and then the folders, and ends the
// process by that same signal. Normal failures remove them through their owners' destructors.

#include <sys/types.h>

#include <string>

namespace tools {

// Installs the handlers once; later calls do nothing.
void cleanUpOnSignals();

// A path to unlink (a file) or rmdir (a folder, after every file) on a signal. Returns a slot
// to forget it by; there are few slots, and registering past them throws std::runtime_error.
int removeOnSignal(const std::string& path, bool folder = false);
void forgetOnSignal(int slot);

// A child process to end (SIGKILL and wait) on a signal before the files go; 0 forgets it.
void endChildOnSignal(pid_t child);

}  // namespace tools
