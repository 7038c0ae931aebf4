#pragma once

#include <QAction>
#include <QKeySequence>
#include <QObject>
#include <QWidget>

#include "ui/shell/run_command.h"
#include "ui/shell/ui_text.h"

namespace quorv::shell {

// A menu item of a secondary window: its control name, its caption, the window's handler it runs
// and its shortcut ("" for none, else in the portable form "Ctrl+S").
template <class Window>
struct WindowMenuItem {
  const char* name;
  const char* caption;
  void (Window::*handler)();
  const char* shortcut = "";
};

// The one wiring of a secondary window's menu items: adds the item to `menu` (a menu, or the menu
// bar for an item of its own), whose handler runs through the command runner, as every command
// of the program does. (The main window wires its items from the menu tree: Form1::Connect.)
template <class Window>
QAction* AddWindowMenuItem(QWidget* menu, CommandRunner& runner, Window& window,
                           const WindowMenuItem<Window>& item) {
  QAction* action = menu->addAction(Text(item.caption));
  action->setObjectName(item.name);
  if (*item.shortcut) action->setShortcut(QKeySequence(Text(item.shortcut), QKeySequence::PortableText));
  QObject::connect(action, &QAction::triggered, &window, [&runner, &window, handler = item.handler] {
    runner.Run([&window, handler] { (window.*handler)(); });
  });
  return action;
}

}  // namespace quorv::shell
