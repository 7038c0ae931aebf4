/*
 * Splits a set of laser echoes into trees, reporting progress and passing drawing steps on as they
 * arise. The echoes are first ordered by height above ground; the highest becomes the first tree
 * here, and FitCrownModel then looks for further trees among those left. The steps share the
 * CrownFitRun: OrderCrownPoints must come first because it fills Order and NormHeights and resets
 * Taken. Taken marks then carry over from tree to tree, so an echo claimed once is not offered to
 * a later tree. Kept trees collect in CrownModels, with their species at the same index in
 * Species.
 */
#include "laser/crown_allometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/number_format.h"

namespace quorv::laser {
namespace {

using photogrammetry::RgbColour;
using photogrammetry::XyRecord;

// The fewest observations (the top among them) the first tree is fitted with.
constexpr std::int32_t kFewestFirstTreeObservations = 3;
// The solve count beyond which the first tree's fit stops (at most 16 solves).
constexpr int kLastFirstTreeUpdate = 15;
// In metres, compared strictly and separately in X and in Y.
constexpr double kRecentreDistance = 0.6;

void Draw(const std::function<void(const overlay::DrawOps&)>& draw, const overlay::DrawOps& ops) {
  // The hook may be empty, and calling an empty std::function would throw.
  if (draw && !ops.empty()) draw(ops);
}

// The first tree's envelope: a circle every metre from the top down to 0.4 L, white at the top
// and turning blue with depth; events let through after each dash.
void DrawFirstEnvelope(const CrownModelRecord& tree, const CrownViews& views,
                       const common::Progress& progress,
                       const std::function<void(const overlay::DrawOps&)>& draw) {
  const double L = tree.L;
  const double bottom = 0.4 * L;
  const int count = CrownViewCount(views);
  // With L = 30 the circles run from depth 0 to 12, which makes 13 of them.
  for (double d = 0.0; d <= bottom; d += 1.0) {
    const double z = tree.TopZ - d;
    const double r = CrownRadiusOfSine(CrownSine(d, L), L, tree.A, tree.B, tree.C);
    // Red and green lose 10 per metre: 255 at the top, 135 at 12 m depth. The clamp keeps the
    // value in byte range from 25.5 m down, where the conversion would otherwise be undefined.
    const auto fade = static_cast<std::uint8_t>(std::clamp(255.0 - 10.0 * d, 0.0, 255.0));
    const RgbColour colour{fade, fade, 255};
    for (const CrownChord& chord : CrownCircleChords(tree.X, tree.Y, r, z)) {
      // A fresh list per chord goes out at once to the views, so the envelope appears dash by
      // dash.
      overlay::DrawOps ops;
      for (int i = 0; i < count; ++i) {
        ops.push_back(overlay::DrawOp::Width(i, 1));
        ops.push_back(overlay::DrawOp::Fore(i, {255, 255, 255}));
        const std::optional<XyRecord> from = CrownViewPosition(views, i, chord.from);
        const std::optional<XyRecord> to = CrownViewPosition(views, i, chord.to);
        if (from && to)
          ops.push_back(overlay::DrawOp::LineBetween(i, from->X, from->Y, to->X, to->Y, colour));
      }
      Draw(draw, ops);
      progress.LetEventsThrough();
    }
  }
}

// The first tree: the highest echo as its top, its crown, its fit; true when it is kept.
bool FitFirstTree(CrownFitRun& run, CrownSolver& solver, std::string& status) {
  // Order rises in height, so its last entry is the highest echo. It must not be empty;
  // RunAllometryFit returns before this call when it is.
  const auto top = static_cast<std::size_t>(run.Order.back());
  const CrownPointRecord& top_point = run.CrownPoints[top];
  CrownModelRecord tree;
  tree.X = top_point.X;
  tree.Y = top_point.Y;
  tree.TopZ = top_point.Z;
  tree.L = top_point.Z - run.DemZ[top];
  tree.PointCount = 1;
  run.Taken[top] = true;
  const std::uint8_t species = run.RunSpecies;
  tree.A = run.Start.StartA[species];
  tree.B = run.Start.StartB[species];
  tree.C = run.Start.StartC[species];

  // The top itself is observation 1, on the axis at depth 0.
  CrownObservations& obs = run.Observations;
  obs.Clear();
  obs.Add(0.0f, 0.0f, {});
  double sum_x = 0.0;
  double sum_y = 0.0;
  const double L = tree.L;
  const auto half = static_cast<float>(tree.L * 0.5);
  for (std::size_t i = run.Order.size(); i-- > 0;) {
    const auto p = static_cast<std::size_t>(run.Order[i]);
    // The top is already marked as taken, so it cannot enter a second time here.
    if (run.Taken[p] || !(run.NormHeights[p] > half)) continue;
    const CrownPointRecord& point = run.CrownPoints[p];
    const float radius = CrownPointRadius(point, tree.X, tree.Y);
    const auto depth = static_cast<float>(tree.L - run.NormHeights[p]);
    const auto model = static_cast<float>(CrownRadiusOfSine(CrownSine(depth, L), L, tree.A, tree.B, tree.C));
    // Strict and negated, so an echo on the envelope, or a model radius that is not a number, is
    // left out.
    if (!(model > radius)) continue;
    obs.Add(radius, depth, {point.X, point.Y, point.Z});
    run.Taken[p] = true;
    sum_x += point.X;
    sum_y += point.Y;
  }
  tree.PointCount = static_cast<std::int32_t>(obs.Rows());
  // The sums leave out the top, so its row is taken off before dividing: 5 rows give a mean over 4
  // echoes. With the top alone the mean is skipped, which avoids a division by zero.
  const std::int32_t assigned = tree.PointCount - 1;
  if (assigned > 0) {
    const double mean_x = sum_x / assigned;
    const double mean_y = sum_y / assigned;
    // A mean 0.4 m away in X and 0.8 m away in Y moves X and leaves Y on the top.
    if (std::abs(tree.X - mean_x) < kRecentreDistance) tree.X = mean_x;
    if (std::abs(tree.Y - mean_y) < kRecentreDistance) tree.Y = mean_y;
  }
  // On this failure, as on a solver failure, the echoes stay taken, so the later repeats cannot
  // use them.
  if (tree.PointCount < kFewestFirstTreeObservations) {
    status = "Fitting FAIL, too few points: " + std::to_string(tree.PointCount);
    return false;
  }
  const CrownIteration fit = IterateCrownFit(tree, obs, run.Rmse, run.MaxDepth, solver, kLastFirstTreeUpdate);
  if (fit.solve_failed) {
    status = "Fitting FAIL, solver";
    return false;
  }
  status = "Done Fitting, iterations: " + std::to_string(fit.iterations) + " RMSE " +
           common::FormatPattern(run.Rmse, "0.00 m");
  // Both lists grow together because DrawCrownModels reads them with one index.
  run.CrownModels.push_back(tree);
  run.Species.push_back(species);
  return true;
}

}  // namespace

// The position in each list is the species code, so the five values serve codes 0 to 4.
CrownStartTable AllometryStartTable() {
  CrownStartTable table;
  table.StartA = {0.1, 0.1, 0.1, 0.13, 0.12};
  table.StartB = {0.75, 0.75, 0.75, 0.25, 0.25};
  table.StartC = {0.5, 0.5, 0.5, 0.5, 0.5};
  return table;
}

AllometryReport RunAllometryFit(CrownFitRun& run, CrownSolver& solver, const CrownViews& views,
                                const common::Progress& progress,
                                const std::function<void(const overlay::DrawOps&)>& draw) {
  AllometryReport report;
  overlay::DrawOps clear;
  for (int i = 0; i < CrownViewCount(views); ++i) clear.push_back(overlay::DrawOp::ClearTile(i));
  Draw(draw, clear);
  progress.Status("Reading lidar data for the area...");
  progress.LetEventsThrough();
  progress.Status("Sorting normalized heights...");
  progress.LetEventsThrough();
  OrderCrownPoints(run);
  run.CrownModels.clear();
  run.Species.clear();
  progress.Status("Fitting crowns...");
  progress.LetEventsThrough();
  // An empty run ends with no status texts and no trees.
  if (run.Order.empty()) return report;

  std::string status;
  const bool kept = FitFirstTree(run, solver, status);
  report.statuses.push_back(status);
  progress.Status(status);
  if (kept) {
    DrawFirstEnvelope(run.CrownModels.back(), views, progress, draw);
    // Must follow the fit directly, as it picks the colour of the top from the run's latest Rmse.
    Draw(draw, DrawCrownModels(run, run.ModelCount() - 1, views, progress));
  }
  for (int repeat = 0; repeat < kAllometryRepeats; ++repeat) {
    CrownFitOutcome outcome = FitCrownModel(run, solver, views, progress);
    Draw(draw, outcome.ops);
    // Taken marks are never removed in this loop, so once no top is found the remaining repeats
    // find none either and add no status.
    if (!outcome.top_found) continue;
    report.statuses.push_back(outcome.status);
    // A zero size leaves the earlier one in place, so 8 survives later failed trees.
    report.status_font_size =
        outcome.status_font_size != 0 ? outcome.status_font_size : report.status_font_size;
    progress.Status(outcome.status);
    if (outcome.kept) Draw(draw, DrawCrownModels(run, run.ModelCount() - 1, views, progress));
  }
  // Copied after the loop, so the point counts include the echoes DrawCrownModels added.
  report.trees = run.CrownModels;
  return report;
}

}  // namespace quorv::laser
