/*
 * Declares a window of one label and one button, which is deleted when it closes.
 */
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "ui/shell/run_command.h"

namespace quorv::shell {

inline constexpr const char* kAboutCaption = "About window";

// The About window.
class Form4 : public QWidget {
  Q_OBJECT
 public:
  Form4(CommandRunner& runner, QWidget* main_window);
  void Form_Load();
  void OK_Button_Click();

  QLabel* Label1 = nullptr;
  QPushButton* OK_Button = nullptr;

 private:
  CommandRunner& runner_;
  // May be null; the OK handler then just closes the window.
  QWidget* main_window_;
};

}  // namespace quorv::shell
