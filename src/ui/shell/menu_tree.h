#pragma once

#include <span>

namespace quorv::shell {

// One entry of the main window's menu tree. A menu with sub-items has no handler of its
// own; an item's handler is its name followed by _Click.
struct MenuEntry {
  const char* parent;    // name of the menu it sits in; nullptr for the menu bar
  const char* name;      // control name (also the object name of the menu or action)
  const char* caption;   // shown as it stands ("&" is literal, not a mnemonic)
  const char* shortcut;  // portable key text ("Ctrl+D", "Shift+F12"), empty for none
  bool submenu;          // has sub-items
  bool available;        // false: created unavailable, stays so for the whole run
  bool checkable;        // carries a check mark
};

std::span<const MenuEntry> MainMenuTree();

// The six gamma items form one check-mark group in which at most one is checked.
inline constexpr const char* kGammaItems[] = {"Gamma_1", "Gamma_2", "Gamma_3",
                                              "Gamma_4", "Gamma_5", "Gamma_6"};

}  // namespace quorv::shell
