#include "ui/products/form8.h"

namespace quorv::shell {

Form8::Form8(CommandRunner& runner, QWidget* parent) : QMainWindow(parent, Qt::Window), runner_(runner) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("Form8");
  setWindowTitle(kMapCaption);
  resize(800, 600);
}

}  // namespace quorv::shell
