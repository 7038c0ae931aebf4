/*
 * Passes each message to the handler the host installed, or prints it on stderr while there is
 * none. SetMessageHandler replaces the stored pair and ShowMessage reads it at every call, so a
 * change takes effect with the next message.
 */
#include "kernels/message.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace quorv::numlib {
namespace {

// The library's only state between calls (see SetMessageHandler).
struct InstalledHandler {
  MessageHandler handler = nullptr;
  void* user = nullptr;
};

// Set at compile time, so a message sent while other static objects are being built finds a null
// handler, not an unset one.
constinit InstalledHandler installed_handler;

}  // namespace

void SetMessageHandler(MessageHandler handler, void* user) {
  installed_handler = InstalledHandler{handler, handler != nullptr ? user : nullptr};
}

void ShowMessage(const char* text, const char* caption) {
  const char* const shown_text = text != nullptr ? text : "";
  const char* const shown_caption = caption != nullptr ? caption : "";
  const InstalledHandler installed = installed_handler;
  if (installed.handler != nullptr) {
    installed.handler(shown_text, shown_caption, installed.user);
    return;
  }
  const std::size_t text_length = std::strlen(shown_text);
  std::fputs(shown_caption, stderr);
  std::fputs(": ", stderr);
  std::fputs(shown_text, stderr);
  // The empty text is tested first because it has no last character to look at.
  if (text_length == 0 || shown_text[text_length - 1] != '\n') {
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}

std::string IntText(std::int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

}  // namespace quorv::numlib
