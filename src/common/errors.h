#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace quorv::common {

// The one error type for input the program cannot use: an unreadable or malformed file, a
// path it must not touch. It names the file and, where known, the line (1-based; 0 when
// the line is unknown or does not apply). Handlers catch it at the edge and show the
// program's own message.
class InputError : public std::runtime_error {
 public:
  InputError(std::string file, int line, const std::string& message);
  InputError(std::string file, const std::string& message) : InputError(std::move(file), 0, message) {}

  const std::string& file() const { return file_; }
  int line() const { return line_; }
  // The message without the file and line in front.
  const std::string& message() const { return message_; }

 private:
  std::string file_;
  int line_;
  std::string message_;
};

// The system's text for an errno value ("No such file or directory").
std::string SystemText(int error_number);

}  // namespace quorv::common
