#pragma once

#include <QString>

#include "common/ui_services.h"
#include "shell/beeper.h"

namespace quorv::shell {

// Real dialogs. Message and input boxes are modal and owned by the window that is active
// when they open.
class QtUiServices : public common::UiServices {
 public:
  common::MessageAnswer Message(const std::string& text, const std::string& title,
                                common::MessageButtons buttons) override;
  std::optional<std::string> Input(const std::string& prompt, const std::string& title,
                                   const std::string& default_text) override;
  std::optional<std::filesystem::path> OpenFile(const std::string& title, const std::string& filter,
                                                const std::filesystem::path& start_folder) override;
  void Beep(int frequency_hz, int duration_ms) override;
  void SetWaitCursor(bool waiting) override;
  void SetClipboardText(const std::string& text) override;

 private:
  Beeper beeper_;
  int wait_depth_ = 0;
};

// "Text files (*.txt)|*.txt|All files|*.*" -> "Text files (*.txt);;All files (*.*)"
QString ToQtFilter(const std::string& filter);

}  // namespace quorv::shell
