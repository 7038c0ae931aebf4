#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <array>
#include <functional>

#include "common/ui_services.h"
#include "photogrammetry/crown_width.h"
#include "photogrammetry/image_record.h"
#include "photogrammetry/image_set.h"
#include "ui/shell/activation.h"
#include "ui/shell/control_array.h"
#include "ui/shell/run_command.h"

namespace quorv::ui::photogrammetry {

inline constexpr const char* kForm7Caption = "XY-distances, Record to be saved";

// The crown-width dialog: the crown widths of the image views as a table with one column per
// view, the tree's id, a free integer and an observation code per view; saves the record as
// one line of the crown-width file. Modeless; it refreshes itself from the record whenever it
// becomes the active window and unloads itself on save, reset or close.
class Form7 : public QMainWindow {
  Q_OBJECT
 public:
  // `widths` is the record the dialog shows and edits, of the first ImageCount views of `images`.
  Form7(quorv::photogrammetry::CrownWidthSet& widths, const quorv::photogrammetry::ImageSet& images,
        common::UiServices& ui, shell::CommandRunner& runner, QWidget* main_window);

  void Form_Activate();
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  void Save_and_Close_Click();
  void Reset_and_Close_Click();
  void Close_No_Save_Click();
  void SaveCrownWidthRecord();
  void ResetAndCloseCrownWidthWindow();
  void CloseCrownWidthWindow();
  // Key presses in the boxes, with the character code of the key (13 for Enter).
  void Text1_KeyPress(int KeyAscii);
  void Text2_KeyPress(int KeyAscii);
  void Text3_KeyPress(int Index, int KeyAscii);

 signals:
  // The record was saved or reset: the observations it was measured from are done with.
  void RecordFinished();

 public:
  QLineEdit* Text1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label16 = nullptr;
  QLineEdit* Text2 = nullptr;
  QLabel* Label3 = nullptr;

  // The table: one entry per view 0..8.
  shell::ControlArray<QLabel*, quorv::photogrammetry::kMaxViews> Label4{};    // ImageIndex
  shell::ControlArray<QLabel*, quorv::photogrammetry::kMaxViews> Label5{};    // ImageId
  shell::ControlArray<QLabel*, quorv::photogrammetry::kMaxViews> Label6{};    // x0
  shell::ControlArray<QLabel*, quorv::photogrammetry::kMaxViews> Label7{};    // x1
  shell::ControlArray<QLabel*, quorv::photogrammetry::kMaxViews> Label8{};    // y0
  shell::ControlArray<QLabel*, quorv::photogrammetry::kMaxViews> Label9{};    // y1
  shell::ControlArray<QLabel*, quorv::photogrammetry::kMaxViews> Label10{};   // ScaleAtZ
  shell::ControlArray<QLabel*, quorv::photogrammetry::kMaxViews> Label11{};   // ObservedDistance
  shell::ControlArray<QLineEdit*, quorv::photogrammetry::kMaxViews> Text3{};  // Code
  shell::ControlArray<QLabel*, quorv::photogrammetry::kMaxViews> Label12{};   // SunElevation
  shell::ControlArray<QLabel*, quorv::photogrammetry::kMaxViews> Label13{};   // SunAzimuth
  shell::ControlArray<QLabel*, quorv::photogrammetry::kMaxViews> Label14{};   // RayAzimuth
  shell::ControlArray<QLabel*, quorv::photogrammetry::kMaxViews> Label15{};   // AzimuthDifference
  shell::ControlArray<QLabel*, quorv::photogrammetry::kMaxViews> Label30{};   // OffNadirAngle

  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Runs a handler of a button, box or menu item as a command (see CommandRunner::Run).
  void Run(const std::function<void()>& handler);
  // The fourteen cells of column i, top to bottom.
  std::array<QWidget*, 14> Column(int i) const;

  quorv::photogrammetry::CrownWidthSet& widths_;
  const quorv::photogrammetry::ImageSet& images_;
  common::UiServices& ui_;
  shell::CommandRunner& runner_;
  QPointer<QWidget> main_window_;
  shell::ActivationRefresh activation_;
};

}  // namespace quorv::ui::photogrammetry
