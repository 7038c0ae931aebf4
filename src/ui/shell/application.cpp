/*
 * Builds the program's parts around one UiServices object, which also shows the calculation
 * library's messages, and opens the main window on them.
 */
#include "ui/shell/application.h"

#include "ui/shell/form1.h"

namespace quorv::shell {
namespace {

void ShowLibraryMessage(const char* text, const char* caption, void* user) {
  auto* ui = static_cast<common::UiServices*>(user);
  ui->Message(text ? text : "", caption ? caption : "");
}

}  // namespace

Application::Application(std::unique_ptr<common::UiServices> ui, std::filesystem::path calc_library)
    : ui_(std::move(ui)), runner_(*ui_), calc_(std::move(calc_library)) {
  // `ui` is empty after the move, hence the member; it is declared before calc_, so it outlives
  // it.
  calc_.SetMessageHandler(&ShowLibraryMessage, ui_.get());
}

// Defined here, where Form1 is a complete type, as unique_ptr needs to delete it.
Application::~Application() = default;

void Application::Main() {
  form1_ = std::make_unique<Form1>(session_, *ui_, calc_, runner_, seams_);
  form1_->Form_Load();
  if (form1_->OpensMaximized()) {
    form1_->showMaximized();
  } else {
    form1_->show();
  }
  session_.DataDirectory = "C:\\data";
}

}  // namespace quorv::shell
