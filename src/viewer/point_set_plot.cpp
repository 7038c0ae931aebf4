/*
 * Turns the text of a point list into points, and those points into trace lines and drawing
 * operations. ParsePointSet hands each line to ParseLine, which cuts it at its commas, and
 * afterwards drops points by their X. PlotPointSet walks the kept points in order: each yields one
 * trace line and, for each drawable tile where it has a projection, a run of operations that sets
 * the drawing state before using it. Both lists go back to the caller; nothing is drawn or written
 * here.
 */
#include "viewer/point_set_plot.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "common/conversions.h"
#include "common/list_file.h"
#include "common/number_format.h"
#include "overlay/tile_mapping.h"

namespace quorv::viewer {

using overlay::DrawableTileCount;
using overlay::DrawOp;
using overlay::PrintedNumber;
using overlay::TilePositionOfGround;
using overlay::TileRecord;

namespace {

// Commas are looked for from the second character to the hundredth.
constexpr std::size_t kFirstCommaPosition = 1;
constexpr std::size_t kLastCommaPosition = 99;
constexpr std::size_t kFields = 4;

// The point of one line; no value when the line does not hold four readable fields.
std::optional<PointSetPoint> ParseLine(std::string_view line) {
  // A field is recorded only when its closing comma is met: "7,100.5,200.5,30," gives four fields,
  // while the same line without the last comma stops at three and gives no point.
  std::array<std::string_view, kFields> fields;
  std::size_t found = 0;
  std::size_t field_start = 0;
  const std::size_t end = std::min(line.size(), kLastCommaPosition + 1);
  // Starting at the second character makes a comma at the very start part of the first field
  // instead of the end of an empty one.
  for (std::size_t pos = kFirstCommaPosition; pos < end && found < kFields; ++pos) {
    if (line[pos] != ',') continue;
    fields[found++] = line.substr(field_start, pos - field_start);
    field_start = pos + 1;
  }
  if (found < kFields) return std::nullopt;
  const std::optional<double> id = common::ParseNumber(fields[0]);
  const std::optional<double> x = common::ParseNumber(fields[1]);
  const std::optional<double> y = common::ParseNumber(fields[2]);
  const std::optional<double> z = common::ParseNumber(fields[3]);
  if (!id || !x || !y || !z) return std::nullopt;
  const std::optional<std::int32_t> whole_id = common::ToInt32(*id);
  if (!whole_id) return std::nullopt;
  return PointSetPoint{*whole_id, *x, *y, *z};
}

}  // namespace

PointSet ParsePointSet(std::string_view content) {
  common::ListRows<PointSetPoint> rows = common::ParseListRows<PointSetPoint>(
      content, [](const common::ListLine& line) { return ParseLine(line.Text()); });
  PointSet set;
  // The X test runs after parsing, so a line with a small X still counts as unreadable when
  // another of its fields is bad.
  std::copy_if(rows.rows.begin(), rows.rows.end(), std::back_inserter(set.points),
               [](const PointSetPoint& point) { return point.X > 1.0; });
  set.unreadable_lines = rows.skipped_lines;
  set.first_unreadable_line = rows.first_skipped_line;
  return set;
}

PointSetPlot PlotPointSet(const PointSet& set, const std::function<double(double, double)>& ground_z,
                          const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles,
                          bool print_ids) {
  PointSetPlot plot;
  const int tile_count = DrawableTileCount(images, tiles);
  for (const PointSetPoint& point : set.points) {
    const double ground = ground_z(point.X, point.Y);
    // The trace line is added before any tile is tried, so a point that projects nowhere is traced
    // too.
    plot.trace_lines.push_back(common::PrintLine()
                                   .Number(point.X)
                                   .NextZone()
                                   .Number(point.Y)
                                   .NextZone()
                                   .Number(point.Z - ground)
                                   .str());
    const std::string label = PrintedNumber(static_cast<double>(point.id));
    for (int i = 0; i < tile_count; ++i) {
      const std::optional<photogrammetry::XyRecord> at =
          TilePositionOfGround(images, tiles, i, {point.X, point.Y, point.Z});
      if (!at) continue;
      plot.ops.push_back(DrawOp::Width(i, 3));
      plot.ops.push_back(DrawOp::Font(i, kPointSetFontSize));
      plot.ops.push_back(DrawOp::Bold(i, false));
      // The id starts at the dot: the dot moves the drawing position there.
      plot.ops.push_back(DrawOp::PointAt(i, at->X - 1.0, at->Y - 1.0, kPointSetColour));
      // The fore colour is set for the text, since a print operation carries no colour of its own.
      plot.ops.push_back(DrawOp::Fore(i, kPointSetColour));
      if (print_ids) plot.ops.push_back(DrawOp::PrintText(i, label));
      plot.ops.push_back(DrawOp::Width(i, 1));
    }
  }
  return plot;
}

}  // namespace quorv::viewer
