#pragma once

#include <string>
#include <vector>

namespace quorv::test {

// A message handler for the calculation library: keeps each message as "caption|text" in the
// std::vector<std::string> given as the handler's user pointer.
inline void KeepMessage(const char* text, const char* caption, void* user) {
  static_cast<std::vector<std::string>*>(user)->push_back(std::string(caption) + "|" + text);
}

}  // namespace quorv::test
