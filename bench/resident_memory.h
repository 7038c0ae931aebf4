#pragma once

// The resident set of a benchmark program, read from /proc/self.

#include <cstdlib>
#include <fstream>
#include <string>

namespace quorv::bench {

// A value of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
inline double StatusKilobytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::strtod(line.c_str() + key.size() + 1, nullptr);
  }
  return -1.0;
}

// Sets the high-water mark of the resident set back to the present resident set.
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace quorv::bench
