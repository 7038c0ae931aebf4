#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quorv::common {

// The hooks a window passes to a long command of a core: the core owns the loop, the files
// and the counts and returns its report; through these it shows how far it is, lets the
// window repaint and learns whether the operator asked it to stop. Every hook may be empty.
struct Progress {
  // `done` of `total` steps are finished (the core says what a step is: a column, a block, a
  // node).
  std::function<void(std::int64_t done, std::int64_t total)> advanced;
  // A status text for the window's caption or status label.
  std::function<void(const std::string& text)> status;
  // Where the window may repaint (it decides how often it really does).
  std::function<void()> let_events_through;
  // Read where the core may stop; true ends the run at that point.
  std::function<bool()> stop_requested;

  void Advanced(std::int64_t done, std::int64_t total) const {
    if (advanced) advanced(done, total);
  }
  void Status(const std::string& text) const {
    if (status) status(text);
  }
  void LetEventsThrough() const {
    if (let_events_through) let_events_through();
  }
  bool StopRequested() const { return stop_requested && stop_requested(); }
};

}  // namespace quorv::common
