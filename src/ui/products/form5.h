#pragma once

#include <QMainWindow>

#include "ui/shell/run_command.h"

namespace quorv::shell {

inline constexpr const char* kStereoCaption = "QUORVELT Anaglyph stereo window";

// The anaglyph stereo window; its content comes with the stereo viewer.
class Form5 : public QMainWindow {
  Q_OBJECT
 public:
  Form5(CommandRunner& runner, QWidget* parent);

 private:
  CommandRunner& runner_;  // runs the commands the window gets with the stereo viewer
};

}  // namespace quorv::shell
