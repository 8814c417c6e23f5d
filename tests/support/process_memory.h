// The memory that the process holds, for tests that hold a call to the memory that it needs.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace jxtest {

/// The most memory that the process has held since the last call, in kB, which resets it to what it holds now; 0 where
/// the system does not tell.
inline int64_t PeakMemorySinceLastAsked() {
  std::ifstream status("/proc/self/status");
  int64_t peak = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) peak = std::stoll(line.substr(6));
  }
  std::ofstream("/proc/self/clear_refs") << "5";
  return peak;
}

}  // namespace jxtest
