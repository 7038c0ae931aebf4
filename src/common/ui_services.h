#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorv::common {

// The program's default message-box title.
inline constexpr const char* kDefaultTitle = "quorvelt";

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// Every modal interaction of the program goes through this port: the Qt side shows real
// dialogs, tests use a scripted fake. Handlers never talk to dialogs directly.
class UiServices {
 public:
  virtual ~UiServices() = default;

  virtual MessageAnswer Message(const std::string& text, const std::string& title = kDefaultTitle,
                                MessageButtons buttons = MessageButtons::Ok) = 0;
  // No value when the user cancels.
  virtual std::optional<std::string> Input(const std::string& prompt, const std::string& title,
                                           const std::string& default_text = {}) = 0;
  // filter in the form "Description (*.hdr)|*.hdr|All files|*.*"; no value on Cancel.
  virtual std::optional<std::filesystem::path> OpenFile(const std::string& title, const std::string& filter,
                                                        const std::filesystem::path& start_folder = {}) = 0;
  // A tone; frequency or duration of 0 or less is silent. Returns at once; tones queue.
  virtual void Beep(int frequency_hz, int duration_ms) = 0;
  virtual void SetWaitCursor(bool waiting) = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
};

}  // namespace quorv::common
