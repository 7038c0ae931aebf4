#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QWidget>

#include "shell/run_command.h"

namespace quorv::shell {

inline constexpr const char* kAboutCaption = "About window";
inline constexpr const char* kStereoCaption = "QUORVELT Anaglyph stereo window";
inline constexpr const char* kResultsCaption = "Matching results";
inline constexpr const char* kMapCaption = "Quorvelt MAP window";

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
  QWidget* main_window_;
};

// The anaglyph stereo window; its content comes with the stereo viewer.
class Form5 : public QMainWindow {
  Q_OBJECT
 public:
  Form5(CommandRunner& runner, QWidget* parent);

 private:
  CommandRunner& runner_;  // runs the commands the window gets with the stereo viewer
};

// The matching-results window; its panels come with the tree-top matching.
class Form6 : public QMainWindow {
  Q_OBJECT
 public:
  Form6(CommandRunner& runner, QWidget* parent);

 private:
  CommandRunner& runner_;  // runs the commands the window gets with the tree-top matching
};

// The map window; its content comes with the map viewer.
class Form8 : public QMainWindow {
  Q_OBJECT
 public:
  Form8(CommandRunner& runner, QWidget* parent);

 private:
  CommandRunner& runner_;  // runs the commands the window gets with the map viewer
};

}  // namespace quorv::shell
