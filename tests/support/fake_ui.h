#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/ui_services.h"

namespace quorv::test {

// Scripted stand-in for the dialogs: records everything shown and answers from queues the
// test fills. A message box without a scripted answer takes its first button (OK / Yes);
// an input box or file dialog without one is cancelled. Nothing ever blocks. Answers still
// queued when the fake goes fail the test: a dialog the test scripted was never shown.
class FakeUi : public common::UiServices {
 public:
  FakeUi() = default;
  FakeUi(const FakeUi&) = delete;
  FakeUi& operator=(const FakeUi&) = delete;
  ~FakeUi() override {
    if (::testing::Test::HasFatalFailure()) return;  // a test stopped early leaves its answers
    if (!answers.empty() || !inputs.empty() || !files.empty()) {
      ADD_FAILURE() << "scripted answers nothing asked for: " << answers.size() << " message answer(s), "
                    << inputs.size() << " input(s), " << files.size() << " file(s)";
    }
  }

  struct Shown {
    std::string text;
    std::string title;
    common::MessageButtons buttons;
  };
  struct Tone {
    int frequency;
    int duration;
  };

  std::vector<Shown> messages;
  std::vector<std::string> prompts;
  std::vector<std::string> input_titles;
  std::vector<std::string> input_defaults;
  std::vector<std::string> dialog_titles;
  std::vector<std::filesystem::path> dialog_folders;  // start folder of each file dialog
  enum class FileDialog { Open, Save };
  std::vector<FileDialog> dialog_kinds;  // of each file dialog
  std::vector<Tone> beeps;
  std::vector<std::string> clipboard;
  int wait_depth = 0;

  // Runs inside every message box, after it was recorded: a test can act there as a user could
  // while the box is open (resize the window) or make the box fail (throw).
  std::function<void(const Shown&)> on_message;

  std::deque<common::MessageAnswer> answers;
  std::deque<std::optional<std::string>> inputs;
  std::deque<std::optional<std::filesystem::path>> files;

  common::MessageAnswer Message(std::string_view text, std::string_view title,
                                common::MessageButtons buttons) override {
    messages.push_back({std::string(text), std::string(title), buttons});
    if (on_message) on_message(messages.back());
    if (!answers.empty()) {
      auto a = answers.front();
      answers.pop_front();
      return a;
    }
    return buttons == common::MessageButtons::Ok || buttons == common::MessageButtons::OkCancel
               ? common::MessageAnswer::Ok
               : common::MessageAnswer::Yes;
  }
  std::optional<std::string> Input(std::string_view prompt, std::string_view title,
                                   std::string_view default_text) override {
    prompts.emplace_back(prompt);
    input_titles.emplace_back(title);
    input_defaults.emplace_back(default_text);
    if (inputs.empty()) return std::nullopt;
    auto v = inputs.front();
    inputs.pop_front();
    return v;
  }
  // Open and save dialogs take their answers from `files` in the order they are shown.
  std::optional<std::filesystem::path> OpenFile(std::string_view title, std::string_view,
                                                const std::filesystem::path& start_folder) override {
    return FileAnswer(FileDialog::Open, title, start_folder);
  }
  std::optional<std::filesystem::path> SaveFile(std::string_view title, std::string_view,
                                                const std::filesystem::path& start_folder) override {
    return FileAnswer(FileDialog::Save, title, start_folder);
  }
  void Beep(int frequency_hz, int duration_ms) override { beeps.push_back({frequency_hz, duration_ms}); }
  void SetWaitCursor(bool waiting) override { wait_depth += waiting ? 1 : -1; }
  void SetClipboardText(std::string_view text) override { clipboard.emplace_back(text); }

  std::optional<std::filesystem::path> FileAnswer(FileDialog kind, std::string_view title,
                                                  const std::filesystem::path& start_folder) {
    dialog_kinds.push_back(kind);
    dialog_titles.emplace_back(title);
    dialog_folders.push_back(start_folder);
    if (files.empty()) return std::nullopt;
    auto v = files.front();
    files.pop_front();
    return v;
  }

  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m.text);
    return out;
  }
};

}  // namespace quorv::test
