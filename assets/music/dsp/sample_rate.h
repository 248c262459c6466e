#pragma once

namespace music {

// Every stage of the engine runs at the rate of the file it writes.
constexpr double kSampleRate = 44100.0;

}  // namespace music
