/*
 * Computes the statistics of matched trees and draws six result panels as lists of drawing
 * operations. ComputeResultsLayout fixes the panel side and scale, and PanelPlacement puts each
 * panel in a grid of three columns. Each drawing function fills its own PanelDrawing through a
 * Painter; all but the height-error panel place trees with a PlotMap and stop after the title when
 * the plot radius gives no scale. Trees and clusters that are not Included are left out
 * throughout, and a statistic that cannot be formed prints as n/a.
 */
#include "treematch/results.h"

#include <algorithm>
#include <cmath>

#include "common/conversions.h"
#include "common/number_format.h"
#include "photogrammetry/matrix.h"

namespace quorv::treematch {

namespace {

constexpr const char* kUndefined = "n/a";

// Together with IsUnmatched this splits the included trees in two; a tree that is not Included
// satisfies neither.
bool IsMatched(const MatchedTreeRecord& tree) { return tree.Matched && tree.Included; }
bool IsUnmatched(const MatchedTreeRecord& tree) { return !tree.Matched && tree.Included; }

// A whole-number tick label: a blank in front of values from 0 up.
std::string TickLabel(int k) { return (k >= 0 ? " " : "") + std::to_string(k); }

std::string Formatted(const std::optional<double>& value, std::string_view pattern) {
  return value ? common::FormatPattern(*value, pattern) : kUndefined;
}

// Records the steps of one panel.
class Painter {
 public:
  explicit Painter(PanelDrawing& drawing) : drawing_(drawing) {}

  // A line of no length has nothing to show.
  void Line(double x, double y, double x2, double y2, photogrammetry::RgbColour colour) {
    if (x == x2 && y == y2) return;
    drawing_.ops.push_back(overlay::DrawOp::LineBetween(0, x, y, x2, y2, colour));
  }
  // A dot of three pixels a side.
  void Dot(double x, double y, photogrammetry::RgbColour colour) {
    drawing_.ops.push_back(overlay::DrawOp::DotAt(0, x, y, 3, colour));
  }
  void Circle(double x, double y, double radius, photogrammetry::RgbColour colour, bool filled = false) {
    drawing_.ops.push_back(overlay::DrawOp::CircleAt(0, x, y, radius, colour, filled));
  }
  // Text in the panel's fore colour (black) with its top left at (x, y).
  void Text(double x, double y, int font_size, std::string text) {
    // Position and font size go ahead of the print operation, which carries only the text.
    drawing_.ops.push_back(overlay::DrawOp::MoveTo(0, x, y));
    drawing_.ops.push_back(overlay::DrawOp::Font(0, font_size));
    drawing_.ops.push_back(overlay::DrawOp::PrintText(0, std::move(text)));
  }
  // The square root of a statistic; undefined without a divisor.
  std::optional<double> RootOf(double sum, double divisor) {
    // Refuses a divisor that is not a number as well as zero and below, so a panel without pairs
    // shows n/a.
    if (!(divisor > 0.0)) return std::nullopt;
    const photogrammetry::SafeSqrtResult root = photogrammetry::SafeSqrt(sum / divisor);
    // Once set, the flag stays: a later root that succeeds must not hide an earlier refusal.
    drawing_.sqrt_refused = drawing_.sqrt_refused || root.refused;
    return root.value;
  }

 private:
  PanelDrawing& drawing_;
};

// The map of panels 1 to 5: c = S/2 - 1 in x and y, v = S / (2 r + 2) pixels per metre.
class PlotMap {
 public:
  // The span of 2 r + 2 leaves a metre free outside the circle on each side. With S 600 and radius
  // 9, the centre is at 299 and the scale is 30 pixels per metre.
  PlotMap(const ResultsLayout& layout, const PlotCircle& plot)
      : plot_(plot), c_(layout.S / 2.0 - 1.0), v_(layout.S / (2.0 * plot.radius + 2.0)) {}
  // A radius of -1 or below (or one that is no number) leaves no scale.
  bool Valid() const { return std::isfinite(v_) && v_ > 0.0; }
  double Px(double X) const { return c_ + (X - plot_.X) * v_; }
  // Subtracted the other way round from Px, because Y grows northwards while panel rows grow
  // downwards.
  double Py(double Y) const { return c_ + (plot_.Y - Y) * v_; }
  double Length(double metres) const { return metres * v_; }

