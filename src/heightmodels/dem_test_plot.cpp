/*
 * Samples the raster DEM around a solution twice and turns the result into drawing steps for each
 * view. The coarse pass finds the height range, which the finer pass needs to choose a ramp entry
 * for each dot. Dots are first collected per view and colour, so that each colour goes out as one
 * step. The legend comes last and shows the same range.
 */
#include "heightmodels/dem_test_plot.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/conversions.h"
#include "common/number_format.h"
#include "overlay/tile_mapping.h"

namespace quorv::heightmodels {
namespace {

constexpr int kHalfSide = 2000;
constexpr int kRangeStep = 10;
constexpr int kDrawStep = 5;
constexpr double kRangeFloor = 10.0;
constexpr double kDrawnAbove = 0.5;
constexpr double kLegendAt = 10.0;
constexpr int kLegendFontSize = 15;
constexpr photogrammetry::RgbColour kLegendColour{255, 255, 255};

}  // namespace

DemTestRange DemTestHeightRange(const RasterHeightModels& raster, double X, double Y) {
  DemTestRange range;
  for (int dx = -kHalfSide; dx <= kHalfSide; dx += kRangeStep) {
    for (int dy = -kHalfSide; dy <= kHalfSide; dy += kRangeStep) {
      const double v = GetRasterDemZ(raster, X + dx, Y + dy);
      // Written as a negation so that a NaN height is skipped too; it would otherwise pass a plain
      // "less than" test.
      if (!(v >= kRangeFloor)) continue;
      if (v >= range.max) range.max = v;
      if (v <= range.min) range.min = v;
    }
  }
  return range;
}

int DemTestRampEntry(double v, const DemTestRange& range) {
  // Guards the division below: a range with one height, or with the starting values (2000 and 0),
  // has no positive width.
  if (!(range.max > range.min)) return 1;
  double q = (v - range.min) * 255.0 / (range.max - range.min);
  // The drawing pass takes heights above 0.5 on a finer grid, so a height can lie outside the
  // range and has to be clamped. In a range of 100 to 300, a height of 200 gives q = 127.5 and
  // entry 32, while a height of 5 gives a negative q, raised to 4, and entry 1.
  if (!(q >= 4.0)) q = 4.0;
  if (q > 254.0) q = 254.0;
  return static_cast<int>(common::RoundHalfEven(q / 4.0));
}

int DemTestDrawWidth(double zoom_x) {
  const std::optional<std::int32_t> width = common::ToInt32(zoom_x + 1.0);
  // A sum for which ToInt32 gives no value falls back to width 1.
  return width ? *width : 1;
}

std::string DemTestLegend(const DemTestRange& range) {
  return "DTM, " + common::FormatPattern(range.min, "#.0 m") + " to " +
         common::FormatPattern(range.max, "#.0 m");
}

overlay::DrawOps DemTestPlotOps(const RasterHeightModels& raster, bool solution_valid,
                                const photogrammetry::XyzRecord& solution,
                                const photogrammetry::ImageSet& images,
                                std::span<const overlay::TileRecord> tiles,
                                std::span<const photogrammetry::RgbColour, kDemTestRampEntries> ramp) {
  using overlay::DrawOp;
  overlay::DrawOps ops;
  const int count = overlay::DrawableTileCount(images, tiles);
  DemTestRange range;
  if (solution_valid) {
    range = DemTestHeightRange(raster, solution.X, solution.Y);
    // Per view, per ramp entry: the dots in drawing order.
    std::vector<std::array<std::vector<photogrammetry::XyRecord>, kDemTestRampEntries>> dots(
        static_cast<std::size_t>(count));
    for (int dx = -kHalfSide; dx <= kHalfSide; dx += kDrawStep) {
      for (int dy = -kHalfSide; dy <= kHalfSide; dy += kDrawStep) {
        const double x = solution.X + dx;
        const double y = solution.Y + dy;
        const double v = GetRasterDemZ(raster, x, y);
        if (!(v > kDrawnAbove)) continue;
        // Ramp entries count from 1, the arrays from 0. The clamping in DemTestRampEntry keeps
        // this index within 0 to 63.
        const auto entry = static_cast<std::size_t>(DemTestRampEntry(v, range) - 1);
        for (int i = 0; i < count; ++i) {
          const std::optional<photogrammetry::XyRecord> at =
              overlay::TilePositionOfGround(images, tiles, i, {x, y, v});
          if (at) dots[static_cast<std::size_t>(i)][entry].push_back({at->X - 1.0, at->Y - 1.0});
        }
      }
    }
    for (int i = 0; i < count; ++i) {
      auto& view = dots[static_cast<std::size_t>(i)];
      ops.push_back(DrawOp::Width(i, DemTestDrawWidth(tiles[static_cast<std::size_t>(i)].ZoomX)));
      for (std::size_t entry = 0; entry < view.size(); ++entry) {
        // Each list is visited once, so its points can be moved out instead of copied. Colours
        // without dots add no step.
        if (!view[entry].empty()) ops.push_back(DrawOp::PointsAt(i, std::move(view[entry]), ramp[entry]));
      }
      ops.push_back(DrawOp::Width(i, 1));
    }
  }
  // Without a solution the range still has its starting values, so the legend then runs from 2000
  // down to 0.
  const std::string legend = DemTestLegend(range);
  for (int i = 0; i < count; ++i) {
    ops.push_back(DrawOp::MoveTo(i, kLegendAt, kLegendAt));
    ops.push_back(DrawOp::Font(i, kLegendFontSize));
    ops.push_back(DrawOp::Bold(i, true));
    ops.push_back(DrawOp::Fore(i, kLegendColour));
    ops.push_back(DrawOp::PrintText(i, legend));
  }
  return ops;
}

}  // namespace quorv::heightmodels
