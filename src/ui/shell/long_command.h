#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/progress.h"
#include "ui/shell/run_command.h"

namespace quorv::shell {

class Form1;

// Where a long command's texts show: the main window's caption, its status line (Label10), or
// the box beside the coordinates (Label2).
enum class Shown : std::uint8_t { kCaption, kStatusLine, kLabel2 };

// A text made of the core's steps (`done` of `total`) and where it shows: at each step, or only
// when the window repaints (for the last step reported, just before the repaint).
struct StepText {
  Shown where = Shown::kCaption;
  std::function<std::string(std::int64_t done, std::int64_t total)> text;
  bool at_repaint = false;
};

// How a long command shows its progress; LongCommandView().StatusIn(Shown::kLabel2) and so on.
struct LongCommandView {
  Shown status = Shown::kCaption;  // where the core's status texts show
  std::vector<StepText> steps;     // the core's steps as texts; none when empty
  // The window repaints at most this often (the first time at once); zero: wherever the core
  // lets it.
  std::chrono::milliseconds repaint_every{0};
  CommandRunner::Stop stop = CommandRunner::Stop::kNotWatched;  // whether the stop box is watched

  LongCommandView& StatusIn(Shown where) {
    status = where;
    return *this;
  }
  LongCommandView& Steps(std::vector<StepText> texts) {
    steps = std::move(texts);
    return *this;
  }
  LongCommandView& RepaintEvery(std::chrono::milliseconds interval) {
    repaint_every = interval;
    return *this;
  }
  LongCommandView& WatchingStop() {
    stop = CommandRunner::Stop::kWatched;
    return *this;
  }
};

// What a long command shows once its wait has ended: its messages, one box each, in order (an
// empty text shows none).
struct ClosingMessages {
  ClosingMessages() = default;
  ClosingMessages(std::string text) {  // NOLINT(google-explicit-constructor): a command's one message
    if (!text.empty()) texts.push_back(std::move(text));
  }
  ClosingMessages(const char* text)
      : ClosingMessages(std::string(text)) {}  // NOLINT(google-explicit-constructor)
  ClosingMessages(std::vector<std::string> all)
      : texts(std::move(all)) {}  // NOLINT(google-explicit-constructor)
  std::vector<std::string> texts;
};

// The work of a long command: the core's call with the hooks it is given, and its closing messages.
using LongCommandWork = std::function<ClosingMessages(const common::Progress& progress)>;

// The one window side of a long command. Runs `work` as long work (the commands disabled and
// the wait cursor shown until it returns), handing it the progress hooks for the
// core: status texts and steps shown as `view` says, the window repainted without user input
// reaching it, the stop box read when it is watched. Once the wait has ended, shows the messages
// `work` returned. A failure escaping `work` ends the wait and goes on to the command runner.
void RunLongCommand(Form1& form, const LongCommandView& view, const LongCommandWork& work);

// The same, with the status texts shown in the caption.
inline void RunLongCommand(Form1& form, const LongCommandWork& work) { RunLongCommand(form, {}, work); }

}  // namespace quorv::shell
