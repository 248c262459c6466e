/*
 * Writes output under a hidden temporary name and renames it into place once it is complete. The
 * constructor picks the target and registers the temporary file for removal on a signal; from then
 * on either commit renames it or the destructor unlinks it. writeWholeFile runs that whole
 * sequence for bytes already in memory, and any exception on its way leaves the removal to the
 * destructor.
 */
#include "tools/common/pending_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include "tools/common/cleanup_on_signal.h"

namespace tools {
namespace {

[[noreturn]] void cannotWrite(const std::string& path, int error) {
  throw std::runtime_error("cannot write " + path + ": " + std::strerror(error));
}

}  // namespace

PendingFile::PendingFile(std::string finalPath) : finalPath_(std::move(finalPath)) {
  cleanUpOnSignals();
  std::error_code error;
  const auto status = std::filesystem::status(finalPath_, error);
  if (status.type() == std::filesystem::file_type::directory) {
    cannotWrite(finalPath_, EISDIR);
  }
  // A name that does not exist yet leaves error set and goes on to the temporary file. For a
  // device or pipe, committed_ starts true so that the destructor never unlinks it.
  if (!error && status.type() != std::filesystem::file_type::regular) {
    temporaryPath_ = finalPath_;
    committed_ = true;
    return;
  }
  const std::filesystem::path target = std::filesystem::is_symlink(finalPath_, error)
                                           ? std::filesystem::canonical(finalPath_, error)
                                           : std::filesystem::path(finalPath_);
  const std::string extension = target.extension().string();
  const std::filesystem::path folder = target.parent_path();
  std::string hiddenName = ".";
  hiddenName.append(target.stem().string()).append(".partial-XXXXXX").append(extension);
  const std::string pattern = (folder / hiddenName).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // For out/show.mp4 the pattern is out/.show.partial-XXXXXX.mp4, and the suffix length 4 tells
  // mkstemps where the X's end.
  const int descriptor = mkstemps(name.data(), static_cast<int>(extension.size()));
  if (descriptor < 0) {
    cannotWrite(finalPath_, errno);
  }
  // mkstemps makes the file for its owner alone; the final file gets the usual permissions.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so it is put back at once; 022 gives the file mode
  // 0644.
  umask(mask);
  fchmod(descriptor, 0666 & ~mask);
  close(descriptor);
  target_ = target.string();
  temporaryPath_ = name.data();
  signalSlot_ = removeOnSignal(temporaryPath_);
}

PendingFile::~PendingFile() {
  if (!committed_) {
    unlink(temporaryPath_.c_str());
  }
  forgetOnSignal(signalSlot_);
}

void PendingFile::commit() {
  if (direct()) {
    return;
  }
  if (std::rename(temporaryPath_.c_str(), target_.c_str()) != 0) {
    cannotWrite(finalPath_, errno);
  }
  committed_ = true;
  // Forgotten only after the rename, so a signal before it still removes the temporary file.
  forgetOnSignal(signalSlot_);
  signalSlot_ = -1;
}

void writeWholeFile(const std::string& path, const std::string& bytes) {
  PendingFile file(path);
  std::FILE* stream = std::fopen(file.temporaryPath().c_str(), "wb");
  if (stream == nullptr) {
    cannotWrite(path, errno);
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size() &&
                       std::fflush(stream) == 0;
  // Saved because fclose may change errno.
  const int writeError = errno;
  const bool closed = std::fclose(stream) == 0;
  if (!written || !closed) {
    cannotWrite(path, written ? errno : writeError);
  }
  file.commit();
}

}  // namespace tools
