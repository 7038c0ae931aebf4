/*
 * Composes the text of an input error once, at construction, while keeping its parts for separate
 * use, and turns errno values into the system's wording.
 */
#include "common/errors.h"

#include <system_error>
#include <utility>

namespace quorv::common {
namespace {

// "<file>, line <n>: <message>", leaving out what is not known.
std::string Describe(const std::string& file, int line, const std::string& message) {
  std::string text = file;
  if (line > 0) {
    if (!text.empty()) text += ", ";
    text += "line " + std::to_string(line);
  }
  if (!text.empty()) text += ": ";
  return text + message;
}

}  // namespace

// The base class is initialised first, so Describe reads `file` before it is moved into file_. A
// negative line is stored as 0, matching the text, which leaves it out.
InputError::InputError(std::string file, int line, const std::string& message)
    : std::runtime_error(Describe(file, line, message)),
      file_(std::move(file)),
      line_(line > 0 ? line : 0),
      message_(message) {}

std::string SystemText(int error_number) {
  return std::error_code(error_number, std::generic_category()).message();
}

}  // namespace quorv::common
