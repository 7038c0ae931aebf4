#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "heightmodels/raster_model.h"
#include "heightmodels/tin_model.h"
#include "overlay/draw_op.h"
#include "overlay/tile_record.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/records.h"

namespace quorv::heightmodels {

// Label prefix of the ground-height queries.
inline constexpr std::string_view kGroundPrefix = "Ground: ";
// Label prefix of the canopy query of the TIN CHM.
inline constexpr std::string_view kCanopyPrefix = "Canopy: ";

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

// One node of the canopy grid about the solution: a post from the ground up (or down) to the
// canopy.
struct CanopyPost {
  photogrammetry::XyzRecord ground;  // (xx, yy, raster DEM height)
  photogrammetry::XyzRecord canopy;  // (xx, yy, TIN CHM height)
};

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
  // H gets its square and the line to S (and the staff); false for the canopy grid query.
  bool mark_model = true;
  // S gets a square of this colour after H and the line, view by view.
  std::optional<overlay::RgbColour> solution_square_after;
  // The canopy grid about S: per node, in every view, a red square at the canopy and a grey
  // line from the ground to it.
  std::vector<CanopyPost> canopy_grid;
};

inline constexpr overlay::RgbColour kSolutionSquareColour{100, 255, 0};
inline constexpr overlay::RgbColour kModelSquareColour{255, 0, 0};
inline constexpr overlay::RgbColour kStaffColour{225, 225, 225};
inline constexpr overlay::RgbColour kTinSolutionSquareColour{10, 255, 0};
// The canopy grid: 21 x 21 nodes 5 m apart, centred on the solution.
inline constexpr int kCanopyGridNodes = 21;
inline constexpr double kCanopyGridStep = 5.0;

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

// The TIN DEM query: h = GetTinDemZ at the solution's X, Y with a hint of 0 (-99 where no
// triangle encloses it); 3 x 3 squares at H and, after the line from H, at S.
HeightQueryResult TinDemHeightQuery(const TinHeightModels& tin, const photogrammetry::XyzRecord& solution);

// The TIN DEM query through the triangle bins: h = GetTinDemZBinned with a hint of 0; a 3 x 3
// square at H and the line to S.
HeightQueryResult TinDemBinnedHeightQuery(const TinHeightModels& tin,
                                          const photogrammetry::XyzRecord& solution);

// The TIN CHM query: the label gives c = GetTinChmZ at the solution's X, Y (hint 0) with the
// prefix "Canopy: "; nothing is drawn at the solution itself. The canopy grid has the nodes
// xx = X - 50 + 5 i, yy = Y - 50 + 5 j (i outer, j inner, 0 .. 20) whose canopy height
// GetTinChmZ (hint 0 for each) is not negative and whose raster ground GetRasterDemZ is at
// least 1; a node outside every canopy triangle has the canopy height 0.
HeightQueryResult TinChmHeightQuery(const TinHeightModels& tin, const RasterHeightModels& raster,
                                    const photogrammetry::XyzRecord& solution);

// The drawing of a query in the views 0 .. ImageCount - 1 (see overlay::DrawableTileCount),
// with the draw width 1: when the query marks S, first a green square at S in every view; then
// view by view a red square at H, a grey line from H to S and the staff as a grey polyline from
// H through its vertices (all of these only when the query marks H), then the square at S when
// the query draws it last; then node by node of the canopy grid, in every view, a red square at
// the canopy and a grey line from the ground to it. What cannot be projected into a view is left out there,
// and so is every line that would reach it.
overlay::DrawOps HeightQueryOps(const HeightQueryResult& result, const photogrammetry::ImageSet& images,
                                std::span<const overlay::TileRecord> tiles);

}  // namespace quorv::heightmodels
