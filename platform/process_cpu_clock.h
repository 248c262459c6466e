#pragma once
// The process's CPU time, with the running slice of every thread counted up to the moment of
// reading. The kernel's process clock counts a thread that is running on another core only up
// to that thread's last scheduler tick, so the work of pool threads shows up a tick late (in
// whatever is measured next); reading each thread's own clock first brings its count up to
// date. Benchmarks that split a frame's CPU time into stages need the difference.

namespace platform {

// Seconds of CPU time of every thread of the process, those that ended included. The threads
// are listed again at most every 50 ms, so a thread started since is counted as the kernel's
// process clock counts it until then.
double processCpuSeconds();

// The kernel's process clock as it stands: cheaper (one system call instead of one per
// thread), with other threads' running slices counted up to their last tick only.
double countedProcessCpuSeconds();

}  // namespace platform
