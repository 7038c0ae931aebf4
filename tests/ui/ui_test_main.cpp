// Window tests run on the offscreen platform with one QApplication for the whole run.
#include <unistd.h>
#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include "support/test_app.h"

namespace quorv::test {

void BeforeTests(int& argc, char** argv) {
  // One screen of 1600 x 1200 (the platform's own is 800 x 600), or the size that
  // QUORV_TEST_SCREEN names as WIDTHxHEIGHT, so the window can be tried on a laptop's screen.
  int width = 1600;
  int height = 1200;
  const QList<QByteArray> named = qgetenv("QUORV_TEST_SCREEN").split('x');
  if (named.size() == 2 && named[0].toInt() > 0 && named[1].toInt() > 0) {
    width = named[0].toInt();
    height = named[1].toInt();
  }
  const QString config = QDir::temp().filePath(QString("quorv_ui_tests_screen_%1.json").arg(getpid()));
  QFile file(config);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    file.write(
        QString(
            R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": %1, "height": %2, "logicalDpi": 96}]})")
            .arg(width)
            .arg(height)
            .toUtf8());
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
