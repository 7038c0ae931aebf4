/*
 * Runs one command and turns an exception that escapes it into a message box, trying the handlers
 * from the most specific cause down to the catch-all.
 */
#include "shell/run_command.h"

#include <exception>
#include <new>
#include <string>

#include "calcclient/calc_client.h"
#include "common/errors.h"

namespace quorv::shell {
namespace {

constexpr const char* kOutOfMemoryMessage =
    "There is not enough memory to finish the command; it was stopped.";
constexpr const char* kUnexpectedFailureMessage = "The command was stopped by an unexpected error: ";

}  // namespace

void RunShowingFailures(common::UiServices& ui, const std::function<void()>& command) {
  try {
    command();
  } catch (const calc::CalcError& error) {
    ui.Message(error.what());
  } catch (const common::InputError& error) {
    ui.Message(error.what());
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so this handler must stay above the general one or
    // its own text would never be shown.
    ui.Message(kOutOfMemoryMessage);
  } catch (const std::exception& error) {
    ui.Message(kUnexpectedFailureMessage + std::string(error.what()));
  } catch (...) {
    ui.Message(kUnexpectedFailureMessage + std::string("unknown error"));
  }
}

}  // namespace quorv::shell
