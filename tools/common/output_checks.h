#pragma once
// Checks that cost nothing next to loading the show, made before it so that a mistyped
// folder or a missing encoder is reported at once. Each throws std::runtime_error with one
// line naming the folder or the program.

#include <string>

namespace tools {

// Creates the folder when missing, then makes and removes a file in it.
void checkWritableFolder(const std::string& folder);

// The folder a file will be written to ("." for a bare name) is writable.
void checkWritableFolderOf(const std::string& file);

// The program is an executable file in one of PATH's folders; returns its path.
std::string findProgram(const std::string& name);

// Flushes and closes standard output at the end of a run; a write that failed on the way
// (a full disk, a closed pipe) throws std::runtime_error.
void closeStandardOutput();

}  // namespace tools
