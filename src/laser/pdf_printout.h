#pragma once

#include <string_view>

#include "laser/als_tiles.h"

// The laser commands of the "3D" menu that do no laser work: the 2006 printout, which only
// looks at the count of the tile under the 3D solution and prints nothing, and two disabled
// commands.
namespace quorv::laser {

inline constexpr std::string_view kFindTreesDisabledText = "This routine is disabled";
inline constexpr std::string_view kFindAndMatchDisabledText = "Routine disabled";

// The count of the 2006 tile that holds (X, Y) (none where the position names no tile or the
// tile is missing). Nothing is drawn, printed or written. Throws common::InputError when the
// 2006 path header cannot be read.
AlsTileCount PlotLidarPdf(double X, double Y);

}  // namespace quorv::laser
