#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorv::common {

// The program's default message-box title.
inline constexpr std::string_view kDefaultTitle = "quorvelt";

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// Every modal interaction of the program goes through this port: the Qt side shows real
// dialogs, tests use a scripted fake. Handlers never talk to dialogs directly.
class UiServices {
 public:
  virtual ~UiServices() = default;

  virtual MessageAnswer Message(std::string_view text, std::string_view title = kDefaultTitle,
                                MessageButtons buttons = MessageButtons::Ok) = 0;
  // No value when the user cancels.
  virtual std::optional<std::string> Input(std::string_view prompt, std::string_view title,
                                           std::string_view default_text = {}) = 0;
  // filter in the form "Description (*.hdr)|*.hdr|All files|*.*"; no value on Cancel.
  virtual std::optional<std::filesystem::path> OpenFile(std::string_view title, std::string_view filter,
                                                        const std::filesystem::path& start_folder = {}) = 0;
  // The same for a file to write: a name that does not exist yet may be given. The caller asks
  // before replacing a file that exists. No value on Cancel.
  virtual std::optional<std::filesystem::path> SaveFile(std::string_view title, std::string_view filter,
                                                        const std::filesystem::path& start_folder = {}) = 0;
  // A tone; frequency or duration of 0 or less is silent. Returns at once; tones queue.
  virtual void Beep(int frequency_hz, int duration_ms) = 0;
  virtual void SetWaitCursor(bool waiting) = 0;
  virtual void SetClipboardText(std::string_view text) = 0;
};

}  // namespace quorv::common
