#include "platform/message_box.h"

#include <SDL.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>

#include "platform/quit_request.h"

namespace platform {
namespace {

// SDL shows the box from a child process it forks, and waits for that child inside
// SDL_ShowSimpleMessageBox. To close the box on a quit request, the child (told apart from
// other forks by boxOpening) sends its process id through boxPipe and takes the default
// action of the quit signals again, and a watcher thread of the parent ends it.
// The child also ends with the show however the show ends (SIGKILL included): the kernel
// sends it SIGKILL when its parent dies, so its X connection and the box go with the show.
std::atomic<bool> boxOpening{false};
std::atomic<pid_t> showProcess{0};
int boxPipe[2] = {-1, -1};

void inForkedChild() {
  if (!boxOpening || boxPipe[1] < 0) {
    return;
  }
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != showProcess) {  // the show ended before the line above
    _exit(1);
  }
  restoreQuitSignals();
  const pid_t self = getpid();
  [[maybe_unused]] const ssize_t written = write(boxPipe[1], &self, sizeof self);
}

bool readable(const pollfd& descriptor) {
  return (descriptor.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Waits until the box's child is known and a quit has been requested, then ends the child;
// returns early when `stop` becomes readable (the box was dismissed).
void watchForQuit(int stop) {
  pid_t box = 0;
  for (;;) {
    if (box != 0 && quitRequested()) {
      kill(box, SIGKILL);
      return;
    }
    pollfd descriptors[3] = {{stop, POLLIN, 0},
                             {boxPipe[0], box == 0 ? short{POLLIN} : short{0}, 0},
                             {quitSignalDescriptor(), POLLIN, 0}};
    const nfds_t count = quitRequested() || quitSignalDescriptor() < 0 ? 2 : 3;
    if (poll(descriptors, count, -1) < 0 && errno != EINTR) {
      return;
    }
    if (readable(descriptors[0])) {
      return;
    }
    if (box == 0 && readable(descriptors[1]) &&
        read(boxPipe[0], &box, sizeof box) != static_cast<ssize_t>(sizeof box)) {
      box = 0;
    }
  }
}

// Holds the pipes and the watcher for as long as the box is up.
class QuitWatch {
 public:
  QuitWatch() {
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, inForkedChild); });
    if (pipe2(boxPipe, O_CLOEXEC) != 0 || pipe2(stopPipe_, O_CLOEXEC) != 0) {
      return;
    }
    showProcess = getpid();
    boxOpening = true;
    watcher_ = std::thread(watchForQuit, stopPipe_[0]);
  }

  QuitWatch(const QuitWatch&) = delete;
  QuitWatch& operator=(const QuitWatch&) = delete;

  ~QuitWatch() {
    boxOpening = false;
    if (watcher_.joinable()) {
      close(stopPipe_[1]);
      stopPipe_[1] = -1;
      watcher_.join();
    }
    for (int* descriptor : {&boxPipe[0], &boxPipe[1], &stopPipe_[0], &stopPipe_[1]}) {
      if (*descriptor >= 0) {
        close(*descriptor);
        *descriptor = -1;
      }
    }
  }

 private:
  int stopPipe_[2] = {-1, -1};
  std::thread watcher_;
};

}  // namespace

void showMessageBox(std::string_view text) {
  if (quitRequested()) {
    return;
  }
  const std::string message(text);
  const QuitWatch watch;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, "", message.c_str(), nullptr);
}

}  // namespace platform
