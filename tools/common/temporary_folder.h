#pragma once
// A private folder under the system's temporary directory (mkdtemp), removed with
// everything in it when dropped, and by a terminating signal (see cleanup_on_signal.h).

#include <string>
#include <vector>

namespace tools {

class TemporaryFolder {
 public:
  // prefix: the start of the folder's name. Throws std::runtime_error when it cannot be made.
  explicit TemporaryFolder(const std::string& prefix);
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder();

  const std::string& path() const { return path_; }

  // The path of a file in the folder, registered for removal with it.
  std::string file(const std::string& name);

 private:
  std::string path_;
  std::vector<std::string> files_;
  std::vector<int> signalSlots_;
};

}  // namespace tools
