#include <gtest/gtest.h>
#include <QAction>
#include <QCoreApplication>
#include <QMenuBar>
#include <QPointer>

#include <cmath>
#include <memory>

#include "support/fake_ui.h"
#include "ui/shell/run_command.h"
#include "ui/treematch/form6.h"

namespace quorv::shell {
namespace {

using treematch::MatchedTreeRecord;
using ui::treematch::Form6;
using ui::treematch::ResultsSource;

MatchedTreeRecord Tree(double X, double Y, double height, double error, bool matched) {
  MatchedTreeRecord tree;
  tree.Diameter = 250.0;
  tree.Height = height;
  tree.X = tree.RefX = X;
  tree.Y = tree.RefY = Y;
  tree.RefZ = 180.0;
  tree.Z = 180.0 + error;
  tree.ElevationA = tree.ElevationB = 160.0;
  tree.Matched = matched;
  tree.Included = true;
  return tree;
}

class ResultsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The worked example's four matched trees (errors 0.1 h - 1 m) and one without a match, in
    // a plot of r = 23 around (5000, 7000).
    results_.MatchedTrees = {Tree(5000, 7000, 10, 0.0, true), Tree(5005, 7000, 15, 0.5, true),
                             Tree(4990, 7000, 20, 1.0, true), Tree(5000, 7010, 25, 1.5, true),
                             Tree(5000, 6990, 18, 0.0, false)};
    window_ = new Form6(
        runner_, ui_,
        [this] {
          return ResultsSource{&results_, {5000, 7000, 23}, &models_};
        },
        nullptr);
    window_->show();
    Settle();
  }
  void TearDown() override { delete window_.data(); }

  static void Settle() {
    for (int k = 0; k < 4; ++k) QCoreApplication::processEvents();
  }
  QAction* Item(const char* name) { return window_->findChild<QAction*>(name); }
  QColor Pixel(int panel, int x, int y) { return window_->Picture1[panel]->Picture().pixelColor(x, y); }
  // Whether a pixel within a pixel of the circle of radius r around (cx, cy) has the colour.
  bool ColourOnRing(int panel, double cx, double cy, double r, const QColor& colour) {
    const QImage& picture = window_->Picture1[panel]->Picture();
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const double d = std::hypot(x - cx, y - cy);
        if (d >= r - 1.0 && d <= r + 1.0 && picture.pixelColor(x, y) == colour) return true;
      }
    }
    return false;
  }

  test::FakeUi ui_;
  CommandRunner runner_{ui_};
  treematch::MatchResults results_;
  heightmodels::RasterHeightModels models_;
  QPointer<Form6> window_;
};

TEST_F(ResultsWindowTest, OpensEmptyAtTheSizeTheLowerRowNeeds) {
  EXPECT_EQ(window_->windowTitle(), "Matching results");
  EXPECT_EQ(window_->Inner()->size(), QSize(969, 672));
  EXPECT_EQ(window_->Picture1[4]->geometry(), QRect(196, 168, 71, 57));
  EXPECT_TRUE(window_->Picture1[0]->Picture().isNull());
  ASSERT_NE(Item("Show_Results"), nullptr);
  EXPECT_EQ(Item("Show_Results")->text(), "Show Results");
  ASSERT_NE(Item("Close"), nullptr);

  Item("Show_Results")->trigger();
  EXPECT_EQ(window_->Layout().S, 276);
  EXPECT_EQ(window_->Picture1[0]->geometry(), QRect(3, 96, 280, 280));
  EXPECT_EQ(window_->Picture1[5]->geometry(), QRect(561, 392, 280, 280));
  EXPECT_TRUE(ui_.messages.empty());
}

TEST_F(ResultsWindowTest, AShorterWindowShrinksThePanels) {
  window_->resize(window_->width(), window_->height() - 112);  // inner 969 x 560
  Settle();
  ASSERT_EQ(window_->Inner()->height(), 560);
  window_->Show_Results_Click();
  EXPECT_EQ(window_->Layout().S, 220);  // 2 S + 120 <= 560
  const QRect lower = window_->Picture1[3]->geometry();
  EXPECT_LE(lower.bottom() + 1, 560);
  // The minimum size keeps the least side.
  window_->resize(10, 10);
  Settle();
  window_->Show_Results_Click();
  EXPECT_EQ(window_->Layout().S, treematch::kResultsMinimumSide);
}

// Probe pixels of the panels at the opening size (S = 276, M = 137, u = 8.2; the maps'
// centre c = 137 and scale v = 5.75 px/m).
TEST_F(ResultsWindowTest, PanelsAtProbePixels) {
  window_->Show_Results_Click();
  const QColor red(255, 0, 0), blue(0, 0, 255), black(0, 0, 0), white(255, 255, 255);
  struct Case {
    const char* what;
    int panel, x, y;
    QColor colour;
  };
  const Case cases[] = {
      {"panel 0: the 25 m tree's error of 1.5 m", 0, 225, 125, red},
      {"panel 0: the tree without a match on the axis", 0, 168, 137, blue},
      {"panel 0: the height axis", 0, 250, 137, black},
      {"panel 0: empty ground", 0, 250, 200, white},
      {"panel 1: the matched tree at the centre, no vector", 1, 137, 137, black},
      {"panel 1: the tree without a match, 10 m south", 1, 137, 194, red},
      {"panel 3: the tree without a match, filled", 3, 137, 194, blue},
      {"panel 3: inside the 25 m tree's open circle", 3, 137, 80, white},
      {"panel 5: inside the circle of an elevation of 160 m", 5, 132, 189, white},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Pixel(c.panel, c.x, c.y), c.colour);
  }
  // The regression line passes (122, 135) (h = 12.4 m, e = 0.24 m).
  EXPECT_TRUE(ColourOnRing(0, 122, 135, 0.5, QColor(0, 255, 0)));
  // Circle outlines: panel 2's 1.5 m error around the 25 m tree (8.6 px), panel 5's 2 m
  // (11.5 px) around the tree without a match.
  EXPECT_TRUE(ColourOnRing(2, 137, 79.5, 1.5 * 5.75, red));
  EXPECT_TRUE(ColourOnRing(5, 137, 194.5, 2 * 5.75, red));
  EXPECT_FALSE(ColourOnRing(5, 137, 194.5, 6, red));
}

TEST_F(ResultsWindowTest, CloseClosesTheWindow) {
  Item("Close")->trigger();
  Settle();
  EXPECT_TRUE(window_.isNull() || !window_->isVisible());
}

}  // namespace
}  // namespace quorv::shell
