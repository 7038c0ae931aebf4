#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/progress.h"
#include "common/refusal.h"
#include "heightmodels/dem_test_plot.h"
#include "heightmodels/raster_model.h"
#include "laser/crown_fit.h"
#include "laser/crown_model.h"
#include "overlay/draw_op.h"
#include "photogrammetry/lk_tree.h"
#include "photogrammetry/point_data.h"
#include "photogrammetry/records.h"

// The local crown match: the tree whose top the operator has measured in the images (the 3D
// solution), its crown fitted to the laser echoes around it, its stem diameter predicted from
// crown diameter and height, and the results recorded.
namespace quorv::laser {

// One line per applied iteration of a fit: k, points, L, a, b, c and the root mean square.
inline constexpr std::string_view kCrownParametersFile = "c:\\data\\parameters.txt";
// One line per tree.
inline constexpr std::string_view kTestMeasuresFile = "c:\\data\\testmeasures.txt";

inline constexpr std::string_view kSpeciesUnresolved = "Species unresolved";
inline constexpr std::string_view kTopNotAboveGround = "Tree top is not above the ground model";
inline constexpr std::string_view kTooFewLidarPoints = "Too few LiDAR points!";
inline constexpr std::string_view kSolverFailed = "Fitting FAIL, solver";

// What the match starts from: the top and the ground under it, the tree height H, the lowest
// height of a crown echo (0.6 H), the radius within which echoes are gathered (0.95 of half the
// crown diameter predicted from H and the species) and the start values of a, b and c.
struct LocalCrownPlan {
  photogrammetry::XyzRecord top;
  double G = 0.0;
  double H = 0.0;
  double HeightFloor = 0.0;
  double CrownRadiusEstimate = 0.0;
  std::uint8_t species = 0;
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
};

// The plan of a match at the solution for the species (read once): refused without a raster
// elevation model (heightmodels::kReadRasterDemFirst), for a species outside 1 .. 4 (kSpeciesUnresolved), and
// when the top is not above the elevation model or the model has no height under it (outside
// it, or a no-data cell) (kTopNotAboveGround).
common::OrRefusal<LocalCrownPlan> PlanLocalCrown(const photogrammetry::XyzRecord& solution,
                                                 const heightmodels::RasterHeightModels& height_models,
                                                 std::uint8_t species);

// The fitted tree and what is recorded of it.
struct LocalCrown {
  LocalCrownPlan plan;
  CrownModelRecord tree;  // the solution's X, Y, TopZ and L = H, the fitted a, b, c
  double Rmse = 0.0;
  double LidarMax = 0.0;  // the highest accepted crown echo above ground
  float Dcrm = 0.0f;      // the modelled crown diameter 2 r(0.4 L)
  int iterations = 0;
  bool converged = false;
  std::vector<std::string> parameter_lines;  // one per applied iteration
  std::string status;
  // The program paths of the tiles read that could not be read whole (their whole records were
  // used).
  std::vector<std::string> damaged_tiles;
};

// The fit over the echoes gathered for the plan (CrownPoints and DemZ of `run`): ordered by
// height above ground, the highest one taken out; the crown is the solution as observation 1
// (radius 0, depth 0) and every other echo above HeightFloor and below L + 1 (bounds in single
// precision, strict) strictly inside the start envelope (an echo above the top at depth 0). Fewer
// than 3 observations: kTooFewLidarPoints. At most 16 solves; a failed solve: kSolverFailed.
// The envelope is drawn on the camera-facing half of every view every metre from 0.1 m down to
// 0.4 L, steps going to `draw` angle by angle. Status texts go to the progress.
common::OrRefusal<LocalCrown> FitLocalCrown(const LocalCrownPlan& plan, CrownFitRun& run, CrownSolver& solver,
                                            const CrownViews& views, const common::Progress& progress,
                                            const std::function<void(const overlay::DrawOps&)>& draw);

// The stem diameter of a tree of crown diameter D and height H (metres, entered as decimetres):
// ((p1 sqrt(10 D) - p2 + p3 sqrt(10 H))^2 + p4) / 10 with the species' coefficients; no value for
// a species outside 1 .. 4. A negative root argument is refused (sqrt_refused) and taken as
// photogrammetry::kRefusedSqrtValue.
struct StemDiameter {
  double value = 0.0;
  bool sqrt_refused = false;
};
std::optional<StemDiameter> StemDiameterOf(std::uint8_t species, double D, double H);

// Records the match: the observation record's fields (X, Y, Z, DtmZ, TreeHeight, Species, the
// parameters, CrownValue1 the root mean square, CrownValue2 Dcrm, CrownValue3 LidarMax, the
// observation number one up), the parameter lines appended to kCrownParametersFile, the line of
// kTestMeasuresFile and CrownModelDone. Returns the messages to show: refused square roots and
// files that could not be written.
std::vector<std::string> RecordLocalCrown(const LocalCrown& crown,
                                          photogrammetry::PointDataRecord& point_data,
                                          photogrammetry::TreeFlags& flags);

// The kTestMeasuresFile line of a match for the record as it stands before the match (its
// PhotoCrownValue and SpareValue are read): eight empty zones, then X, Y, TopZ, L, LidarMax, the
// laser and the photo stem diameters (the photo one empty while there is no photo crown
// diameter), the photo crown diameter, Dcrm, SpareValue, the root mean square in single
// precision and the species, each from the next print zone. `refused` counts refused roots.
std::string TestMeasuresLine(const LocalCrown& crown, const photogrammetry::PointDataRecord& point_data,
                             int& refused);

}  // namespace quorv::laser
