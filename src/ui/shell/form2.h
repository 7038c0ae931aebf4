#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <array>

#include "common/ui_services.h"
#include "photogrammetry/options.h"
#include "ui/shell/activation.h"
#include "ui/shell/control_array.h"
#include "ui/shell/run_command.h"

namespace quorv::shell {

inline constexpr const char* kOptionsCaption = "Options Window";

// The Options window: edits the option values in memory.
class Form2 : public QMainWindow {
  Q_OBJECT
 public:
  Form2(photogrammetry::Options& options, common::UiServices& ui, CommandRunner& runner,
        QWidget* main_window);

  void Form_Activate();
  void Apply_Options_Changes_Click();
  void Apply_Click();
  void close_window_Click();

  ControlArray<QLineEdit*, 16> Text{};  // Text1..Text16 at 0..15
  ControlArray<QLabel*, 16> Label{};    // Label1..Label16 at 0..15
  ControlArray<QCheckBox*, 3> Check{};  // Check1..Check3 at 0..2
  QPushButton* Apply_Options_Changes = nullptr;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // Runs a handler of a button or menu item as a command (see CommandRunner::Run).
  void Run(void (Form2::*handler)());

  photogrammetry::Options& options_;
  common::UiServices& ui_;
  CommandRunner& runner_;
  QWidget* main_window_;
  ActivationRefresh activation_;
};

}  // namespace quorv::shell
