#pragma once

#include <string>
#include <vector>

namespace quorv::shell {

inline constexpr const char* kSeparatorTestFile = "C:\\Data\\PILKKUTESTI.TXT";
inline constexpr const char* kDecimalSeparatorMessage =
    "QUORVELT requires the use of point as decimal separator";
inline constexpr const char* kListSeparatorMessage = "QUORVELT requires the use of comma as list separator";

// Writes the start-up test file, reads it back and deletes it. Returns the warnings to
// show, in order (none when the number format is right). A data folder that is missing
// is created; when that or the file fails, the check is skipped with one warning.
std::vector<std::string> RunSeparatorCheck();

}  // namespace quorv::shell
