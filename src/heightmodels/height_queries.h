#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "heightmodels/raster_model.h"
#include "overlay/draw_op.h"
#include "overlay/tile_record.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/records.h"

namespace quorv::heightmodels {

// Label prefix of the ground-height queries.
inline constexpr std::string_view kGroundPrefix = "Ground: ";

// The height staff never has more than this many heights, however far the solution lies
// above the model.
inline constexpr int kMaxStaffHeights = 10001;

// The status text of a height query: the prefix, the model height h in the pattern "#.00 m",
// " Difference: " and Z - h in the same pattern ("Ground: 100.00 m Difference: 5.12 m").
std::string HeightQueryLabel(std::string_view prefix, double model_height, double solution_z);

// The heights of the staff from the model height up to the solution: t starts at
// model_height + 0.1 and grows by 0.1 per step, the step added to the running value, while
// t <= solution_z; at most kMaxStaffHeights of them (`capped` when a further height would
// still have been drawn). Empty when solution_z < model_height + 0.1.
struct HeightStaff {
  std::vector<double> heights;
  bool capped = false;
};
HeightStaff HeightStaffHeights(double model_height, double solution_z);

// What a height query at the 3D solution shows. Ground points only: the caller projects them
// into each view and checks the positions it draws.
struct HeightQueryResult {
  std::string label;                      // the new caption of the status label
  photogrammetry::XyzRecord solution;     // S = (X, Y, Z)
  photogrammetry::XyzRecord model_point;  // H = (X, Y, h), h the model height under S
  // Vertices of the staff after H, bottom up: a grey polyline from H through them traces the
  // vertical towards S. Empty for queries without a staff.
  std::vector<photogrammetry::XyzRecord> staff;
  // The staff stops at kMaxStaffHeights heights short of the solution.
  bool staff_capped = false;
  // The squares drawn at H (and at S) have 2 square_half + 1 pixels each way.
  int square_half = 1;
  // S gets a square of its own, drawn in every view before anything else.
  bool mark_solution = false;
};

inline constexpr overlay::RgbColour kSolutionSquareColour{100, 255, 0};
inline constexpr overlay::RgbColour kModelSquareColour{255, 0, 0};
inline constexpr overlay::RgbColour kStaffColour{225, 225, 225};

// Status text that follows the label when the height staff was cut short:
// " (height staff cut at 10001 steps)".
std::string StaffCappedNote();

// The raster DEM query: h = GetRasterDemZ at the solution's X, Y (its sentinels -99 and 0
// shown and drawn like any height), with the height staff; 5 x 5 squares at S and H.
HeightQueryResult RasterDemHeightQuery(const RasterHeightModels& models,
                                       const photogrammetry::XyzRecord& solution);

// The raster CHM query: h = GetRasterChmZ at the solution's X, Y (0 when no CHM is loaded),
// without a staff; a 3 x 3 square at H only.
HeightQueryResult RasterChmHeightQuery(const RasterHeightModels& models,
                                       const photogrammetry::XyzRecord& solution);

// The drawing of a query in the views 0 .. ImageCount - 1 (see overlay::DrawableTileCount),
// with the draw width 1: when the query marks S, first a green square at S in every view; then
// view by view a red square at H, a grey line from H to S and the staff as a grey polyline from
// H through its vertices. What cannot be projected into a view is left out there, and so is
// every line that would reach it.
overlay::DrawOps HeightQueryOps(const HeightQueryResult& result, const photogrammetry::ImageSet& images,
                                std::span<const overlay::TileRecord> tiles);

}  // namespace quorv::heightmodels
