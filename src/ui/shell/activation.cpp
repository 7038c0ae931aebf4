#include "ui/shell/activation.h"

#include <QApplication>

namespace quorv::shell {
namespace {

bool IsInside(const QWidget* widget, const QWidget* ancestor) {
  for (; widget; widget = widget->parentWidget()) {
    if (widget == ancestor) return true;
  }
  return false;
}

}  // namespace

bool ActivationRefresh::ShouldRefresh(const QWidget& window) {
  if (window.isActiveWindow()) {
    if (left_for_own_dialog_) {
      left_for_own_dialog_ = false;
      return false;
    }
    return true;
  }
  // Deactivated: remember whether the focus went to a window of its own.
  const QWidget* now_active = QApplication::activeWindow();
  left_for_own_dialog_ = now_active && now_active != &window && IsInside(now_active, &window);
  return false;
}

}  // namespace quorv::shell
