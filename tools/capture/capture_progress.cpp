/*
 * Turns a count of finished frames and clock readings into progress text on a stream. Callers pass
 * the time in, and the start given to the constructor must come from the same clock as the later
 * readings. On a terminal one line is rewritten in place for each frame; elsewhere whole lines are
 * written, spaced by a minimum interval. The closing summary replaces a line still open.
 */
#include "tools/capture/capture_progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <utility>

namespace capture {
namespace {

// Erases from the cursor to the end of the line, so a shorter text leaves no tail of the longer
// one it overwrites.
constexpr const char* clearToEndOfLine = "\x1b[K";

double framesPerSecond(int frames, double seconds) {
  return seconds > 0.0 ? static_cast<double>(frames) / seconds : 0.0;
}

}  // namespace

std::string formatDuration(double seconds) {
  // Rounding comes before the split into units, so 59.6 gives 1:00 and not 0:60. Negative input
  // becomes 0:00.
  const long total = std::lround(std::max(0.0, seconds));
  const long hours = total / 3600;
  const long minutes = total / 60 % 60;
  const long secs = total % 60;
  char text[32];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", hours, minutes, secs);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", minutes, secs);
  }
  return text;
}

std::string progressLine(int done, int total, double elapsedSeconds,
                         std::optional<double> leftSeconds) {
  char text[64];
  std::snprintf(text, sizeof text, "frame %d/%d, %.1f fps", done, total,
                framesPerSecond(done, elapsedSeconds));
  return std::string(text) + ", elapsed " + formatDuration(elapsedSeconds) + ", left " +
         (leftSeconds ? formatDuration(*leftSeconds) : std::string("?"));
}

std::string completionLine(int frames, double elapsedSeconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%d frame%s in ", frames, frames == 1 ? "" : "s");
  char rate[32];
  std::snprintf(rate, sizeof rate, ", %.1f fps", framesPerSecond(frames, elapsedSeconds));
  return text + formatDuration(elapsedSeconds) + rate;
}

// The interval for plain lines counts from the start, so the first one waits its full length too.
CaptureProgress::CaptureProgress(std::ostream& out, TimeLeft timeLeft, bool terminal, double start,
                                 double plainLineSeconds)
    : out_(out),
      timeLeft_(std::move(timeLeft)),
      terminal_(terminal),
      start_(start),
      plainLineSeconds_(plainLineSeconds),
      lastPlainLine_(start) {}

void CaptureProgress::frameDone(double now) {
  // Counted first, so the rate and the time left include the frame just finished.
  ++done_;
  const double elapsed = now - start_;
  const std::string line =
      progressLine(done_, static_cast<int>(timeLeft_.frames()), elapsed,
                   timeLeft_.secondsLeft(static_cast<std::size_t>(done_), elapsed));
  if (terminal_) {
    out_ << '\r' << line << clearToEndOfLine << std::flush;
    lineOpen_ = true;
  } else if (now - lastPlainLine_ >= plainLineSeconds_) {
    out_ << line << '\n' << std::flush;
    lastPlainLine_ = now;
  }
}

void CaptureProgress::finish(double now) {
  if (lineOpen_) {
    out_ << '\r';
  }
  out_ << completionLine(done_, now - start_) << (lineOpen_ ? clearToEndOfLine : "") << '\n'
       << std::flush;
  lineOpen_ = false;
}

double secondsNow() {
  using namespace std::chrono;
  // The steady clock's zero point is arbitrary, so only differences between two readings mean
  // anything.
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace capture
