/*
 * Shows a fixed text about the program and a button that closes the window. The constructor
 * creates the label before it calls Form_Load, which writes the text into it. The OK handler runs
 * through the command runner, closes the window and then returns activation and focus to the main
 * window, if there is one.
 */
#include "ui/shell/form4.h"

#include <QVBoxLayout>

namespace quorv::shell {

Form4::Form4(CommandRunner& runner, QWidget* main_window)
    : QWidget(main_window, Qt::Window), runner_(runner), main_window_(main_window) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("Form4");
  setWindowTitle(kAboutCaption);
  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  OK_Button = new QPushButton("OK", this);
  OK_Button->setObjectName("OK_Button");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(OK_Button, 0, Qt::AlignRight);
  resize(420, 160);
  connect(OK_Button, &QPushButton::clicked, this, [this] { runner_.Run([this] { OK_Button_Click(); }); });
  Form_Load();
}

void Form4::Form_Load() {
  QString text = "This is an experimental photogrammetric program.";
  text += " It can be used for 3D measurements with stereoscopic or monoscopic,";
  text += " multiple image-matching. Lidar data and other vector data can be ";
  text += " oevrlayed and analysed in combination with the imagery.";
  Label1->setText(text);
}

void Form4::OK_Button_Click() {
  // Copied to a local because close() starts the deletion of this object.
  QWidget* main_window = main_window_;
  close();  // unloads: the window deletes itself
  if (main_window) {
    main_window->activateWindow();
    main_window->setFocus();
  }
}

}  // namespace quorv::shell
