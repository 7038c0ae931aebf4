#pragma once

#include <QCheckBox>
#include <QPointer>
#include <functional>

#include "common/ui_services.h"

namespace quorv::shell {

// The one runner of the program's commands: the Application owns it and hands it to every
// window, whose menu items, buttons, boxes and tiles run their handlers through it.
class CommandRunner {
 public:
  explicit CommandRunner(common::UiServices& ui);
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  // Runs one command. A failure that escapes it ends the command with a message box through
  // the ui naming the cause instead of ending the program: a calculation library that cannot be
  // loaded or lacks an entry, unreadable input the command did not report itself, memory
  // running out, any other failure. No command runs inside another: while one runs or long work
  // goes on (Busy()), the next returns at once, run nothing.
  void Run(const std::function<void()>& command);
  bool Busy() const { return command_depth_ > 0 || work_depth_ > 0; }

  // Whether long work watches the stop box (see LetPaintsThrough).
  enum class Stop { kNotWatched, kWatched };

  // A long piece of work: from its start to its end the commands are disabled (work_started,
  // work_ended) and the wait cursor is shown when asked; nested scopes count as one.
  class LongWork {
   public:
    explicit LongWork(CommandRunner& runner, bool wait_cursor = true, Stop stop = Stop::kNotWatched);
    ~LongWork();
    LongWork(const LongWork&) = delete;
    LongWork& operator=(const LongWork&) = delete;

   private:
    CommandRunner& runner_;
    bool wait_cursor_;
    bool watches_stop_;
  };

  // Lets the windows repaint during long work; the one place where events are let through
  // while a command runs. User input reaches no window meanwhile, with one exception: while
  // work that watches the stop box runs, a click on that box (or a key on it) gets through, so
  // the user can tick it. Nothing without long work.
  void LetPaintsThrough();

  // The stop box ("Esc") that long work may watch; nullptr for none.
  void SetStopBox(QCheckBox* box) { stop_box_ = box; }
  // True while the stop box is ticked: long work that watches it stops at its next check.
  bool StopRequested() const { return stop_box_ && stop_box_->checkState() == Qt::Checked; }

  // What the main window does around the work: when the outermost long work starts and ends,
  // and once neither a command nor long work runs any more.
  std::function<void()> work_started;
  std::function<void()> work_ended;
  std::function<void()> idle;

 private:
  void AfterWork();

  common::UiServices& ui_;
  int command_depth_ = 0;
  int work_depth_ = 0;
  int stop_watchers_ = 0;
  QPointer<QCheckBox> stop_box_;
};

}  // namespace quorv::shell
