#include "heightmodels/height_queries.h"

#include <cstddef>

#include "common/number_format.h"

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

std::vector<double> HeightStaffHeights(double model_height, double solution_z) {
  std::vector<double> heights;
  double t = model_height + kStaffStep;
  while (t <= solution_z && heights.size() < static_cast<std::size_t>(kMaxStaffHeights)) {
    heights.push_back(t);
    t += kStaffStep;
  }
  return heights;
}

HeightQueryResult RasterDemHeightQuery(const RasterHeightModels& models,
                                       const photogrammetry::XyzRecord& solution) {
  HeightQueryResult result = Query(GetRasterDemZ(models, solution.X, solution.Y), solution);
  const std::vector<double> heights = HeightStaffHeights(result.model_point.Z, solution.Z);
  result.staff.reserve(heights.size());
  for (const double t : heights) {
    result.staff.push_back({solution.X, solution.Y, t});
  }
  // The running height goes on the same way: capped when its next value would still be drawn.
  result.staff_capped = heights.size() == static_cast<std::size_t>(kMaxStaffHeights) &&
                        heights.back() + kStaffStep <= solution.Z;
  return result;
}

HeightQueryResult RasterChmHeightQuery(const RasterHeightModels& models,
                                       const photogrammetry::XyzRecord& solution) {
  return Query(GetRasterChmZ(models, solution.X, solution.Y), solution);
}

}  // namespace quorv::heightmodels
