#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <array>

#include "common/ui_services.h"
#include "photogrammetry/options.h"
#include "photogrammetry/point_data.h"
#include "ui/shell/activation.h"
#include "ui/shell/control_array.h"
#include "ui/shell/run_command.h"

namespace quorv::ui::photogrammetry {

inline constexpr const char* kPointDialogCaption = "Point Data structure to be saved as an observation";

// The point dialog: shows the point record, takes the observation number, species, free
// integer and comment, and appends the record to the point-data file. Modeless; whenever it
// becomes the active window it shows the record afresh, discarding what was typed meanwhile.
// It unloads itself on a save, a failed write or Cancel.
class Form3 : public QMainWindow {
  Q_OBJECT
 public:
  Form3(quorv::photogrammetry::Records& records, quorv::photogrammetry::Options& options,
        common::UiServices& ui, shell::CommandRunner& runner, QWidget* main_window);

  void Form_Activate();
  void Accept_And_Save_Button_Click();
  void Cancel_Button_Click();

 signals:
  // A record was appended and the measurement number moved on; the dialog has unloaded.
  // `plot` asks for the point-data file to be plotted afresh (the option PlotAfterSave).
  void Saved(bool plot);

 public:
  QLineEdit* Text1 = nullptr;  // observation number
  QLineEdit* Text2 = nullptr;  // species
  QLineEdit* Text3 = nullptr;  // free integer
  QLineEdit* Text4 = nullptr;  // comment
  QLineEdit* Text5 = nullptr;  // output file
  // Values: 0 DtmZ, 1 .. 3 X, Y, Z, 4 RMSE, 5 images used, 6 .. 8 image ids, columns, rows.
  shell::ControlArray<QLabel*, 9> Label1{};
  QPushButton* Accept_And_Save_Button = nullptr;
  QPushButton* Cancel_Button = nullptr;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // Runs a handler of a button, box or menu item as a command (see CommandRunner::Run).
  void Run(void (Form3::*handler)());
  // Hides and unloads the dialog and gives the focus back to the main window.
  void Unload();

  quorv::photogrammetry::Records& records_;
  quorv::photogrammetry::Options& options_;
  common::UiServices& ui_;
  shell::CommandRunner& runner_;
  QPointer<QWidget> main_window_;
  shell::ActivationRefresh activation_;
};

}  // namespace quorv::ui::photogrammetry
