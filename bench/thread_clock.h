#pragma once

// The CPU time of the calling thread, for cases that take ours and the peer in turn.

#include <time.h>

namespace quorv::bench {

// Seconds of CPU time the calling thread has used, in user and system mode.
inline double ThreadSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

}  // namespace quorv::bench
