/*
 * Checks how the results window is divided into six panels and what each panel draws for a set of
 * matched trees. Small lists of tree records go through the drawing functions, which return lists
 * of drawing operations, so positions, colours and texts can be compared without a window. Helpers
 * pull one kind of operation or the printed texts out of such a list in drawing order, and the
 * summary text is recognised by its height in the panel. The panel tests share the 969 x 672
 * layout, whose panel side S is 276. The map tests also share a plot circle and a scale worked out
 * apart from the drawing code.
 */
#include "treematch/results.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quorv::treematch {
namespace {

// The error goes into Z above a fixed RefZ of 200, so Z - RefZ gives it back. With the default
// diameter a tree's volume is 0.016 h, which turns volume shares into plain ratios of heights.
MatchedTreeRecord Tree(double height, double error, bool matched = true, bool included = true,
                       double diameter = 200.0) {
  MatchedTreeRecord tree;
  tree.Diameter = diameter;
  tree.Height = height;
  tree.Z = 200.0 + error;
  tree.RefZ = 200.0;
  tree.Matched = matched;
  tree.Included = included;
  return tree;
}

// Position and reference start out equal and the height error is 0, so a test gets an error only
// by changing a field afterwards.
MatchedTreeRecord At(double X, double Y, bool matched = true, bool included = true) {
  MatchedTreeRecord tree = Tree(20.0, 0.0, matched, included);
  tree.X = tree.RefX = X;
  tree.Y = tree.RefY = Y;
  return tree;
}

using overlay::DrawOp;

// The order of drawing is kept, because the tests find a tree's mark by its index.
std::vector<DrawOp> OfKind(const PanelDrawing& drawing, DrawOp::Kind kind) {
  std::vector<DrawOp> ops;
  std::copy_if(drawing.ops.begin(), drawing.ops.end(), std::back_inserter(ops),
               [&](const DrawOp& op) { return op.kind == kind; });
  return ops;
}

// A text of a panel with the position and font size it is printed at.
struct PanelText {
  double x = 0.0, y = 0.0;
  int size = 0;
  std::string text;
};
std::vector<PanelText> Texts(const PanelDrawing& drawing) {
  std::vector<PanelText> texts;
  // Position and font size hold until another operation changes them, so this record lives across
  // the loop. Two prints without a new position between them are listed at the same place.
  PanelText at;
  for (const DrawOp& op : drawing.ops) {
    if (op.kind == DrawOp::Kind::Position) {
      at.x = op.x;
      at.y = op.y;
    } else if (op.kind == DrawOp::Kind::FontSize) {
      at.size = op.size;
    } else if (op.kind == DrawOp::Kind::Print) {
      at.text = op.text;
      texts.push_back(at);
    }
  }
  return texts;
}

// The text of the statistics line (the last text, written at y = S - 20).
std::string StatisticsLine(const PanelDrawing& drawing, const ResultsLayout& layout) {
  const std::vector<PanelText> texts = Texts(drawing);
  // The height tells a summary from a title or a label: a panel whose last text stands elsewhere
  // gives (none).
  if (texts.empty() || texts.back().y != layout.S - 20) return "(none)";
  return texts.back().text;
}

TEST(ResultsLayoutTest, SideFromWidthAndHeight) {
  struct Case {
    int width, height;
    int S, M;
    double u;
  };
  // The width allows S = (width - 140) / 3, rounded and then raised to a multiple of 4: 969 gives
  // 276.33 and so 276. The height can lower it: (649 - 120) / 2 = 264.5 leaves 264. M is S / 2 - 1
  // and u is (S - 30) / 30, which is 246 / 30 = 8.2 for S = 276.
  const Case cases[] = {
      {969, 672, 276, 137, 8.2},         // the opening size: the lower row just fits
      {969, 649, 264, 131, 234.0 / 30},  // the designed height: 2 S + 120 must fit
      {970, 900, 280, 139, 250.0 / 30},  // 276.67 rounds to 277, raised to 280
      {968, 900, 276, 137, 8.2},         // 276 exactly
      {kResultsMinimumWidth, kResultsMinimumHeight, 40, 19, 10.0 / 30},
      {100, 100, 40, 19, 10.0 / 30},  // never below the least side
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const ResultsLayout layout = ComputeResultsLayout(c.width, c.height);
    EXPECT_EQ(layout.S, c.S);
    EXPECT_EQ(layout.S % 4, 0);
    EXPECT_EQ(layout.M, c.M);
    EXPECT_DOUBLE_EQ(layout.u, c.u);
  }
  const ResultsLayout layout = ComputeResultsLayout(969, 672);
  // Panels are S + 4 = 280 wide but start S + 3 = 279 apart, so neighbours share one pixel column.
  // The two rows start S + 20 = 296 apart.
  const int lefts[] = {3, 282, 561, 3, 282, 561};
  const int tops[] = {96, 96, 96, 392, 392, 392};
  for (int k = 0; k < 6; ++k) {
    const PanelPlace place = PanelPlacement(layout, k);
    EXPECT_EQ(place.left, lefts[k]);
    EXPECT_EQ(place.top, tops[k]);
    EXPECT_EQ(place.size, 280);
  }
  // 96 + (S + 20) + (S + 4) is the 2 S + 120 of the height limit, and S = 276 uses up the 672
  // pixels exactly.
  EXPECT_EQ(PanelPlacement(layout, 5).top + PanelPlacement(layout, 5).size, 672);
}

// Four matched trees whose errors are 0.1 h - 1 m: a = -1, b = 0.1, se = 0, r2 = 1. A tree
// without a match only adds volume; an excluded one counts nowhere.
TEST(HeightErrorTest, TheRegressionOfTheWorkedExample) {
  const std::vector<MatchedTreeRecord> trees = {
      Tree(10, 0.0), Tree(15, 0.5),        Tree(20, 1.0),
      Tree(25, 1.5), Tree(18, 0.0, false), Tree(30, 9.0, true, false, 5000.0),  // excluded
  };
  EXPECT_EQ(MatchedPairCount(trees), 4);
  const HeightErrorStatistics s = ComputeHeightErrorStatistics(trees);
  ASSERT_TRUE(s.regression);
  EXPECT_NEAR(s.regression->a, -1.0, 1e-12);
  EXPECT_NEAR(s.regression->b, 0.1, 1e-12);
  // A standard error is a square root, so a rounding remainder near 1e-15 grows to about 3e-8.
  // That is why the tolerance is wider here.
  EXPECT_NEAR(s.regression->se, 0.0, 1e-7);
  EXPECT_NEAR(*s.regression->r2, 1.0, 1e-12);
  // Volumes 0.4 (0.2)^2 h: matched 70 m of height, unmatched 18 m.
  EXPECT_NEAR(s.Vm, 0.016 * 70, 1e-12);
  EXPECT_NEAR(s.Vu, 0.016 * 18, 1e-12);
  // 70 of 88 m of height are 79.5 %. The slope and its error are printed without a zero before the
  // point, the intercept with one.
  EXPECT_EQ(HeightErrorLine(s), "Matched Volume: 79.5 % Zer = -1.00+.100 * h  se(b): .000 r2: 1.0000");

  const ResultsLayout layout = ComputeResultsLayout(969, 672);
  const PanelDrawing panel = DrawHeightErrorPanel(layout, trees);
  const double M = layout.M, u = layout.u;
  std::vector<DrawOp> green;
  for (const DrawOp& line : OfKind(panel, DrawOp::Kind::Line)) {
    if (line.colour == kPanelLineGreen) green.push_back(line);
  }
  ASSERT_EQ(green.size(), 1u);
  // A height h stands at x = 20 + h u and an error e at y = M - e u, so positive errors go up. The
  // line spans the matched heights 10 to 25 only, from (102, 137) to (225, 124.7); the excluded
  // tree of 30 m does not lengthen it.
  EXPECT_DOUBLE_EQ(green[0].x, 20 + 10 * u);
  EXPECT_NEAR(green[0].y, M, 1e-9);
  EXPECT_DOUBLE_EQ(green[0].x2, 20 + 25 * u);
  EXPECT_NEAR(green[0].y2, M - 1.5 * u, 1e-9);
  // Red dots for the matched trees at their error, blue on the axis for the unmatched one.
  const std::vector<DrawOp> dots = OfKind(panel, DrawOp::Kind::Dot);
  // Four matched trees and one unmatched, in list order. Dots are rounded to whole pixels, while
  // the line above keeps its fractions.
  ASSERT_EQ(dots.size(), 5u);
  EXPECT_EQ(dots[3].x, std::round(20 + 25 * u));  // 225
  EXPECT_EQ(dots[3].y, std::round(M - 1.5 * u));  // 124.7 -> 125
  EXPECT_EQ(dots[3].colour, kPanelRed);
  EXPECT_EQ(dots[4].x, std::round(20 + 18 * u));
  EXPECT_EQ(dots[4].y, M);
  EXPECT_EQ(dots[4].colour, kPanelBlue);
  EXPECT_EQ(StatisticsLine(panel, layout), HeightErrorLine(s));
}

TEST(HeightErrorTest, UndefinedStatisticsShowNotApplicableAndNoLine) {
  struct Case {
    const char* what;
    std::vector<MatchedTreeRecord> trees;
    const char* line;
  };
  // The volume share and the regression fail separately. Two pairs still give 30 / 45 = 66.7 % but
  // are too few for a line, and three pairs of equal height leave the slope undefined. Without
  // trees even the share would be 0 / 0.
  const Case cases[] = {
      {"no trees", {}, "Matched Volume: n/a Zer = n/a+n/a * h  se(b): n/a r2: n/a"},
      {"two pairs",
       {Tree(10, 1), Tree(20, 2), Tree(15, 0, false)},
       "Matched Volume: 66.7 % Zer = n/a+n/a * h  se(b): n/a r2: n/a"},
      {"equal heights",
       {Tree(10, 1), Tree(10, 2), Tree(10, 0)},
       "Matched Volume: 100.0 % Zer = n/a+n/a * h  se(b): n/a r2: n/a"},
  };
  const ResultsLayout layout = ComputeResultsLayout(969, 672);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PanelDrawing panel = DrawHeightErrorPanel(layout, c.trees);
    EXPECT_EQ(StatisticsLine(panel, layout), c.line);
    for (const DrawOp& line : OfKind(panel, DrawOp::Kind::Line)) EXPECT_NE(line.colour, kPanelLineGreen);
  }
  // Errors that do not vary: a line, but no r2.
  const HeightErrorStatistics flat =
      ComputeHeightErrorStatistics(std::vector{Tree(10, 1), Tree(15, 1), Tree(20, 1)});
  // Three pairs with different heights are enough for a line. Its slope is 0 here, and r2 would
  // divide by the zero variation of the errors.
  ASSERT_TRUE(flat.regression);
  EXPECT_FALSE(flat.regression->r2);
}

