#pragma once
// A file that appears under its final name only when it is complete: it is written under a
// temporary name in the same folder (so the rename cannot cross file systems), renamed by
// commit(), and removed when it is dropped uncommitted or the process is ended by a signal.
// A final name that is a symbolic link stands for the file it points to. A final name that
// is not a regular file (a device such as /dev/null, a pipe) is written directly: renaming
// over it would replace it.

#include <string>

namespace tools {

class PendingFile {
 public:
  // Creates the temporary file beside `finalPath`, keeping its extension (encoders choose
  // the format by it). Throws std::runtime_error naming finalPath when it cannot.
  explicit PendingFile(std::string finalPath);
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  // Where to write: the temporary file, or the final path itself when it is written directly.
  const std::string& temporaryPath() const { return temporaryPath_; }
  bool direct() const { return temporaryPath_ == finalPath_; }
  const std::string& finalPath() const { return finalPath_; }

  // Gives the file its final name. Throws std::runtime_error when the rename fails.
  void commit();

 private:
  std::string finalPath_;
  std::string target_;  // the final path, or the file its symbolic link points to
  std::string temporaryPath_;
  int signalSlot_ = -1;
  bool committed_ = false;
};

// Writes `bytes` through a PendingFile, checking the writes, the flush and the close;
// std::runtime_error "cannot write PATH: reason" on failure.
void writeWholeFile(const std::string& path, const std::string& bytes);

}  // namespace tools
