#pragma once

#include <QWidget>

namespace quorv::shell {

// A modeless window that shows a record refreshes itself whenever it becomes the active
// window, but not when it only gets the focus back from a message box of its own: what was
// typed before the box stays.
class ActivationRefresh {
 public:
  // Call from the window's changeEvent on QEvent::ActivationChange; true when the window has
  // just become active and should refresh.
  bool ShouldRefresh(const QWidget& window);

 private:
  bool left_for_own_dialog_ = false;
};

}  // namespace quorv::shell