// The plot centre falls on pixel c_ = 137 both ways, and v_ = 5.75 is the number of pixels per
// metre: 276 pixels show 48 m, the circle of 23 m radius with a margin of 1 m on each side.
class MapPanelTest : public ::testing::Test {
 protected:
  ResultsLayout layout_ = ComputeResultsLayout(969, 672);  // S = 276
  PlotCircle plot_{5000.0, 7000.0, 23.0};
  double c_ = 276 / 2.0 - 1;
  double v_ = 276 / 48.0;
};

TEST_F(MapPanelTest, TreesStandAtTheirMapPositions) {
  const std::vector<MatchedTreeRecord> trees = {At(5000, 7000), At(5023, 7000), At(5000, 6990, false)};
  const PanelDrawing panel = DrawXyErrorPanel(layout_, plot_, trees);
  const std::vector<DrawOp> dots = OfKind(panel, DrawOp::Kind::Dot);
  ASSERT_EQ(dots.size(), 3u);
  EXPECT_DOUBLE_EQ(dots[0].x, c_);
  EXPECT_DOUBLE_EQ(dots[0].y, c_);
  // 23 m east is 24 m less the margin of 1 m: 138 - 5.75 = 132.25 pixels right of the centre.
  EXPECT_DOUBLE_EQ(dots[1].x, c_ + 276 / 2.0 - 276 / 48.0);
  EXPECT_EQ(dots[1].colour, kPanelBlack);
  EXPECT_DOUBLE_EQ(dots[2].y, c_ + 10 * v_);  // south is down
  EXPECT_EQ(dots[2].colour, kPanelRed);
}

