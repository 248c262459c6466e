/*
 * Tries out the places a tool will write to and looks up the program it will call, then at the end
 * settles whether standard output was really written. The folder checks perform the real operation
 * and turn a failure into an exception carrying the system's reason; the check for a file reduces
 * to the one for its parent folder. closeStandardOutput belongs last, since nothing can be printed
 * through stdout after it.
 */
#include "tools/common/output_checks.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace tools {

void checkWritableFolder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    throw std::runtime_error("cannot create the folder " + folder + ": " + error.message());
  }
  const std::string pattern =
      (std::filesystem::path(folder) / ".glowroom-write-check-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  const int descriptor = mkstemp(name.data());
  if (descriptor < 0) {
    throw std::runtime_error("cannot write to the folder " + folder + ": " + std::strerror(errno));
  }
  close(descriptor);
  unlink(name.data());
}

void checkWritableFolderOf(const std::string& file) {
  const std::filesystem::path folder = std::filesystem::path(file).parent_path();
  checkWritableFolder(folder.empty() ? "." : folder.string());
}

std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    // An empty entry, as in a::b, means the current folder.
    const std::filesystem::path candidate =
        std::filesystem::path(folder.empty() ? "." : folder) / name;
    // Folders usually have the execute bit too, so access alone would accept one.
    if (access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) {
      return candidate.string();
    }
  }
  throw std::runtime_error("cannot run " + name + ": not found in PATH");
}

void closeStandardOutput() {
  errno = 0;
  const bool flushed = static_cast<bool>(std::cout.flush());
  // The first error is kept, because later steps may overwrite errno.
  int error = errno;
  const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  error = error != 0 ? error : errno;
  const bool closed = std::fclose(stdout) == 0;
  error = error != 0 ? error : errno;
  if (!flushed || !written || !closed) {
    throw std::runtime_error(std::string("cannot write standard output") +
                             (error != 0 ? std::string(": ") + std::strerror(error) : ""));
  }
}

}  // namespace tools
