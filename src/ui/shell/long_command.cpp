/*
 * Runs a command's long work while its progress shows in the main window. ProgressShownIn turns
 * the view into hooks, the work calls them as it goes, and RunLongCommand shows the returned
 * messages after the wait has ended.
 */
#include "ui/shell/long_command.h"

#include <QLabel>
#include <memory>
#include <optional>

#include "ui/shell/form1.h"
#include "ui/shell/ui_text.h"

namespace quorv::shell {
namespace {

void Show(Form1& form, Shown where, const std::string& text) {
  switch (where) {
    case Shown::kCaption:
      form.setWindowTitle(Text(text));
      return;
    case Shown::kStatusLine:
      form.Label10->setText(Text(text));
      return;
    case Shown::kLabel2:
      form.Label2->setText(Text(text));
      return;
  }
}

// The hooks of one run. The last step reported is kept for the texts shown at a repaint.
common::Progress ProgressShownIn(Form1& form, const LongCommandView& view) {
  struct Step {
    std::int64_t done = 0;
    std::int64_t total = 0;
  };
  // Shared by two hooks: advanced writes the step and let_events_through reads it. Both counts are
  // 0 until a step is reported.
  const auto last = std::make_shared<Step>();
  common::Progress progress;
  progress.status = [&form, where = view.status](const std::string& text) { Show(form, where, text); };
  if (!view.steps.empty()) {
    progress.advanced = [&form, last, steps = view.steps](std::int64_t done, std::int64_t total) {
      *last = {done, total};
      for (const StepText& step : steps) {
        if (!step.at_repaint) Show(form, step.where, step.text(done, total));
      }
    };
  }
  progress.let_events_through = [&form, last, steps = view.steps, every = view.repaint_every,
                                 since = std::optional<std::chrono::steady_clock::time_point>()]() mutable {
    const auto now = std::chrono::steady_clock::now();
    // An empty time lets the first call through at once. With an interval of 200 ms, calls at 0,
    // 150 and 250 ms repaint at 0 and 250; with zero, every call repaints.
    if (since && now - *since < every) return;
    since = now;
    for (const StepText& step : steps) {
      if (step.at_repaint) Show(form, step.where, step.text(last->done, last->total));
    }
    form.runner().LetPaintsThrough();
  };
  if (view.stop == CommandRunner::Stop::kWatched) {
    progress.stop_requested = [&form] { return form.runner().StopRequested(); };
  }
  return progress;
}

}  // namespace

void RunLongCommand(Form1& form, const LongCommandView& view, const LongCommandWork& work) {
  ClosingMessages closing;
  {
    // The inner block ends the wait before a message box opens. If work throws, the destructor
    // still ends it and the messages are skipped.
    CommandRunner::LongWork wait(form.runner(), true, view.stop);
    closing = work(ProgressShownIn(form, view));
  }
  for (const std::string& text : closing.texts) {
    if (!text.empty()) form.ui().Message(text);
  }
}

}  // namespace quorv::shell
