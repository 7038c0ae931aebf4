#pragma once

#include <QString>

#include "common/ui_services.h"
#include "ui/shell/beeper.h"

namespace quorv::shell {

// Real dialogs. Message and input boxes are modal and owned by the window that is active
// when they open.
class QtUiServices : public common::UiServices {
 public:
  common::MessageAnswer Message(std::string_view text, std::string_view title,
                                common::MessageButtons buttons) override;
  std::optional<std::string> Input(std::string_view prompt, std::string_view title,
                                   std::string_view default_text) override;
  std::optional<std::filesystem::path> OpenFile(std::string_view title, std::string_view filter,
                                                const std::filesystem::path& start_folder) override;
  std::optional<std::filesystem::path> SaveFile(std::string_view title, std::string_view filter,
                                                const std::filesystem::path& start_folder) override;
  void Beep(int frequency_hz, int duration_ms) override;
  void SetWaitCursor(bool waiting) override;
  void SetClipboardText(std::string_view text) override;

 private:
  Beeper beeper_;
  int wait_depth_ = 0;
};

// "Text files (*.txt)|*.txt|All files|*.*" -> "Text files (*.txt);;All files (*.*)": each
// entry shows its pattern list once, the one it filters by.
QString ToQtFilter(std::string_view filter);

}  // namespace quorv::shell
