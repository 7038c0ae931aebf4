/*
 * Turns a position into a 2006 tile path and reads that tile's count; the path header is read
 * first, even for a position that names no tile.
 */
#include "laser/pdf_printout.h"

#include <string>

namespace quorv::laser {

AlsTileCount PlotLidarPdf(double X, double Y) {
  const std::string prefix = GetAlsTileDirectory(Campaign::k2006);
  const std::string name = AlsTileName(X, Y, kAlsOriginX, kAlsOriginY);
  if (name.empty()) return {};
  return ReadAlsTileCount(AlsTileFile(AlsTileProgramPath(prefix, name)));
}

}  // namespace quorv::laser
