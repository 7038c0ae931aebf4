/*
 * Starts the program with its Qt services, then hands control to the event loop.
 */
#include <QApplication>

#include "ui/shell/application.h"
#include "ui/shell/qt_ui_services.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("quorvelt");
  // Declared after app, so it is destroyed while QApplication still exists.
  quorv::shell::Application program(std::make_unique<quorv::shell::QtUiServices>());
  program.Main();
  return QApplication::exec();
}
