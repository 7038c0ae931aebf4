#include "ui/shell/run_command.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QWidget>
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

void RunShowingFailures(common::UiServices& ui, const std::function<void()>& command) {
  try {
    command();
  } catch (const calc::CalcError& error) {
    ui.Message(error.what());
  } catch (const common::InputError& error) {
    ui.Message(error.what());
  } catch (const std::bad_alloc&) {
    ui.Message(kOutOfMemoryMessage);
  } catch (const std::exception& error) {
    ui.Message(kUnexpectedFailureMessage + std::string(error.what()));
  } catch (...) {
    ui.Message(kUnexpectedFailureMessage + std::string("unknown error"));
  }
}

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

// Swallows the user input addressed to any widget, shortcut or action but `open` (none when
// null) while it is installed. Input reaches a widget through its top-level window, which
// passes it on: the windows themselves are let through.
class InputGate : public QObject {
 public:
  explicit InputGate(const QObject* open) : open_(open) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~InputGate() override { QCoreApplication::instance()->removeEventFilter(this); }
  InputGate(const InputGate&) = delete;
  InputGate& operator=(const InputGate&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!IsUserInput(event->type()) || watched == open_) return false;
    return watched->isWidgetType() || !watched->isWindowType();
  }

 private:
  const QObject* open_;
};

}  // namespace

CommandRunner::CommandRunner(common::UiServices& ui) : ui_(ui) {}

void CommandRunner::Run(const std::function<void()>& command) {
  // One arriving from the event loop of a dialog or a repaint of the running command is dropped.
  if (Busy()) return;
  ++command_depth_;
  RunShowingFailures(ui_, command);  // lets nothing escape
  --command_depth_;
  AfterWork();
}

void CommandRunner::AfterWork() {
  if (!Busy() && idle) idle();
}

CommandRunner::LongWork::LongWork(CommandRunner& runner, bool wait_cursor, Stop stop)
    : runner_(runner), wait_cursor_(wait_cursor), watches_stop_(stop == Stop::kWatched) {
  if (runner_.work_depth_++ == 0 && runner_.work_started) runner_.work_started();
  if (watches_stop_) ++runner_.stop_watchers_;
  if (wait_cursor_) runner_.ui_.SetWaitCursor(true);
}

CommandRunner::LongWork::~LongWork() {
  if (wait_cursor_) runner_.ui_.SetWaitCursor(false);
  if (watches_stop_) --runner_.stop_watchers_;
  if (--runner_.work_depth_ == 0 && runner_.work_ended) runner_.work_ended();
  runner_.AfterWork();
}

void CommandRunner::LetPaintsThrough() {
  if (work_depth_ == 0) return;
  // While work watches the stop box, user input is processed too, and the gate lets only the
  // box's own reach a widget.
  const bool stop_live = stop_watchers_ > 0 && stop_box_;
  InputGate gate(stop_live ? stop_box_.data() : nullptr);
  QCoreApplication::processEvents(stop_live ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

}  // namespace quorv::shell