TEST_F(MapPanelTest, XyErrorVectorsAndTheirRmse) {
  MatchedTreeRecord moved = At(5000, 7000);
  moved.RefX = 4997;
  moved.RefY = 6996;  // dx 3, dy 4
  const std::vector<MatchedTreeRecord> trees = {moved, At(5010, 7010), At(5001, 7001, true, false)};
  const PanelDrawing panel = DrawXyErrorPanel(layout_, plot_, trees);
  const std::vector<DrawOp> lines = OfKind(panel, DrawOp::Kind::Line);
  ASSERT_EQ(lines.size(), 1u);  // the tree matched where it stands has no vector to show
  // The vector ends at the tree's position plus its error, (5003, 7004), and not at the reference
  // (4997, 6996). North is up, so dy is subtracted from y.
  EXPECT_DOUBLE_EQ(lines[0].x2, c_ + 3 * v_);
  EXPECT_DOUBLE_EQ(lines[0].y2, c_ - 4 * v_);
  EXPECT_EQ(lines[0].colour, kPanelBlue);
  // sqrt(25 / 2): the excluded tree does not count.
  EXPECT_EQ(StatisticsLine(panel, layout_), "XY-RMSE: 3.54 m");
  // An unmatched tree has no error to average, so the list counts as empty and the RMSE is not
  // applicable.
  EXPECT_EQ(StatisticsLine(DrawXyErrorPanel(layout_, plot_, std::vector{At(5000, 7000, false)}), layout_),
            "XY-RMSE: n/a");
}

