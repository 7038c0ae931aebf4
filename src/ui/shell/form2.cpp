/*
 * Edits the option values as text boxes and check boxes, and writes them back only when the user
 * applies them. The constructor builds the controls empty; Form_Activate fills them from options_
 * whenever changeEvent accepts an activation, which replaces edits not yet applied. Applying hands
 * all box texts and check states to ApplyOptionTexts in one call, while closing alone leaves
 * options_ as it is. The button and menu handlers run through runner_.
 */
#include "ui/shell/form2.h"

#include <QApplication>
#include <QEvent>
#include <QMenuBar>

#include "ui/shell/ui_text.h"
#include "ui/shell/window_menu.h"

namespace quorv::shell {
namespace {

// Captions of the labels beside Text1..Text16, in box order.
constexpr const char* kBoxCaptions[16] = {
    "Z-depth of epipolar line , m",
    "Length of (N,S,E,W,U,D) -step in meters",
    "RMSE Beep One Level [um]",
    "RMSE Beep Two Level [um]",
    "RMSE Beep One Frequency, Hz",
    "RMSE Beep Two Frequency, Hz",
    "RMSE Beep One Duration [ms]",
    "RMSE Beep Two Duration [ms]",
    "dX below which iteration stops, in meters",
    "dY below which iteration stops, in meters",
    "dZ below which iteration stops, in meters",
    "OutPut Filename for PointData",
    "Plot Trees with Height >",
    "Pan Center, X",
    "Pan Center, Y",
    "Pan Center, Z",
};
// Label numbers beside the boxes: Label1..Label12, Label16 beside Text13, Label13..15 beside Text14..16.
constexpr int kLabelNumbers[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 13, 14, 15};

constexpr const char* kCheckCaptions[3] = {
    "Include Tree Numbers in Overlay Plots",
    "After saving a measurement plot all measured points",
    "Draw epipolar line automatically after pointing a target",
};

}  // namespace

Form2::Form2(photogrammetry::Options& options, common::UiServices& ui, CommandRunner& runner,
             QWidget* main_window)
    : QMainWindow(main_window, Qt::Window),
      options_(options),
      ui_(ui),
      runner_(runner),
      main_window_(main_window) {
  // close() also deletes the window, so it has to be created with new, and pointers to it must not
  // be used after it closes.
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("Form2");
  setWindowTitle(kOptionsCaption);
  auto* central = new QWidget(this);
  setCentralWidget(central);

  // One column, top to bottom Text1..Text13, Check1, Text14..Text16, Check2, Check3.
  constexpr int kRowHeight = 26;
  constexpr int kBoxWidth = 260;
  // Both lambdas below share this counter, so the order of their calls is the layout. Text14
  // follows thirteen boxes and Check1, which puts it in row 14 at y = 8 + 14 * 26 = 372.
  int row = 0;
  auto place_box = [&](int i) {
    Text[i] = new QLineEdit(central);
    Text[i]->setObjectName(QString("Text%1").arg(i + 1));
    Text[i]->setGeometry(8, 8 + row * kRowHeight, kBoxWidth, 22);
    // Label is indexed by the box it stands beside, not by its own number: Label[12] belongs to
    // Text13 and has the object name Label16.
    Label[i] = new QLabel(kBoxCaptions[i], central);
    Label[i]->setObjectName(QString("Label%1").arg(kLabelNumbers[i]));
    Label[i]->setGeometry(16 + kBoxWidth, 8 + row * kRowHeight, 300, 22);
    ++row;
  };
  auto place_check = [&](int k) {
    Check[k] = new QCheckBox(kCheckCaptions[k], central);
    Check[k]->setObjectName(QString("Check%1").arg(k + 1));
    Check[k]->setGeometry(8, 8 + row * kRowHeight, 560, 22);
    ++row;
  };
  for (int i = 0; i < 13; ++i) place_box(i);
  place_check(0);
  for (int i = 13; i < 16; ++i) place_box(i);
  place_check(1);
  place_check(2);

  Apply_Options_Changes = new QPushButton("Apply changes", central);
  Apply_Options_Changes->setObjectName("Apply_Options_Changes");
  Apply_Options_Changes->setGeometry(600, 8, 140, 28);
  connect(Apply_Options_Changes, &QPushButton::clicked, this,
          [this] { Run(&Form2::Apply_Options_Changes_Click); });

  QMenu* window_menu = menuBar()->addMenu("Window");
  window_menu->setObjectName("Window");
  AddWindowMenuItem<Form2>(window_menu, runner_, *this,
                           {"Apply", "Apply Changes and Close", &Form2::Apply_Click});
  AddWindowMenuItem<Form2>(window_menu, runner_, *this,
                           {"close_window", "Close Without Applying Changes", &Form2::close_window_Click});

  // The 19 rows need 16 + 19 * 26 = 510 pixels; the menu bar takes its height from the same
  // window, so it is added once its menu is filled.
  resize(760, 16 + row * kRowHeight + menuBar()->sizeHint().height());
}

void Form2::Run(void (Form2::*handler)()) {
  runner_.Run([this, handler] { (this->*handler)(); });
}

void Form2::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Qt sends ActivationChange when the window loses activation as well as when it gains it, so
  // ShouldRefresh decides whether the boxes are refilled.
  if (event->type() == QEvent::ActivationChange && activation_.ShouldRefresh(*this)) Form_Activate();
}

void Form2::Form_Activate() {
  const auto texts = photogrammetry::FormatOptionTexts(options_);
  // Inside the class, Text names the array of boxes; the qualified name reaches the string
  // conversion function.
  for (std::size_t i = 0; i < texts.size(); ++i) Text[i]->setText(shell::Text(texts[i]));
  const auto checks = photogrammetry::OptionCheckStates(options_);
  for (std::size_t k = 0; k < checks.size(); ++k) {
    Check[k]->setCheckState(checks[k] ? Qt::Checked : Qt::Unchecked);
  }
}

void Form2::Apply_Options_Changes_Click() {
  photogrammetry::OptionTexts texts;
  for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = Text[i]->text().toStdString();
  photogrammetry::OptionChecks checks;
  for (std::size_t k = 0; k < checks.size(); ++k) checks[k] = Check[k]->checkState() == Qt::Checked;
  if (!photogrammetry::ApplyOptionTexts(options_, texts, checks)) {
    ui_.Message(photogrammetry::kOptionConversionFailed);
  }
}

// A failed conversion is reported in a message and the handler returns normally, so the close
// follows either way.
void Form2::Apply_Click() {
  Apply_Options_Changes_Click();
  close_window_Click();
}

void Form2::close_window_Click() {
  // Copied first, so that nothing after close() reads a member of a window that is being deleted.
  QWidget* main_window = main_window_;
  hide();
  close();  // unloads: the window deletes itself
  if (main_window) {
    // Enabled before it is activated, because a disabled widget does not take the keyboard focus.
    main_window->setEnabled(true);
    main_window->show();
    main_window->activateWindow();
    main_window->setFocus();
  }
}

}  // namespace quorv::shell
