/*
 * Builds a dialog over the shared point record and options and moves data both ways between them
 * and its controls. Form_Activate fills the controls from records_ and options_;
 * Accept_And_Save_Button_Click carries the boxes back and appends the record to the chosen file.
 * Buttons, Enter and the menu all reach the handlers through the CommandRunner. A successful save
 * updates the measurement number, then unloads the window, then emits Saved.
 */
#include "ui/photogrammetry/form3.h"

#include <QEvent>
#include <QMenuBar>
#include <optional>
#include <string>

#include "common/refusal.h"
#include "photogrammetry/point_data.h"
#include "ui/shell/ui_text.h"
#include "ui/shell/window_menu.h"

namespace quorv::ui::photogrammetry {

using shell::AddWindowMenuItem;
using shell::CommandRunner;
using shell::Text;

Form3::Form3(quorv::photogrammetry::Records& records, quorv::photogrammetry::Options& options,
             common::UiServices& ui, CommandRunner& runner, QWidget* main_window)
    : QMainWindow(main_window, Qt::Window),
      records_(records),
      options_(options),
      ui_(ui),
      runner_(runner),
      main_window_(main_window) {
  // close() destroys the window, so it has to be created with new, and holders of a plain pointer
  // to it must drop it once it has closed.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("Form3");
  setWindowTitle(kPointDialogCaption);
  auto* area = new QWidget(this);
  setCentralWidget(area);

  constexpr int kRowHeight = 26;
  constexpr int kCaptionWidth = 190;
  constexpr int kValueLeft = 8 + kCaptionWidth + 6;
  constexpr int kValueWidth = 320;
  int row = 0;
  // Does not advance row, while box and value do; a caption therefore has to be made before its
  // control to land on the same line.
  const auto caption = [&](const char* name, const char* text) {
    auto* label = new QLabel(text, area);
    label->setObjectName(name);
    label->setGeometry(8, 8 + row * kRowHeight, kCaptionWidth, 22);
  };
  const auto box = [&](const char* name) {
    auto* edit = new QLineEdit(area);
    edit->setObjectName(name);
    edit->setGeometry(kValueLeft, 8 + row * kRowHeight, kValueWidth, 22);
    ++row;
    return edit;
  };
  // The index k fixes what the label shows, the order of the calls fixes where it stands.
  const auto value = [&](int k) {
    Label1[static_cast<std::size_t>(k)] = new QLabel(area);
    QLabel* label = Label1[static_cast<std::size_t>(k)];
    label->setObjectName(QString("Label1_%1").arg(k));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setGeometry(kValueLeft, 8 + row * kRowHeight, kValueWidth, 22);
    ++row;
  };

  caption("Label2", "Observation number");
  Text1 = box("Text1");
  caption("Label4", "X");
  value(1);
  caption("Label5", "Y");
  value(2);
  caption("Label6", "Z");
  value(3);
  // Label 0 gets no caption of its own: it takes the row below Z and leaves the left column blank.
  value(0);
  caption("Label7", "RMSE (obs. error)");
  value(4);
  caption("Label8", "Number of Images");
  value(5);
  caption("Label9", "TreeSpecies (0-255)");
  Text2 = box("Text2");
  caption("Label10", "Free Integer Field");
  Text3 = box("Text3");
  caption("Label11", "Free text field (30 characters)");
  Text4 = box("Text4");
  caption("Label12", "Image indeces");
  value(6);
  caption("Label13", "COL -values");
  value(7);
  caption("Label14", "ROW-values");
  value(8);
  caption("Label3", "Output File");
  Text5 = box("Text5");

  Accept_And_Save_Button = new QPushButton("Accept and Save", area);
  Accept_And_Save_Button->setObjectName("Accept_And_Save_Button");
  Accept_And_Save_Button->setGeometry(8, 12 + row * kRowHeight, 160, 28);
  Cancel_Button = new QPushButton("Cancel", area);
  Cancel_Button->setObjectName("Cancel_Button");
  Cancel_Button->setGeometry(176, 12 + row * kRowHeight, 120, 28);
  connect(Accept_And_Save_Button, &QPushButton::clicked, this,
          [this] { Run(&Form3::Accept_And_Save_Button_Click); });
  connect(Cancel_Button, &QPushButton::clicked, this, [this] { Run(&Form3::Cancel_Button_Click); });
  // Enter in the species, free-integer and comment boxes saves at once.
  for (QLineEdit* edit : {Text2, Text3, Text4}) {
    connect(edit, &QLineEdit::returnPressed, this, [this] { Run(&Form3::Accept_And_Save_Button_Click); });
  }

  QMenu* window_menu = menuBar()->addMenu("Window");
  window_menu->setObjectName("Window");
  AddWindowMenuItem<Form3>(window_menu, runner_, *this,
                           {"A_and_s", "Accept save and close", &Form3::Accept_And_Save_Button_Click});
  AddWindowMenuItem<Form3>(window_menu, runner_, *this,
                           {"C_and_c", "Cancel and close", &Form3::Cancel_Button_Click});

  // Fourteen rows have been laid out by now, so the buttons start at 12 + 14 * 26 = 376 and the
  // height is 56 + 15 * 26 = 446 plus the menu bar; the width is 204 + 320 + 12 = 536.
  resize(kValueLeft + kValueWidth + 12, 56 + (row + 1) * kRowHeight + menuBar()->sizeHint().height());
}

void Form3::Run(void (Form3::*handler)()) {
  runner_.Run([this, handler] { (this->*handler)(); });
}

void Form3::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Qt sends ActivationChange on losing activation as well as on gaining it, so the event type
  // alone does not decide; ShouldRefresh does.
  if (event->type() == QEvent::ActivationChange && activation_.ShouldRefresh(*this)) Form_Activate();
}

