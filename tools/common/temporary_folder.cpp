/*
 * Makes a uniquely named folder and removes it again, together with the files whose paths were
 * handed out by file(). The folder and each such path hold a signal slot from registration until
 * the destructor has removed them, so a signal during the removal is still covered.
 */
#include "tools/common/temporary_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "tools/common/cleanup_on_signal.h"

namespace tools {

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
  cleanUpOnSignals();
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  const std::string pattern = ((error ? "/tmp" : base) / (prefix + "-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder " + pattern + ": " +
                             std::strerror(errno));
  }
  path_ = name.data();
  signalSlots_.push_back(removeOnSignal(path_, true));
}

TemporaryFolder::~TemporaryFolder() {
  for (const std::string& file : files_) {
    unlink(file.c_str());
  }
  // rmdir takes only an empty folder, so the files go first.
  rmdir(path_.c_str());
  for (const int slot : signalSlots_) {
    forgetOnSignal(slot);
  }
}

std::string TemporaryFolder::file(const std::string& name) {
  std::string path = (std::filesystem::path(path_) / name).string();
  // Registered before the caller creates the file; unlinking a path never created does no harm.
  signalSlots_.push_back(removeOnSignal(path));
  files_.push_back(path);
  return path;
}

}  // namespace tools
