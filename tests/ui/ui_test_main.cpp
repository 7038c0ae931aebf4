// Window tests run on the offscreen platform with one QApplication for the whole run.
#include <QApplication>

#include "support/test_app.h"

namespace quorv::test {

void BeforeTests(int& argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Deliberately never destroyed: tearing Qt down during static destruction is unsafe.
  new QApplication(argc, argv);
}

}  // namespace quorv::test
