/*
 * Answers height queries at a solution point against raster and TIN models, and turns an answer
 * into drawing steps. Each query looks up one model height, lets Query fill in the label and the
 * two points, and then sets the marks, staff or canopy grid that its kind needs. HeightQueryOps
 * works from that result alone, without going back to the models, and projects its ground points
 * into each drawable view.
 */
#include "heightmodels/height_queries.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/number_format.h"
#include "heightmodels/tin_lookup.h"
#include "overlay/tile_mapping.h"

namespace quorv::heightmodels {

namespace {

constexpr double kStaffStep = 0.1;

// Common start of the five queries. The model point shares the solution's X and Y and differs only
// in height, so the two form a vertical line on the ground.
HeightQueryResult Query(double model_height, const photogrammetry::XyzRecord& solution) {
  HeightQueryResult result;
  result.label = HeightQueryLabel(kGroundPrefix, model_height, solution.Z);
  result.solution = solution;
  result.model_point = {solution.X, solution.Y, model_height};
  return result;
}

}  // namespace

std::string HeightQueryLabel(std::string_view prefix, double model_height, double solution_z) {
  std::string label(prefix);
  label += common::FormatPattern(model_height, "#.00 m");
  label += " Difference: ";
  // Positive when the solution lies above the model: a model height of 100 and a solution at 103.5
  // give a difference of 3.5.
  label += common::FormatPattern(solution_z - model_height, "#.00 m");
  return label;
}

HeightStaff HeightStaffHeights(double model_height, double solution_z) {
  HeightStaff staff;
  // The staff starts one step above the model, since the model point itself is drawn separately.
  // From 10 to 10.35 it holds about 10.1, 10.2 and 10.3; a solution less than a step above the
  // model, or below it, gives an empty staff.
  double t = model_height + kStaffStep;
  while (t <= solution_z) {
    // Tested only when another height is still due, so a staff that needs exactly kMaxStaffHeights
    // steps is not reported as capped.
    if (staff.heights.size() == static_cast<std::size_t>(kMaxStaffHeights)) {
      staff.capped = true;
      break;
    }
    staff.heights.push_back(t);
    t += kStaffStep;
  }
  return staff;
}

std::string StaffCappedNote() {
  return " (height staff cut at " + common::FormatGeneral(kMaxStaffHeights) + " steps)";
}

HeightQueryResult RasterDemHeightQuery(const RasterHeightModels& models,
                                       const photogrammetry::XyzRecord& solution) {
  HeightQueryResult result = Query(GetRasterDemZ(models, solution.X, solution.Y), solution);
  result.square_half = 2;
  result.mark_solution = true;
  const HeightStaff staff = HeightStaffHeights(result.model_point.Z, solution.Z);
  result.staff.reserve(staff.heights.size());
  // The staff heights become ground points straight above the solution's X and Y, ready to be
  // projected like the others.
  for (const double t : staff.heights) result.staff.push_back({solution.X, solution.Y, t});
  result.staff_capped = staff.capped;
  return result;
}

HeightQueryResult RasterChmHeightQuery(const RasterHeightModels& models,
                                       const photogrammetry::XyzRecord& solution) {
  return Query(GetRasterChmZ(models, solution.X, solution.Y), solution);
}

HeightQueryResult TinDemHeightQuery(const TinHeightModels& tin, const photogrammetry::XyzRecord& solution) {
  std::int32_t hint = 0;
  HeightQueryResult result = Query(GetTinDemZ(tin, solution.X, solution.Y, hint), solution);
  result.solution_square_after = kTinSolutionSquareColour;
  return result;
}

HeightQueryResult TinDemBinnedHeightQuery(const TinHeightModels& tin,
                                          const photogrammetry::XyzRecord& solution) {
  return Query(GetTinDemZBinned(tin, solution.X, solution.Y, 0), solution);
}

HeightQueryResult TinChmHeightQuery(const TinHeightModels& tin, const RasterHeightModels& raster,
                                    const photogrammetry::XyzRecord& solution) {
  std::int32_t hint = 0;
  HeightQueryResult result = Query(GetTinChmZ(tin, solution.X, solution.Y, hint), solution);
  // Replaces the label Query made with the ground prefix. The heights in it stay the same.
  result.label = HeightQueryLabel(kCanopyPrefix, result.model_point.Z, solution.Z);
  result.mark_model = false;
  // Half the grid's extent: n nodes span n - 1 steps, so subtracting it centres the grid on the
  // solution.
  const double half = kCanopyGridStep * (kCanopyGridNodes - 1) / 2.0;
  for (int i = 0; i < kCanopyGridNodes; ++i) {
    const double xx = solution.X - half + kCanopyGridStep * i;
    for (int j = 0; j < kCanopyGridNodes; ++j) {
      const double yy = solution.Y - half + kCanopyGridStep * j;
      // Resetting the hint makes each node's lookup start the same way, whatever the previous call
      // left in it.
      hint = 0;
      const double c = GetTinChmZ(tin, xx, yy, hint);
      const double g = GetRasterDemZ(raster, xx, yy);
      // A post needs a canopy height of at least 0 and a ground height of at least 1. Other nodes
      // are left out, so the grid can hold fewer posts than it has nodes.
      if (c < 0.0 || g < 1.0) continue;
      result.canopy_grid.push_back({{xx, yy, g}, {xx, yy, c}});
    }
  }
  return result;
}

overlay::DrawOps HeightQueryOps(const HeightQueryResult& result, const photogrammetry::ImageSet& images,
                                std::span<const overlay::TileRecord> tiles) {
  using overlay::DrawOp;
  using photogrammetry::XyRecord;
  overlay::DrawOps ops;
  const int count = overlay::DrawableTileCount(images, tiles);
  const auto in_tile = [&](int i, const photogrammetry::XyzRecord& point) {
    return overlay::TilePositionOfGround(images, tiles, i, point);
  };
  const auto line = [&](int i, const std::optional<XyRecord>& from, const std::optional<XyRecord>& to) {
    // A line needs both ends; when either has no position in the tile, nothing is drawn for it.
    if (from && to) ops.push_back(DrawOp::LineBetween(i, from->X, from->Y, to->X, to->Y, kStaffColour));
  };
  std::vector<std::optional<XyRecord>> solution;
  // Projected once per view, because both the solution squares and the lines from the model point
  // use these positions.
  for (int i = 0; i < count; ++i) solution.push_back(in_tile(i, result.solution));
  for (int i = 0; i < count && result.mark_solution; ++i) {
    ops.push_back(DrawOp::Width(i, 1));
    const std::optional<XyRecord>& at = solution[static_cast<std::size_t>(i)];
    if (at) overlay::AppendSquare(ops, i, *at, result.square_half, kSolutionSquareColour);
  }
  // With mark_model off, the whole block is skipped: the staff lines and the later solution square
  // go with the model square.
  for (int i = 0; i < count && result.mark_model; ++i) {
    ops.push_back(DrawOp::Width(i, 1));
    const std::optional<XyRecord> model = in_tile(i, result.model_point);
    if (model) overlay::AppendSquare(ops, i, *model, result.square_half, kModelSquareColour);
    line(i, model, solution[static_cast<std::size_t>(i)]);
    std::optional<XyRecord> previous = model;
    for (const photogrammetry::XyzRecord& vertex : result.staff) {
      const std::optional<XyRecord> next = in_tile(i, vertex);
      line(i, previous, next);
      // Taken over even when it has no value, so a vertex without a position leaves a gap on both
      // sides instead of being bridged by a longer line.
      previous = next;
    }
    const std::optional<XyRecord>& at = solution[static_cast<std::size_t>(i)];
    // Comes after the lines of this view, so the square is drawn over them.
    if (result.solution_square_after && at) {
      overlay::AppendSquare(ops, i, *at, result.square_half, *result.solution_square_after);
    }
  }
  // Each post becomes a square at its canopy point and a line up from the ground. The square still
  // appears when only the ground point has no position.
  for (const CanopyPost& post : result.canopy_grid) {
    for (int i = 0; i < count; ++i) {
      ops.push_back(DrawOp::Width(i, 1));
      const std::optional<XyRecord> canopy = in_tile(i, post.canopy);
      if (canopy) overlay::AppendSquare(ops, i, *canopy, result.square_half, kModelSquareColour);
      line(i, in_tile(i, post.ground), canopy);
    }
  }
  return ops;
}

}  // namespace quorv::heightmodels
