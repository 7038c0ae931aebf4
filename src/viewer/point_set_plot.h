#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "overlay/draw_op.h"
#include "overlay/tile_record.h"
#include "photogrammetry/image_set.h"

namespace quorv::viewer {

// The point-set plot: the points saved in the point-data file, dotted into every tile.

// Rewritten by every plot: X, Y and Z minus the elevation-model height of each plotted point,
// in print zones.
inline constexpr std::string_view kPointSetTraceFile = "c:\\apu\\rinvo.txt";

struct PointSetPoint {
  std::int32_t id = 0;
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
};

struct PointSet {
  std::vector<PointSetPoint> points;  // in file order
  // Lines that do not give a point: fewer than four fields closed by commas within the first
  // 100 characters, or a field that is not a number (an id that is not a 32-bit whole number).
  std::size_t unreadable_lines = 0;
  int first_unreadable_line = 0;  // 1-based; 0 when every line could be read
};

// The points of a point-data file, a list file (see common::ParseListRows). Of each line only
// the first four fields count, each closed by a comma found at character positions 2 to 100 (a
// comma in position 1 or beyond 100 is not seen): the id (to the nearest whole number, halves
// to even), X, Y and Z. Lines whose X is not above 1 are passed over, and so are empty lines;
// neither is counted as unreadable.
PointSet ParsePointSet(std::string_view content);

inline constexpr overlay::RgbColour kPointSetColour{255, 255, 255};
inline constexpr int kPointSetFontSize = 10;

struct PointSetPlot {
  std::vector<std::string> trace_lines;  // one per point, without line end
  overlay::DrawOps ops;
};

// The trace lines of the points and their drawing in tiles 0 .. ImageCount - 1 (see
// overlay::DrawableTileCount), point by point and tile by tile: where the point has a projection, draw
// width 3, font size 10 and not bold, a white dot one pixel up and left of the point's tile
// position, the fore colour white and, with `print_ids`, the id as a print statement puts it
// (" 12 ") at the dot; then draw width 1. `ground_z` gives the elevation-model height at X, Y.
PointSetPlot PlotPointSet(const PointSet& set, const std::function<double(double, double)>& ground_z,
                          const photogrammetry::ImageSet& images, std::span<const overlay::TileRecord> tiles,
                          bool print_ids);

}  // namespace quorv::viewer
