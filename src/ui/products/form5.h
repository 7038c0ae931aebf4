#pragma once

#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QWidget>
#include <filesystem>
#include <optional>

#include "common/ui_services.h"
#include "products/state.h"
#include "ui/shell/drawing_surface.h"
#include "ui/shell/run_command.h"

class QAction;
class QTimer;

namespace quorv::calc {
class CalcLibrary;
}
namespace quorv::session {
struct Session;
}

namespace quorv::ui::products {

inline constexpr const char* kStereoCaption = "QUORVELT Anaglyph stereo window";
// The window's inner size when it opens on a screen that has room for it.
inline constexpr int kStereoInnerWidth = 1098;
inline constexpr int kStereoInnerHeight = 804;

// The stereo window's picture: the anaglyph last composed, with what has been drawn on it
// since. It takes the size of the anaglyph, follows the mouse without a button held and
// turns mouse and key events into the program's codes.
class StereoPicture : public QWidget, public shell::DrawingSurface {
  Q_OBJECT
 public:
  explicit StereoPicture(QWidget* parent);
  // A new anaglyph: what was drawn goes with the old one.
  void SetAnaglyph(QImage anaglyph);
  const QImage& Anaglyph() const { return anaglyph_; }
  // The anaglyph with what has been drawn on it, as shown.
  const QImage& Image() const { return Drawing(); }
  // Removes what has been drawn; the anaglyph stays.
  void ClearDrawings();

 signals:
  // Positions in picture pixels; button and shift in the program's codes.
  void MouseMove(int button, int shift, double x, double y);
  void DoubleClick();
  // Letters as their upper-case key code.
  void KeyDown(int key_code, int shift);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QImage anaglyph_;
};

// The anaglyph stereo window: a red/cyan anaglyph of the open stereo pair around the floating
// 3D cursor, which follows the mouse over the ground at its height and moves up and down with
// the keys U and D; 3D lines, texts, points and a flight path drawn or saved over it.
class Form5 : public QMainWindow {
  Q_OBJECT
 public:
  Form5(session::Session& session, common::UiServices& ui, calc::CalcLibrary& calc,
        shell::CommandRunner& runner, QWidget* parent);

  void Form_Load();
  void Form_Resize();
  void Picture1_DblClick();
  void Picture1_KeyDown(int KeyCode, int Shift);
  void Picture1_MouseMove(int Button, int Shift, double X, double Y);
  void Open_Pair_Click();
  void Save_point_File_Click();
  void Exit_stereo_Click();
  void Clear_Anaglyph_Window_Click();
  void Retrieve_Click();
  void About_Click();
  // The overlays and the frame sequence (form5_overlays.cpp).
  void Plot_3D_line_segments_Click();
  void Plot_Floating_Text_Click();
  void Plot_Id_XYZ_Point_Data_Click();
  void Import_And_Export_BMPs_Click();

  // The inner area below the menu, whose size sets the canvas.
  QWidget* Inner() const { return centralWidget(); }
  // The size the window opens at within `available` (never larger): the design's inner size
  // below the menu bar.
  QSize OpeningSize(const QSize& available) const;
  // A menu item by its control name; nullptr when there is none.
  QAction* MenuAction(const char* name) const;

  QLabel* Label1 = nullptr;
  StereoPicture* Picture1 = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Centres the anaglyph on `centre` with the cursor there: projects it, has the library
  // compose the bitmap and loads it into the picture (enabled first when asked), then shows the
  // status line. When that cannot be done the reason is shown and the state and the picture
  // stay as they were; false then.
  bool Recentre(const quorv::products::XyzRecord& centre, bool enable);
  // Enables the picture again and gives it back the keyboard focus, which Qt takes from a
  // disabled widget: the keys U and D act on the cursor only while the picture has it.
  void EnablePicture();
  // The bitmap of a composition; no value (after saying why) when it cannot be read.
  std::optional<QImage> LoadAnaglyph();
  void ShowStatus(const quorv::products::XyzRecord& point);
  // Carries out drawing steps on the picture.
  void Draw(const overlay::DrawOps& ops);
  // Whether a pair is open; says so when none is.
  bool PairOpen();
  // Runs the resize once no command runs.
  void RunResize();

  session::Session& session_;
  quorv::products::Stereo& stereo_;
  common::UiServices& ui_;
  calc::CalcLibrary& calc_;
  shell::CommandRunner& runner_;
  QTimer* resize_timer_ = nullptr;
  bool shown_once_ = false;
};

}  // namespace quorv::ui::products
