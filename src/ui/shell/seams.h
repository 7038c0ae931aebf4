#pragma once

#include <optional>

#include "products/ortho_close_range.h"
#include "surfacematch/grid_matching.h"
#include "surfacematch/vertical_search.h"

namespace quorv::shell {

// The pieces of the commands that tests and benchmarks put in place of the program's own, to
// inject results or to time them. The Application owns the one set and hands it to the windows;
// an empty member means the program's own piece.
struct Seams {
  // The search of the point surface-matching commands (master observation x, y).
  surfacematch::NodeSearch surface_search;
  // The node search of the grid commands.
  surfacematch::NodeSearch grid_search;
  // The site of the close-range ortho block; no value for the surveyed site.
  std::optional<products::CloseRangeSite> close_range_site;
};

}  // namespace quorv::shell
