#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/progress.h"
#include "laser/crown_model.h"
#include "overlay/draw_op.h"
#include "overlay/tile_record.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/records.h"

// The segmentation of laser echoes into single trees: the next tree top among the echoes not yet
// taken, the echoes inside its crown, the fit of its crown model and the judgement of the fit;
// then the absorption of the fitted tree's remaining echoes and its drawing.
namespace quorv::laser {

// One echo collected for crown modelling.
struct CrownPointRecord {
  std::uint8_t EchoSlot = 0;  // the echo's slot of its pulse plus 1 (1 .. 4)
  double X = 0.0;
  double Y = 0.0;
  float Z = 0.0f;
};

// The horizontal distance of a point from the axis (X, Y), in single precision.
float CrownPointRadius(const CrownPointRecord& point, double X, double Y);

// The start values of a, b and c by species code 0 .. 4 (0 no species, 1 .. 4 the species boxes).
struct CrownStartTable {
  std::array<double, 5> StartA{};
  std::array<double, 5> StartB{};
  std::array<double, 5> StartC{};
};

// The lowest height above the elevation model of a later tree top in the allometry run.
inline constexpr double kMinTopHeight = 10.0;

// The echoes of a run with their tables, the trees found so far, the tree being fitted and the
// values the fit and the drawing hand on (everything a fit reads or writes, in one place). Point
// tables are indexed by point (0 .. m - 1), tree tables by tree.
struct CrownFitRun {
  std::vector<CrownPointRecord> CrownPoints;
  std::vector<float> DemZ;         // elevation model under each point
  std::vector<float> NormHeights;  // Z - DemZ
  // The points in ascending order of NormHeights; its last entry is the highest point.
  std::vector<std::int32_t> Order;
  // True once a point is a tree top or belongs to a tree, also to a rejected one.
  std::vector<bool> Taken;
  // The trees kept so far (their number is ModelCount) and the species of each.
  std::vector<CrownModelRecord> CrownModels;
  std::vector<std::uint8_t> Species;
  // The observations of the tree attempted last.
  CrownObservations Observations;
  CrownStartTable Start;
  // The species of every tree of the run (read once, at its start).
  std::uint8_t RunSpecies = 0;
  double MinTopHeight = kMinTopHeight;
  // Root mean square of the last fit, and the deepest observation of the run's fits.
  double Rmse = 0.0;
  double MaxDepth = 0.0;

  std::size_t ModelCount() const { return CrownModels.size(); }
};

// Fills NormHeights from the points' Z and DemZ, Order by an index heap sort of them, and Taken
// with false.
void OrderCrownPoints(CrownFitRun& run);

// The views the crown drawings go to: the image set and the tiles' records.
struct CrownViews {
  const photogrammetry::ImageSet& images;
  std::span<const overlay::TileRecord> tiles;
};
// The tile position of a ground point in view i, one pixel up and left of its projection, in
// single precision; no value when it cannot be projected or is not finite.
std::optional<photogrammetry::XyRecord> CrownViewPosition(const CrownViews& views, int i,
                                                          const photogrammetry::XyzRecord& point);
// The views that can be drawn into (0 .. count - 1).
int CrownViewCount(const CrownViews& views);

// The height factor f of a species: a crown reaches down to f L above the ground, 0.5 for
// species 2 and 0.7 for the others.
double CrownHeightFactor(std::uint8_t species);

// How FitCrownModel ended.
struct CrownFitOutcome {
  bool top_found = false;    // false: no untaken point above MinTopHeight, nothing changed
  bool kept = false;         // the new tree is CrownModels.back()
  std::string status;        // the status text; empty when no top was found
  int status_font_size = 0;  // 8 for an accepted tree, else 0 (unchanged)
  overlay::DrawOps ops;      // the tree's points in view 1 (when there are at least two views)
};

// Finds, fits and judges the next tree of the run:
// - the top: the highest untaken point above MinTopHeight, never the highest point of all;
// - its crown: from the top down, the untaken points above f L (f of the run's species) that lie
//   less than (1 - f) L below the top and strictly inside the envelope of the species' start
//   values; each is taken (it stays taken whatever becomes of the tree) and drawn in view 1;
// - fewer than 25 points reject the tree ("Fitting FAIL, too few points: n");
// - the axis moves to the mean of the points in X, and apart in Y, when that lies within 0.6 m;
// - at most 21 solves; a failed solve rejects the tree ("Fitting FAIL, solver");
// - a root mean square above 1.2 m, or a crown ratio r(L/2) / L outside 0.05 .. 0.15 (in single
//   precision) rejects it; otherwise it is kept ("Done Fitting, iterations: ...").
// The progress lets events through once, after the top is chosen.
CrownFitOutcome FitCrownModel(CrownFitRun& run, CrownSolver& solver, const CrownViews& views,
                              const common::Progress& progress = {});

// The top mark and circle colours of a species (table of the drawing); species 0 grey.
photogrammetry::RgbColour CrownTopColour(std::uint8_t species);
photogrammetry::RgbColour CrownCircleColour(std::uint8_t species);

// The 17 dashes of a horizontal circle of radius r about (X, Y) at height z: for the angles
// phi = -3.14 + j 3.14 / 8 (j = 0 .. 16), the chord from phi to phi + 0.314.
struct CrownChord {
  photogrammetry::XyzRecord from;
  photogrammetry::XyzRecord to;
};
std::array<CrownChord, 17> CrownCircleChords(double X, double Y, double r, double z);

// Finishes tree `tree` (an index of CrownModels) after its fit:
// - absorbs the untaken points above f L that lie strictly inside 1.2 times its envelope
//   (a point above the top at depth 0.01), adding each to its PointCount (the progress lets
//   events through after each);
// - marks its top in every view (draw width 5, the species colour, white when the run's Rmse
//   exceeds 0.5 m);
// - draws its envelope every 1.5 m from the top down to 0.4 L in the circle colour.
overlay::DrawOps DrawCrownModels(CrownFitRun& run, std::size_t tree, const CrownViews& views,
                                 const common::Progress& progress = {});

}  // namespace quorv::laser