TEST_F(MapPanelTest, ZErrorCircles) {
  MatchedTreeRecord high = At(5000, 7000);
  high.Z = high.RefZ + 2.0;
  MatchedTreeRecord zero = At(5010, 7000);
  const PanelDrawing panel = DrawZErrorPanel(layout_, plot_, std::vector{high, zero, At(5000, 7005, false)});
  const std::vector<DrawOp> circles = OfKind(panel, DrawOp::Kind::Circle);
  // The unmatched tree gets no circle, but an error of 0 does, with radius 0 and the blue of
  // errors that are not positive. Both matched trees count in the RMSE: sqrt(4 / 2) = 1.41.
  ASSERT_EQ(circles.size(), 2u);
  EXPECT_DOUBLE_EQ(circles[0].radius, 2 * v_);
  EXPECT_EQ(circles[0].colour, kPanelRed);
  EXPECT_EQ(circles[1].radius, 0.0);
  EXPECT_EQ(circles[1].colour, kPanelBlue);
  EXPECT_EQ(StatisticsLine(panel, layout_), "Z-RMSE: 1.41 m");
}

TEST_F(MapPanelTest, HeightClasses) {
  MatchResults results;
  results.MatchedTrees = {At(5000, 7000), At(5010, 7000, false), At(5020, 7000, true, false)};
  // Without a DEM the ground counts as -99, so a Z of -79 gives a height of 20 m and the same
  // radius as the trees.
  MatchedClusterRecord lone{false, true, 5005.0, 7005.0, 20.0 - 99.0};  // 20 m above no DEM
  MatchedClusterRecord taken{true, true, 5000.0, 7000.0, 300.0};
  MatchedClusterRecord outside{false, false, 5100.0, 7000.0, 300.0};
  results.MatchedClusters = {lone, taken, outside};
  const heightmodels::RasterHeightModels no_models;
  const PanelDrawing panel = DrawHeightClassPanel(layout_, plot_, results, no_models);
  const std::vector<DrawOp> circles = OfKind(panel, DrawOp::Kind::Circle);
  // The matched tree, the unmatched tree and the lone cluster are drawn, in that order. The
  // excluded tree, the cluster already matched and the one not included leave no circle.
  ASSERT_EQ(circles.size(), 3u);
  const double radius = 8000.0 / 6000.0 * v_;  // a 20 m tree
  EXPECT_DOUBLE_EQ(circles[0].radius, radius);
  EXPECT_EQ(circles[0].colour, kPanelGreen);
  EXPECT_FALSE(circles[0].filled);
  EXPECT_EQ(circles[1].colour, kPanelBlue);
  EXPECT_TRUE(circles[1].filled);
  EXPECT_NEAR(circles[2].radius, radius, 1e-9);
  EXPECT_EQ(circles[2].colour, kPanelRed);
  EXPECT_EQ(StatisticsLine(panel, layout_), "(none)");
}

