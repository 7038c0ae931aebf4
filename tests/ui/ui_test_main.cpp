// Window tests run on the offscreen platform with one QApplication for the whole run.
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFile>

#include "support/test_app.h"

namespace quorv::test {

void BeforeTests(int& argc, char** argv) {
  // One screen of 1600 x 1200, larger than the main window's default size, so the window
  // opens at that size as on a user's desktop (the platform's own screen is 800 x 600).
  const QString config = QDir::temp().filePath(QString("quorv_ui_tests_screen_%1.json").arg(getpid()));
  QFile file(config);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    file.write(
        R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1600, "height": 1200, "logicalDpi": 96}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
  } else {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // Deliberately never destroyed: tearing Qt down during static destruction is unsafe.
  new QApplication(argc, argv);
  QFile::remove(config);
}

}  // namespace quorv::test
