#pragma once

#include <filesystem>
#include <memory>

#include "calcclient/calc_client.h"
#include "common/ui_services.h"
#include "session/session.h"
#include "ui/shell/run_command.h"
#include "ui/shell/seams.h"

namespace quorv::shell {

class Form1;

// Owns the session, the command runner, the calculation library and the main window, and
// starts the program.
class Application {
 public:
  // The calculation library is libquorvcalc.so beside the program unless tests name another
  // (in the working folder when the program's own folder cannot be found; see DefaultLibraryPath).
  explicit Application(std::unique_ptr<common::UiServices> ui,
                       std::filesystem::path calc_library = calc::DefaultLibraryPath());
  ~Application();

  // Loads and shows the main window, then sets the data directory.
  void Main();

  session::Session& session() { return session_; }
  Form1& MainWindow() { return *form1_; }
  calc::CalcLibrary& Calc() { return calc_; }
  CommandRunner& Runner() { return runner_; }
  // What tests and benchmarks put in place of the program's own pieces; set before a command runs.
  Seams& seams() { return seams_; }

 private:
  session::Session session_;
  std::unique_ptr<common::UiServices> ui_;
  CommandRunner runner_;
  calc::CalcLibrary calc_;
  Seams seams_;
  std::unique_ptr<Form1> form1_;
};

}  // namespace quorv::shell