TEST_F(MapPanelTest, DemErrorsDivideByTheIncludedTrees) {
  auto elevations = [](MatchedTreeRecord tree, double a, double b) {
    tree.ElevationA = a;
    tree.ElevationB = b;
    return tree;
  };
  // The errors A - B are 1, -1 and 3 m, and 50 m for the excluded tree. Unlike in the other error
  // panels, an unmatched tree counts here too.
  const std::vector<MatchedTreeRecord> trees = {
      elevations(At(5000, 7000), 101, 100), elevations(At(5001, 7000, false), 99, 100),
      elevations(At(5002, 7000), 103, 100), elevations(At(5003, 7000, true, false), 150, 100)};
  const PanelDrawing panel = DrawDemErrorPanel(layout_, plot_, trees);
  const std::vector<DrawOp> circles = OfKind(panel, DrawOp::Kind::Circle);
  ASSERT_EQ(circles.size(), 3u);
  EXPECT_EQ(circles[1].colour, kPanelBlue);
  EXPECT_DOUBLE_EQ(circles[2].radius, 3 * v_);
  // sqrt(11 / 2) and 3 / 3.
  EXPECT_EQ(StatisticsLine(panel, layout_), " RMSE: 2.35 Mean: 1.00");
  // The RMSE divides by n - 1 and the mean by n, so a single tree has a mean but no RMSE.
  EXPECT_EQ(StatisticsLine(DrawDemErrorPanel(layout_, plot_, std::vector{trees[0]}), layout_),
            " RMSE: n/a Mean: 1.00");
  EXPECT_EQ(StatisticsLine(DrawDemErrorPanel(layout_, plot_, {}), layout_), " RMSE: n/a Mean: n/a");
}

TEST_F(MapPanelTest, TacheometerCircles) {
  struct Case {
    double elevation_b;
    double radius;
    photogrammetry::RgbColour colour;
  };
  // The radius in metres is the fourth power of ElevationB - 150 over 5000. It grows so fast that
  // 400 would give 781250 m, hence the limit at S = 276 pixels.
  const Case cases[] = {
      {160.0, 2.0 * 276 / 48.0, kPanelRed},  // 10^4 / 5000 = 2 m
      {150.0, 0.0, kPanelBlue},
      {400.0, 276.0, kPanelRed},  // clipped to the panel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elevation_b);
    MatchedTreeRecord tree = At(5000, 7000);
    tree.ElevationB = c.elevation_b;
    // ElevationA is only printed and does not affect the circle. 151.25 is exact in binary, so
    // 151.3 shows that a half is rounded up and not to the even 151.2.
    tree.ElevationA = 151.25;
    const PanelDrawing panel = DrawTacheometerPanel(layout_, plot_, std::vector{tree});
    const std::vector<DrawOp> circles = OfKind(panel, DrawOp::Kind::Circle);
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_DOUBLE_EQ(circles[0].radius, c.radius);
    EXPECT_EQ(circles[0].colour, c.colour);
    EXPECT_EQ(Texts(panel).back().text, "151.3");
  }
}

TEST_F(MapPanelTest, ARadiusWithoutScaleDrawsOnlyTheTitles) {
  // The map is 2 (radius + 1) metres wide, which is 0 for a radius of -1, so there is no number of
  // pixels per metre.
  const PlotCircle broken{5000.0, 7000.0, -1.0};
  MatchResults results;
  results.MatchedTrees = {At(5000, 7000)};
  const auto panels = DrawResultPanels(layout_, broken, results, heightmodels::RasterHeightModels{});
  // The loop leaves out the first panel. The height error panel takes no plot circle, so a bad
  // radius does not stop it from drawing.
  for (std::size_t k = 1; k < panels.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Texts(panels[k]).size(), 1u);
    for (const DrawOp::Kind kind : {DrawOp::Kind::Dot, DrawOp::Kind::Line, DrawOp::Kind::Circle})
      EXPECT_TRUE(OfKind(panels[k], kind).empty());
  }
}

}  // namespace
}  // namespace quorv::treematch
