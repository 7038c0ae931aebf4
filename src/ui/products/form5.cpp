#include "ui/products/form5.h"

namespace quorv::shell {

Form5::Form5(CommandRunner& runner, QWidget* parent) : QMainWindow(parent, Qt::Window), runner_(runner) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("Form5");
  setWindowTitle(kStereoCaption);
  resize(800, 600);
}

}  // namespace quorv::shell
