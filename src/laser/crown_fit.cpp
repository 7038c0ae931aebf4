/*
 * Finds, fits and draws single tree crowns over a shared CrownFitRun. OrderCrownPoints prepares
 * the run; FitCrownModel then takes the next free top, claims the points inside the envelope of
 * the start values, refines the shape through IterateCrownFit and keeps the tree if it passes the
 * tests. DrawCrownModels completes a kept tree with nearby leftover points and returns its drawing
 * steps. It reads the Rmse of the latest fit, so it has to run before another tree is fitted.
 * Points claimed for a rejected tree stay taken.
 */
#include "laser/crown_fit.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "common/number_format.h"
#include "heightmodels/heapsort.h"
#include "overlay/tile_mapping.h"

namespace quorv::laser {
namespace {

using photogrammetry::RgbColour;
using photogrammetry::XyRecord;
using photogrammetry::XyzRecord;

// The fewest points a tree of the run needs before it is fitted.
constexpr std::int32_t kFewestTreePoints = 25;
// The solve count beyond which the fit stops (at most 21 solves).
constexpr int kLastTreeUpdate = 20;
// A kept tree fits its points to this root mean square (metres) ...
constexpr double kLargestTreeRmse = 1.2;
// ... and its radius at half its height is this share of its height (single precision).
constexpr float kLeastCrownRatio = 0.05f;
constexpr float kLargestCrownRatio = 0.15f;
// The axis moves to the mean of the crown points when that is nearer than this (metres).
constexpr double kFitRecentreDistance = 0.6;

constexpr RgbColour kCrownPointColour{255, 156, 60};
constexpr RgbColour kWhite{255, 255, 255};

// k, " RMSE ", the root mean square as "0.00 m", " in ", the points and " points".
std::string FitTail(int k, double rmse, std::int32_t points) {
  return std::to_string(k) + " RMSE " + common::FormatPattern(rmse, "0.00 m") + " in " +
         std::to_string(points) + " points";
}

}  // namespace

// Computed in double and narrowed at the end, because callers compare it with a model radius
// narrowed in the same way.
float CrownPointRadius(const CrownPointRecord& point, double X, double Y) {
  const double dy = point.Y - Y;
  const double dx = point.X - X;
  return static_cast<float>(std::sqrt(dy * dy + dx * dx));
}

// Starts a new segmentation: heights above ground are computed, Order lists the points from lowest
// to highest, and earlier Taken marks are lost. DemZ must hold a ground height for each crown
// point.
void OrderCrownPoints(CrownFitRun& run) {
  const std::size_t m = run.CrownPoints.size();
  run.NormHeights.resize(m);
  for (std::size_t i = 0; i < m; ++i) run.NormHeights[i] = run.CrownPoints[i].Z - run.DemZ[i];
  // The heap sort counts from 1.
  std::vector<float> keys(m + 1);
  std::copy(run.NormHeights.begin(), run.NormHeights.end(), keys.begin() + 1);
  std::vector<std::int32_t> index(m + 1);
  heightmodels::Heapsort(static_cast<std::int32_t>(m), keys, index);
  run.Order.assign(index.begin() + 1, index.end());
  // Back to positions from 0: heights 12, 30 and 21 sort as 1, 3, 2 and are stored as 0, 2, 1.
  for (std::int32_t& p : run.Order) --p;
  run.Taken.assign(m, false);
}

std::optional<XyRecord> CrownViewPosition(const CrownViews& views, int i, const XyzRecord& point) {
  const std::optional<XyRecord> at = overlay::TilePositionOfGround(views.images, views.tiles, i, point);
  if (!at) return std::nullopt;
  const auto x = static_cast<float>(at->X - 1.0);
  const auto y = static_cast<float>(at->Y - 1.0);
  // Tested after narrowing, so a coordinate too large for single precision gives no position
  // instead of an infinite one.
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return XyRecord{x, y};
}

int CrownViewCount(const CrownViews& views) { return overlay::DrawableTileCount(views.images, views.tiles); }

// The share of a tree's height below which points are not counted to its crown. For a 20 m tree
// the limit is 10 m with species 2 and 14 m with the others.
double CrownHeightFactor(std::uint8_t species) { return species == 2 ? 0.5 : 0.7; }

// Tries one further tree. Without a free top the outcome has top_found false and the run is
// unchanged; otherwise at least the top becomes taken, whether or not the tree is kept, so
// repeated calls move on to new tops.
CrownFitOutcome FitCrownModel(CrownFitRun& run, CrownSolver& solver, const CrownViews& views,
                              const common::Progress& progress) {
  CrownFitOutcome outcome;
  const std::size_t points = run.Order.size();
  // Also keeps points - 1 below from wrapping round when the run is empty.
  if (points < 2) return outcome;
  // The next top: the highest untaken point above the least top height, below the highest point.
  const auto min_top = static_cast<float>(run.MinTopHeight);
  std::optional<std::size_t> top_position;
  // The condition lowers q before the body runs, so with 5 points the search starts at position 3
  // and the highest point, at 4, is never chosen.
  for (std::size_t q = points - 1; q-- > 0;) {
    const auto p = static_cast<std::size_t>(run.Order[q]);
    if (!(run.NormHeights[p] > min_top)) break;  // the points below are lower still
    if (!run.Taken[p]) {
      top_position = q;
      break;
    }
  }
  if (!top_position) return outcome;
  outcome.top_found = true;

  const auto top = static_cast<std::size_t>(run.Order[*top_position]);
  const CrownPointRecord& top_point = run.CrownPoints[top];
  CrownModelRecord tree;
  tree.X = top_point.X;
  tree.Y = top_point.Y;
  tree.TopZ = top_point.Z;
  tree.L = top_point.Z - run.DemZ[top];
  // Marked before the tests that can reject the tree, so a failed top is not picked again by the
  // next call.
  run.Taken[top] = true;
  progress.LetEventsThrough();

  const std::uint8_t species = run.RunSpecies;
  tree.A = run.Start.StartA[species];
  tree.B = run.Start.StartB[species];
  tree.C = run.Start.StartC[species];
  const double f = CrownHeightFactor(species);
  // Reset for each tree, because the loop below only ever raises it.
  run.MaxDepth = 0.0;
  const double L = tree.L;
  const double floor = f * L;
  // With L = 30 and a factor of 0.7 the floor is 21 m above ground and the deepest allowed depth
  // is 9 m.
  const double deepest = L - f * L;

  CrownObservations& obs = run.Observations;
  obs.Clear();
  double sum_x = 0.0;
  double sum_y = 0.0;
  std::vector<XyRecord> dots;
  const bool draw_points = CrownViewCount(views) >= 2;
  // The first position visited is the top itself, which is skipped as taken. Unlike the first tree
  // of the allometry run, this top is therefore not an observation.
  for (std::size_t q = *top_position + 1; q-- > 0;) {
    const auto p = static_cast<std::size_t>(run.Order[q]);
    const float h = run.NormHeights[p];
    if (!(h > floor) || run.Taken[p]) continue;
    const CrownPointRecord& point = run.CrownPoints[p];
    const float radius = CrownPointRadius(point, tree.X, tree.Y);
    const auto depth = static_cast<float>(tree.L - h);
    const auto model = static_cast<float>(CrownRadiusOfSine(CrownSine(depth, L), L, tree.A, tree.B, tree.C));
    // Compared with the envelope of the start values around the top, before the axis moves or the
    // shape is fitted.
    if (!(depth < deepest && model > radius)) continue;
    run.Taken[p] = true;
    const XyzRecord at{point.X, point.Y, point.Z};
    obs.Add(radius, depth, at);
    if (static_cast<float>(run.MaxDepth) < depth) run.MaxDepth = depth;
    sum_x += point.X;
    sum_y += point.Y;
    if (draw_points) {
      // The claimed points are shown in view 1 alone, hence the need for at least two views.
      if (const std::optional<XyRecord> dot = CrownViewPosition(views, 1, at)) dots.push_back(*dot);
    }
  }
  tree.PointCount = static_cast<std::int32_t>(obs.Rows());
  if (!dots.empty()) {
    outcome.ops.push_back(overlay::DrawOp::Width(1, 1));
    // Added before the tests, so the points of a rejected tree are returned for drawing too.
    outcome.ops.push_back(overlay::DrawOp::PointsAt(1, std::move(dots), kCrownPointColour));
  }
  if (tree.PointCount < kFewestTreePoints) {
    outcome.status = "Fitting FAIL, too few points: " + std::to_string(tree.PointCount);
    return outcome;
  }

  // The count is at least 25 here, so the division is defined. X and Y are judged apart, and one
  // may move without the other.
  const double mean_x = sum_x / tree.PointCount;
  const double mean_y = sum_y / tree.PointCount;
  if (std::abs(tree.X - mean_x) < kFitRecentreDistance) tree.X = mean_x;
  if (std::abs(tree.Y - mean_y) < kFitRecentreDistance) tree.Y = mean_y;

  const CrownIteration fit = IterateCrownFit(tree, obs, run.Rmse, run.MaxDepth, solver, kLastTreeUpdate);
  if (fit.solve_failed) {
    outcome.status = "Fitting FAIL, solver";
    return outcome;
  }
  const std::string tail = FitTail(fit.iterations, run.Rmse, tree.PointCount);
  // Rmse stays in the run after a rejection as well; the next fit replaces it.
  if (run.Rmse > kLargestTreeRmse) {
    outcome.status = "Fitting FAIL, iterations: " + tail;
    return outcome;
  }
  // The fitted radius halfway down the tree. For L = 20 it has to lie between about 1 m and 3 m.
  const auto half_radius =
      static_cast<float>(CrownRadiusOfSine(CrownSine(0.5 * L, L), L, tree.A, tree.B, tree.C));
  const auto ratio = static_cast<float>(half_radius / L);
  // Negated so that a ratio that is not a number is rejected too.
  if (!(ratio >= kLeastCrownRatio && ratio <= kLargestCrownRatio)) {
    outcome.status = "Fitting FAIL/CROWN RATIO: " + tail;
    return outcome;
  }
  // Species must gain its entry together with CrownModels, since DrawCrownModels uses one index
  // for both.
  run.CrownModels.push_back(tree);
  run.Species.push_back(species);
  outcome.kept = true;
  outcome.status = "Done Fitting, iterations: " + tail;
  outcome.status_font_size = 8;
  return outcome;
}

RgbColour CrownTopColour(std::uint8_t species) {
  switch (species) {
    case 1:
      return {255, 0, 0};
    case 2:
      return {0, 255, 0};
    case 3:
      return {0, 0, 255};
    case 4:
      return {255, 255, 0};
    default:
      return {128, 128, 128};
  }
}

RgbColour CrownCircleColour(std::uint8_t species) {
  return species == 3 ? RgbColour{0, 100, 255} : CrownTopColour(species);
}

// Chords start 0.3925 rad apart but span 0.314 rad, which leaves gaps and gives a dashed circle.
// The first starts at -3.14 and the last at 3.14, so the last falls almost on the first.
std::array<CrownChord, 17> CrownCircleChords(double X, double Y, double r, double z) {
  std::array<CrownChord, 17> chords;
  for (std::size_t j = 0; j < chords.size(); ++j) {
    const double phi = -3.14 + static_cast<double>(j) * (3.14 / 8.0);
    chords[j].from = {X + r * std::cos(phi), Y + r * std::sin(phi), z};
    chords[j].to = {X + r * std::cos(phi + 0.314), Y + r * std::sin(phi + 0.314), z};
  }
  return chords;
}

// Changes the run as well as drawing it: free points near the crown become taken and raise the
// tree's PointCount, but the shape is not fitted again. The index must be valid in both
// CrownModels and Species.
overlay::DrawOps DrawCrownModels(CrownFitRun& run, std::size_t tree_index, const CrownViews& views,
                                 const common::Progress& progress) {
  CrownModelRecord& tree = run.CrownModels[tree_index];
  const std::uint8_t species = run.Species[tree_index];
  const double L = tree.L;
  const double limit = CrownHeightFactor(species) * L;
  // Goes through the whole order, so points higher than this tree's top are considered too.
  for (std::size_t i = run.Order.size(); i-- > 0;) {
    const auto p = static_cast<std::size_t>(run.Order[i]);
    if (!(run.NormHeights[p] > limit) || run.Taken[p]) continue;
    const float radius = CrownPointRadius(run.CrownPoints[p], tree.X, tree.Y);
    float depth = tree.L - run.NormHeights[p];
    // A point higher than the top is treated as lying just under it.
    if (depth < 0.0f) depth = 0.01f;
    const double q = CrownSine(depth + 0.001, L);
    // Reaches a fifth beyond the fitted envelope: where the model radius is 2.0 m, a point 2.3 m
    // from the axis is still taken.
    const auto widened = static_cast<float>(1.2 * CrownRadiusOfSine(q, L, tree.A, tree.B, tree.C));
    if (widened > radius) {
      progress.LetEventsThrough();
      // The status text was built earlier, so a tree reported with 40 points may end with a larger
      // count.
      ++tree.PointCount;
      run.Taken[p] = true;
    }
  }

  overlay::DrawOps ops;
  const int count = CrownViewCount(views);
  // White marks a tree whose fit is looser than 0.5 m.
  const RgbColour top_colour = run.Rmse > 0.5 ? kWhite : CrownTopColour(species);
  for (int i = 0; i < count; ++i) {
    if (const std::optional<XyRecord> at = CrownViewPosition(views, i, {tree.X, tree.Y, tree.TopZ})) {
      ops.push_back(overlay::DrawOp::Width(i, 5));
      ops.push_back(overlay::DrawOp::PointAt(i, at->X, at->Y, top_colour));
    }
  }
  const RgbColour circle_colour = CrownCircleColour(species);
  const double bottom = 0.4 * L;
  // For L = 20 the limit is 8 m, giving six circles at depths 0 to 7.5 m.
  for (double d = 0.0; d <= bottom; d += 1.5) {
    const double z = tree.TopZ - d;
    const double r = CrownRadiusOfSine(CrownSine(d, L), L, tree.A, tree.B, tree.C);
    const std::array<CrownChord, 17> chords = CrownCircleChords(tree.X, tree.Y, r, z);
    for (int i = 0; i < count; ++i) {
      ops.push_back(overlay::DrawOp::Width(i, 1));
      ops.push_back(overlay::DrawOp::Fore(i, kWhite));
      for (const CrownChord& chord : chords) {
        const std::optional<XyRecord> from = CrownViewPosition(views, i, chord.from);
        const std::optional<XyRecord> to = CrownViewPosition(views, i, chord.to);
        // A chord with either end lacking a position in the view is left out whole, not clipped.
        if (from && to)
          ops.push_back(overlay::DrawOp::LineBetween(i, from->X, from->Y, to->X, to->Y, circle_colour));
      }
    }
  }
  progress.LetEventsThrough();
  return ops;
}

}  // namespace quorv::laser
