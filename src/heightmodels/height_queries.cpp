#include "heightmodels/height_queries.h"

#include <cstddef>
#include <optional>

#include "common/number_format.h"
#include "overlay/tile_mapping.h"

namespace quorv::heightmodels {

namespace {

constexpr double kStaffStep = 0.1;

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
  label += common::FormatPattern(solution_z - model_height, "#.00 m");
  return label;
}

HeightStaff HeightStaffHeights(double model_height, double solution_z) {
  HeightStaff staff;
  double t = model_height + kStaffStep;
  while (t <= solution_z) {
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
  for (const double t : staff.heights) result.staff.push_back({solution.X, solution.Y, t});
  result.staff_capped = staff.capped;
  return result;
}

HeightQueryResult RasterChmHeightQuery(const RasterHeightModels& models,
                                       const photogrammetry::XyzRecord& solution) {
  return Query(GetRasterChmZ(models, solution.X, solution.Y), solution);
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
    if (from && to) ops.push_back(DrawOp::LineBetween(i, from->X, from->Y, to->X, to->Y, kStaffColour));
  };
  std::vector<std::optional<XyRecord>> solution;
  for (int i = 0; i < count; ++i) solution.push_back(in_tile(i, result.solution));
  for (int i = 0; i < count && result.mark_solution; ++i) {
    ops.push_back(DrawOp::Width(i, 1));
    const std::optional<XyRecord>& at = solution[static_cast<std::size_t>(i)];
    if (at) overlay::AppendSquare(ops, i, *at, result.square_half, kSolutionSquareColour);
  }
  for (int i = 0; i < count; ++i) {
    ops.push_back(DrawOp::Width(i, 1));
    const std::optional<XyRecord> model = in_tile(i, result.model_point);
    if (model) overlay::AppendSquare(ops, i, *model, result.square_half, kModelSquareColour);
    line(i, model, solution[static_cast<std::size_t>(i)]);
    std::optional<XyRecord> previous = model;
    for (const photogrammetry::XyzRecord& vertex : result.staff) {
      const std::optional<XyRecord> next = in_tile(i, vertex);
      line(i, previous, next);
      previous = next;
    }
  }
  return ops;
}

}  // namespace quorv::heightmodels