void Form3::Form_Activate() {
  const quorv::photogrammetry::PointDialogTexts texts =
      quorv::photogrammetry::FormatPointDialog(records_.PointData, records_.MeasurementNumber);
  Text1->setText(Text(texts.observation_number));
  for (std::size_t k = 0; k < Label1.size(); ++k) Label1[k]->setText(Text(texts.labels[k]));
  Text2->setText(Text(texts.species));
  Text3->setText(Text(texts.free_integer));
  // The comment is not read back from the record: the box starts empty on every refresh.
  Text4->clear();
  Text5->setText(Text(options_.PointDataPath));
}

void Form3::Accept_And_Save_Button_Click() {
  quorv::photogrammetry::PointDataRecord& record = records_.PointData;
  // A failed conversion ends the attempt with the dialog still open, before the path is taken over
  // or the file touched.
  if (!quorv::photogrammetry::StorePointDialogNumbers(
          record, Text1->text().toStdString(), Text2->text().toStdString(), Text3->text().toStdString())) {
    ui_.Message(quorv::photogrammetry::kConversionFailedMessage);
    return;
  }
  const std::string comment = Text4->text().toStdString();
  if (const std::optional<common::Refusal> refusal = quorv::photogrammetry::CheckComment(comment)) {
    ui_.Message(refusal->reason);
    return;
  }
  record.Comment = quorv::photogrammetry::PadComment(comment);
  // Kept in the options before the write, so the path typed last is shown again even if the write
  // fails.
  options_.PointDataPath = Text5->text().toStdString();

  const quorv::photogrammetry::PointSaveResult result =
      quorv::photogrammetry::AppendPointData(options_.PointDataPath, record);
  if (result.status == quorv::photogrammetry::PointSaveStatus::LastObservationNumber) {
    ui_.Message(result.message);  // nothing written; another number can be typed
    return;
  }
  // Any other failure closes the dialog too, but leaves the measurement number alone and does not
  // emit Saved.
  if (!result.saved()) {
    ui_.Message(result.message);
    Unload();
    return;
  }
  records_.MeasurementNumber = result.next_measurement_number;
  const bool plot = options_.PlotAfterSave;
  Unload();
  // Emitting after Unload works because WA_DeleteOnClose only schedules the deletion; the object
  // lives until control returns to the event loop.
  emit Saved(plot);
}

void Form3::Cancel_Button_Click() { Unload(); }

void Form3::Unload() {
  // A local copy, so that nothing after close() depends on a member; it turns null if the main
  // window is already gone.
  QPointer<QWidget> main_window = main_window_;
  hide();
  close();  // unloads: the window deletes itself
  if (main_window) {
    main_window->activateWindow();
    main_window->setFocus();
  }
}

}  // namespace quorv::ui::photogrammetry
