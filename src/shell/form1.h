#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>

#include "common/ui_services.h"
#include "shell/form2.h"
#include "shell/secondary_windows.h"
#include "shell/session.h"

class QAction;
class QMenu;

namespace quorv::calc {
class CalcLibrary;
}

namespace quorv::shell {

class TileView;

inline constexpr int kMaxTiles = 9;
inline constexpr const char* kForm1Caption =
    "QUORVELT. 3D measurements with aerial photographs and lidar data.";

// The main window: the menu tree, the fixed controls, the per-image control arrays and
// the handlers. Handlers of each subsystem live in that subsystem's own .cpp file.
class Form1 : public QMainWindow {
  Q_OBJECT
 public:
  Form1(Session& session, common::UiServices& ui, calc::CalcLibrary& calc, QWidget* parent = nullptr);
  ~Form1() override;

  Session& session() { return session_; }
  common::UiServices& ui() { return ui_; }
  calc::CalcLibrary& calc() { return calc_; }

  // Menu access by control name; nullptr when there is no such item.
  QAction* MenuAction(const QString& name) const;
  QMenu* Menu(const QString& name) const;

  // Ends the process; replaced in tests.
  std::function<void()> quit;

  // Start-up and shell.
  void Form_Load();
  void Exit_Click();
  void Open_a_set_Click();
  void Open_About_Window_Click();
  void Open_Map_Window_Click();
  void Open_Options_Window_Click();
  void Open_Stereo_window_Click();
  void Show_Results_Window_Click();
  void Form_KeyPress() {}
  void Text5_KeyDown() {}
  void Text6_KeyDown() {}
  void Form_MouseMove();

  // Secondary windows (created on first opening; nullptr before or after they unload).
  Form2* OptionsWindow() const { return form2_; }
  Form4* AboutWindow() const { return form4_; }
  Form5* StereoWindow() const { return form5_; }
  Form6* ResultsWindow() const { return form6_; }
  Form8* MapWindow() const { return form8_; }

  // Fixed controls.
  QLabel* Label6 = nullptr;
  std::array<QLabel*, 3> Label4{};
  std::array<QLabel*, 3> Label7{};
  QLabel* Label10 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label17 = nullptr;
  std::array<QCheckBox*, 4> Check2{};
  QCheckBox* Check3 = nullptr;
  QCheckBox* Check4 = nullptr;
  QCheckBox* Check5 = nullptr;
  QCheckBox* MeasureDistancesCheckBox = nullptr;
  QLineEdit* Text2 = nullptr;
  QLineEdit* Text3 = nullptr;
  QLineEdit* Text4 = nullptr;
  QLineEdit* Text5 = nullptr;
  QLineEdit* Text6 = nullptr;
  QLineEdit* Text7 = nullptr;
  QLineEdit* Text8 = nullptr;
  QLineEdit* Text9 = nullptr;
  QLineEdit* Text10 = nullptr;
  QLabel* Label5 = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Label11 = nullptr;
  QLabel* Label12 = nullptr;
  QLabel* Label13 = nullptr;
  QLabel* Label14 = nullptr;
  QLabel* Label15 = nullptr;
  QLabel* Label16 = nullptr;
  std::array<QFrame*, 10> Line{};

  // Per-image control arrays.
  std::array<TileView*, kMaxTiles> Picture1{};
  std::array<QLabel*, kMaxTiles> Label1{};
  std::array<QCheckBox*, kMaxTiles> Check1{};
  std::array<QLineEdit*, 2 * kMaxTiles + 1> Text1{};
  std::array<QLineEdit*, kMaxTiles> Text12{};

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void BuildMenus();
  void BuildControls();
  void ConnectHandlers();
  void Connect(const char* name, void (Form1::*handler)());

  Session& session_;
  common::UiServices& ui_;
  calc::CalcLibrary& calc_;
  QPointer<Form2> form2_;
  QPointer<Form4> form4_;
  QPointer<Form5> form5_;
  QPointer<Form6> form6_;
  QPointer<Form8> form8_;
};

}  // namespace quorv::shell
