#pragma once

#include <functional>

#include "common/ui_services.h"

namespace quorv::shell {

// Runs `command`; a failure that escapes it ends the command with a message box through `ui`
// naming the cause (see Form1::RunCommand) instead of ending the program: a calculation library
// that cannot be loaded or lacks an entry, unreadable input the command did not report itself,
// memory running out, any other failure.
void RunShowingFailures(common::UiServices& ui, const std::function<void()>& command);

}  // namespace quorv::shell
