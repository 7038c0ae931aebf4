#pragma once

#include <QMainWindow>

#include "ui/shell/run_command.h"

namespace quorv::shell {

inline constexpr const char* kMapCaption = "Quorvelt MAP window";

// The map window; its content comes with the map viewer.
class Form8 : public QMainWindow {
  Q_OBJECT
 public:
  Form8(CommandRunner& runner, QWidget* parent);

 private:
  CommandRunner& runner_;  // runs the commands the window gets with the map viewer
};

}  // namespace quorv::shell