 private:
  PlotCircle plot_;
  double c_;
  double v_;
};

double Cube(double v) { return v * v * v; }

}  // namespace

// Counts with the same test the panels use for their sums, so it is the right divisor for both
// RMSE values.
int MatchedPairCount(std::span<const MatchedTreeRecord> trees) {
  return static_cast<int>(std::count_if(trees.begin(), trees.end(), IsMatched));
}

ResultsLayout ComputeResultsLayout(int inner_width, int inner_height) {
  // An inner width of 1940 leaves (1940 - 140) / 3 = 600 for each of the three columns.
  int S = static_cast<int>(common::RoundHalfEven((inner_width - 140) / 3.0));
  // For 601, 1803 leaves remainder 3 and gives 604. The guard matters because the remainder of a
  // negative number would be negative.
  if (S > 0) S += (3 * S) % 4;  // up to the next multiple of 4
  while (S > kResultsMinimumSide && 2 * S + 120 > inner_height) S -= 4;
  // Needed after the loop as well, since a step of 4 can land below the minimum and a narrow
  // window can start there.
  S = std::max(S, kResultsMinimumSide);
  ResultsLayout layout;
  layout.S = S;
  layout.M = S / 2 - 1;
  // Pixels per unit in the height-error panel, 30 units across the side less 30 pixels: 19 for S
  // 600.
  layout.u = (S - 30) / 30.0;
  return layout;
}

PanelPlace PanelPlacement(const ResultsLayout& layout, int panel) {
  // Panels run row by row from 0: panel 4 is column 1, row 1, which for S 600 puts it at 606, 716.
  const int column = panel % 3;
  const int row = panel / 3;
  return PanelPlace{3 + column * (layout.S + 3), 96 + row * (layout.S + 20), layout.S + 4};
}

// Works in passes, as the regression needs the means first and the residuals need the finished
// line. The volumes and the share are set before the early returns, so they remain valid when
// there are too few pairs for a regression.
HeightErrorStatistics ComputeHeightErrorStatistics(std::span<const MatchedTreeRecord> trees) {
  HeightErrorStatistics s;
  double sum_h = 0.0, sum_e = 0.0;
  for (const MatchedTreeRecord& tree : trees) {
    // Diameter is divided by 1000 before squaring: diameter 200 and height 20 give 0.4 x 0.04 x 20
    // = 0.32.
    const double volume = 0.4 * (tree.Diameter / 1000.0) * (tree.Diameter / 1000.0) * tree.Height;
    if (IsMatched(tree)) {
      sum_h += tree.Height;
      sum_e += tree.Z - tree.RefZ;
      s.Vm += volume;
      ++s.pairs;
    } else if (IsUnmatched(tree)) {
      s.Vu += volume;
    }
  }
  // Without any volume the share stays empty instead of becoming 0 / 0.
  if (s.Vu + s.Vm != 0.0) s.share = s.Vm / (s.Vu + s.Vm);
  const double n = s.pairs;
  // The residual spread divides by n - 2, so two pairs would leave nothing to divide by.
  if (s.pairs < 3) return s;
  const double mean_h = sum_h / n;
  const double mean_e = sum_e / n;
  double sxx = 0.0, sxy = 0.0;
  for (const MatchedTreeRecord& tree : trees) {
    if (!IsMatched(tree)) continue;
    sxx += (tree.Height - mean_h) * (tree.Height - mean_h);
    // The error need not have its mean taken off: the height deviations sum to zero, so the mean
    // would cancel.
    sxy += (tree.Z - tree.RefZ) * (tree.Height - mean_h);
  }
  // Trees of one height give no spread and therefore no slope.
  if (!(sxx > 0.0)) return s;
  HeightErrorRegression r;
  r.b = sxy / sxx;
  // Heights 10, 20, 30 with errors 0, 1, 2 give sxx 200 and sxy 20, so b is 0.1 and a is (3 - 0.1
  // x 60) / 3 = -1.
  r.a = (sum_e - r.b * sum_h) / n;
  double sse = 0.0, ssr = 0.0;
  for (const MatchedTreeRecord& tree : trees) {
    if (!IsMatched(tree)) continue;
    const double fitted = r.a + r.b * tree.Height;
    const double e = tree.Z - tree.RefZ;
    sse += (e - fitted) * (e - fitted);
    ssr += (fitted - mean_e) * (fitted - mean_e);
  }
  // With no variation in the errors at all, r2 stays empty although the line itself exists.
  if (ssr + sse > 0.0) r.r2 = ssr / (ssr + sse);
  const photogrammetry::SafeSqrtResult spread = photogrammetry::SafeSqrt(sse / (n - 2.0));
  const photogrammetry::SafeSqrtResult root_sxx = photogrammetry::SafeSqrt(sxx);
  s.sqrt_refused = spread.refused || root_sxx.refused;
  // The standard error of the slope: residual spread over the root of sxx.
  r.se = spread.value / root_sxx.value;
  s.regression = r;
  return s;
}

std::string HeightErrorLine(const HeightErrorStatistics& statistics) {
  const std::optional<HeightErrorRegression>& r = statistics.regression;
  std::string line = "Matched Volume: " + Formatted(statistics.share, "#.0 %") + " ";
  line += "Zer = " + Formatted(r ? std::optional(r->a) : std::nullopt, "#.00");
  line += "+" + Formatted(r ? std::optional(r->b) : std::nullopt, "#.000") + " * h";
  line += "  se(b): " + Formatted(r ? std::optional(r->se) : std::nullopt, "#.000");
  // r2 is optional within the regression, so it can read n/a while the other figures are printed.
  line += " r2: " + Formatted(r ? r->r2 : std::nullopt, "#.0000");
  return line;
}

PanelDrawing DrawHeightErrorPanel(const ResultsLayout& layout, std::span<const MatchedTreeRecord> trees) {
  PanelDrawing drawing;
  Painter p(drawing);
  // Held as doubles, so the scale arithmetic below is not cut to whole pixels.
  const double S = layout.S, M = layout.M, u = layout.u;
  p.Line(20, M, S - 10, M, kPanelBlack);
  p.Line(20, M - 3 * u, 20, M + 3 * u, kPanelBlack);
  p.Text(10, 2, 12, "Z-errors of matched trees");
  for (int k = -3; k <= 3; ++k) {
    p.Line(17, M - k * u, 23, M - k * u, kPanelBlack);
    p.Text(24, M - k * u - 5, 8, TickLabel(k));
  }
  for (int k = 0; k <= 25; k += 5) {
    p.Line(20 + k * u, M - 3, 20 + k * u, M + 3, kPanelBlack);
    p.Text(10 + k * u, M + 3, 8, TickLabel(k));
  }
  for (const MatchedTreeRecord& tree : trees) {
    // Height runs to the right from column 20. With S 600, M is 299 and u is 19, so a height of 20
    // is at column 400 and an error of 1 at row 280.
    const double x = common::RoundHalfEven(20 + u * tree.Height);
    if (IsMatched(tree)) {
      p.Dot(x, common::RoundHalfEven(M - u * (tree.Z - tree.RefZ)), kPanelRed);
    } else if (IsUnmatched(tree)) {
      // An unmatched tree has no error to show, so it sits on the zero line at its height.
      p.Dot(x, M, kPanelBlue);
    }
  }
  const HeightErrorStatistics statistics = ComputeHeightErrorStatistics(trees);
  // Plain assignment is enough: this panel takes no root through the Painter.
  drawing.sqrt_refused = statistics.sqrt_refused;
  if (const auto& r = statistics.regression) {
    // The fitted line is shown for heights 10 to 25 only. The minus turns positive errors upwards.
    p.Line(20 + 10 * u, M - (r->a + 10 * r->b) * u, 20 + 25 * u, M - (r->a + 25 * r->b) * u, kPanelLineGreen);
  }
  p.Text(10, S - 20, 10, HeightErrorLine(statistics));
  return drawing;
}

PanelDrawing DrawXyErrorPanel(const ResultsLayout& layout, const PlotCircle& plot,
                              std::span<const MatchedTreeRecord> trees) {
  PanelDrawing drawing;
  Painter p(drawing);
  p.Text(10, 2, 12, "XY-error vectors of matched trees");
  const PlotMap map(layout, plot);
  if (!map.Valid()) return drawing;
  double sum = 0.0;
  for (const MatchedTreeRecord& tree : trees) {
    const double px = map.Px(tree.X), py = map.Py(tree.Y);
    if (IsMatched(tree)) {
      const double dx = tree.X - tree.RefX, dy = tree.Y - tree.RefY;
      sum += dx * dx + dy * dy;
      p.Dot(px, py, kPanelBlack);
      // Drawn at map scale from the tree along its offset from the reference: at 30 pixels per
      // metre, dx 0.5 goes 15 pixels right. The row is subtracted because north is up.
      p.Line(px, py, px + map.Length(dx), py - map.Length(dy), kPanelBlue);
    } else if (IsUnmatched(tree)) {
      p.Dot(px, py, kPanelRed);
    }
  }
  p.Text(10, layout.S - 20, 12, "XY-RMSE: " + Formatted(p.RootOf(sum, MatchedPairCount(trees)), "#.00 m"));
  return drawing;
}

PanelDrawing DrawZErrorPanel(const ResultsLayout& layout, const PlotCircle& plot,
                             std::span<const MatchedTreeRecord> trees) {
  PanelDrawing drawing;
  Painter p(drawing);
  p.Text(10, 2, 12, "Z-errors of matched trees in XY-plane");
  const PlotMap map(layout, plot);
  if (!map.Valid()) return drawing;
  double sum = 0.0;
  for (const MatchedTreeRecord& tree : trees) {
    if (!IsMatched(tree)) continue;
    const double px = map.Px(tree.X), py = map.Py(tree.Y);
    const double e = tree.Z - tree.RefZ;
    sum += e * e;
    // The radius is the size of the error in metres at map scale. Red means the tree's Z is above
    // the reference, blue below it or equal.
    p.Circle(px, py, map.Length(std::abs(e)), e > 0 ? kPanelRed : kPanelBlue);
    p.Text(px, py, 8, common::FormatPattern(e, "#.00"));
  }
  p.Text(10, layout.S - 20, 12, "Z-RMSE: " + Formatted(p.RootOf(sum, MatchedPairCount(trees)), "#.00 m"));
  return drawing;
}

PanelDrawing DrawHeightClassPanel(const ResultsLayout& layout, const PlotCircle& plot,
                                  const MatchResults& results,
                                  const heightmodels::RasterHeightModels& models) {
  PanelDrawing drawing;
  Painter p(drawing);
  p.Text(10, 2, 12, "Tree heights / cluster-heights in M/O/C -classes");
  const PlotMap map(layout, plot);
  if (!map.Valid()) return drawing;
  for (const MatchedTreeRecord& tree : results.MatchedTrees) {
    if (!tree.Included) continue;
    // The cube makes tall trees stand out: height 30 gives a radius of 4.5 m on the map, height 20
    // about 1.3 m.
    const double radius = map.Length(std::abs(Cube(tree.Height) / 6000.0));
    if (tree.Matched) {
      p.Circle(map.Px(tree.X), map.Py(tree.Y), radius, kPanelGreen);
    } else {
      // Filled, to tell an unmatched tree from the open circles of matched trees and clusters.
      p.Circle(map.Px(tree.X), map.Py(tree.Y), radius, kPanelBlue, true);
    }
  }
  for (const MatchedClusterRecord& cluster : results.MatchedClusters) {
    // A matched cluster is left out; only those without a match add a circle of their own.
    if (cluster.Matched || !cluster.Included) continue;
    // Cluster Z is an elevation, so the ground under it is taken off to compare with tree heights.
    // A cluster below the ground gives a negative cube, hence the absolute value.
    const double h = cluster.Z - heightmodels::GetRasterDemZ(models, cluster.X, cluster.Y);
    p.Circle(map.Px(cluster.X), map.Py(cluster.Y), map.Length(std::abs(Cube(h) / 6000.0)), kPanelRed);
  }
  return drawing;
}

PanelDrawing DrawDemErrorPanel(const ResultsLayout& layout, const PlotCircle& plot,
                               std::span<const MatchedTreeRecord> trees) {
  PanelDrawing drawing;
  Painter p(drawing);
  p.Text(10, 2, 12, "DEM-errors");
  const PlotMap map(layout, plot);
  if (!map.Valid()) return drawing;
  double sum = 0.0, sum_of_squares = 0.0;
  int included = 0;
  for (const MatchedTreeRecord& tree : trees) {
    if (!tree.Included) continue;
    const double px = map.Px(tree.X), py = map.Py(tree.Y);
    const double e = tree.ElevationA - tree.ElevationB;
    sum += e;
    sum_of_squares += e * e;
    ++included;
    p.Circle(px, py, map.Length(std::abs(e)), e > 0 ? kPanelRed : kPanelBlue);
    p.Text(px + 2, py + 2, 7, common::FormatPattern(e, "#.00"));
  }
  // Divides by one less than the number of trees, so a single tree has a mean but no RMSE. Errors
  // 0.3 and -0.1 give sqrt(0.10 / 1) = 0.32 and a mean of 0.1.
  const std::optional<double> rmse = p.RootOf(sum_of_squares, included - 1);
  const std::optional<double> mean = included > 0 ? std::optional(sum / included) : std::nullopt;
  p.Text(10, layout.S - 20, 10, " RMSE: " + Formatted(rmse, "#.00") + " Mean: " + Formatted(mean, "#.00"));
  return drawing;
}

PanelDrawing DrawTacheometerPanel(const ResultsLayout& layout, const PlotCircle& plot,
                                  std::span<const MatchedTreeRecord> trees) {
  PanelDrawing drawing;
  Painter p(drawing);
  p.Text(10, 2, 12, "Elevation by tacheometer");
  const PlotMap map(layout, plot);
  if (!map.Valid()) return drawing;
  for (const MatchedTreeRecord& tree : trees) {
    if (!tree.Included) continue;
    const double px = map.Px(tree.X), py = map.Py(tree.Y);
    const double d = tree.ElevationB - 150.0;
    // The fourth power ignores the sign of d and grows fast: 10 away from 150 gives 2 m, 20 away
    // gives 32 m.
    const double r = d * d * d * d / 5000.0;
    // A circle beyond the panel's side shows nothing more; the side bounds the radius.
    const double radius = std::min(map.Length(r), static_cast<double>(layout.S));
    p.Circle(px, py, radius, r == 0.0 ? kPanelBlue : kPanelRed);
    p.Text(px, py, 8, common::FormatPattern(tree.ElevationA, "#.0"));
  }
  return drawing;
}

std::array<PanelDrawing, 6> DrawResultPanels(const ResultsLayout& layout, const PlotCircle& plot,
                                             const MatchResults& results,
                                             const heightmodels::RasterHeightModels& models) {
  const std::span<const MatchedTreeRecord> trees = results.MatchedTrees;
  // The order here is the panel number that PanelPlacement takes, so the two must stay in step.
  return {DrawHeightErrorPanel(layout, trees),    DrawXyErrorPanel(layout, plot, trees),
          DrawZErrorPanel(layout, plot, trees),   DrawHeightClassPanel(layout, plot, results, models),
          DrawDemErrorPanel(layout, plot, trees), DrawTacheometerPanel(layout, plot, trees)};
}

}  // namespace quorv::treematch
