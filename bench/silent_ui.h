/*
 * Lets code that talks to the user through UiServices run unattended: no call waits or shows
 * anything, and only Message leaves a trace, in a public counter.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/ui_services.h"

namespace quorv::bench {

// Answers every dialog at once: OK, no input, no file. Counts the messages shown.
class SilentUi : public common::UiServices {
 public:
  common::MessageAnswer Message(std::string_view, std::string_view, common::MessageButtons) override {
    ++messages;
    // The offered buttons are ignored, so even a question without an OK button gets Ok.
    return common::MessageAnswer::Ok;
  }
  std::optional<std::string> Input(std::string_view, std::string_view, std::string_view) override {
    // An empty optional, which a caller can tell apart from an entered empty string.
    return std::nullopt;
  }
  std::optional<std::filesystem::path> OpenFile(std::string_view, std::string_view,
                                                const std::filesystem::path&) override {
    return std::nullopt;
  }
  std::optional<std::filesystem::path> SaveFile(std::string_view, std::string_view,
                                                const std::filesystem::path&) override {
    return std::nullopt;
  }
  void Beep(int, int) override {}
  void SetWaitCursor(bool) override {}
  void SetClipboardText(std::string_view) override {}
  // Runs on over the object's life; a plain int, so concurrent Message calls need outside locking.
  int messages = 0;
};

}  // namespace quorv::bench
