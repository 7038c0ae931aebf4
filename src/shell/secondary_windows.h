#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QWidget>

namespace quorv::shell {

inline constexpr const char* kAboutCaption = "About window";
inline constexpr const char* kStereoCaption = "QUORVELT Anaglyph stereo window";
inline constexpr const char* kResultsCaption = "Matching results";
inline constexpr const char* kMapCaption = "Quorvelt MAP window";

// The About window.
class Form4 : public QWidget {
  Q_OBJECT
 public:
  explicit Form4(QWidget* main_window);
  void Form_Load();
  void OK_Button_Click();

  QLabel* Label1 = nullptr;
  QPushButton* OK_Button = nullptr;

 private:
  QWidget* main_window_;
};

// The anaglyph stereo window; its content comes with the stereo viewer.
class Form5 : public QMainWindow {
  Q_OBJECT
 public:
  explicit Form5(QWidget* parent);
};

// The matching-results window; its panels come with the tree-top matching.
class Form6 : public QMainWindow {
  Q_OBJECT
 public:
  explicit Form6(QWidget* parent);
};

// The map window; its content comes with the map viewer.
class Form8 : public QMainWindow {
  Q_OBJECT
 public:
  explicit Form8(QWidget* parent);
};

}  // namespace quorv::shell
