// The per-tree fit of the allometry run and the drawing of a fitted tree, on synthetic crowns
// whose envelope is known.
#include "laser/crown_fit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "laser/crown_allometry.h"
#include "laser/crown_fixtures.h"
#include "support/crown_reference.h"
#include "support/temp_root.h"

namespace quorv::laser {
namespace {

using fixtures::EchoSet;
using fixtures::KeepStartSolver;
using fixtures::SyntheticTree;
using fixtures::UniformStart;
using fixtures::Views;

// A decoy above everything, so the tree under test is not the highest point (which the per-tree
// fit never examines).
void AddDecoy(EchoSet& echoes) { echoes.Add(500.0, 500.0, 40.0); }

TEST(FitCrownModelTest, NoiseFreeEchoesOnAnEnvelopeGiveItsParameters) {
  const SyntheticTree truth;  // L 20, a 0.08, b 0.8, c 0.3: inside the start envelope of species 1
  EchoSet echoes;
  AddDecoy(echoes);
  echoes.AddTree(truth, 58, 0.1);
  Views views(0);
  test::TempRoot root;
  calc::CalcLibrary library;
  LibraryCrownSolver through_files(library);
  quorv::test::InProcessCrownSolver in_process;
  for (CrownSolver* solver : std::vector<CrownSolver*>{&through_files, &in_process}) {
    CrownFitRun run = echoes.Run(AllometryStartTable(), 1);
    const CrownFitOutcome outcome = FitCrownModel(run, *solver, views.crown_views());
    ASSERT_TRUE(outcome.kept) << outcome.status;
    const CrownModelRecord& tree = run.CrownModels.back();
    EXPECT_NEAR(tree.A, truth.a, 0.001);
    EXPECT_NEAR(tree.B, truth.b, 0.001);
    EXPECT_NEAR(tree.C, truth.c, 0.001);
    EXPECT_EQ(tree.PointCount, 58);
    EXPECT_EQ(tree.L, 20.0f);
    EXPECT_THAT(outcome.status, ::testing::StartsWith("Done Fitting, iterations: "));
    EXPECT_THAT(outcome.status, ::testing::EndsWith(" RMSE 0.00 m in 58 points"));
    EXPECT_EQ(outcome.status_font_size, 8);
  }
}

TEST(FitCrownModelTest, ATreeNeedsTwentyFivePoints) {
  for (int count : {24, 25}) {
    SCOPED_TRACE(count);
    EchoSet echoes;
    AddDecoy(echoes);
    echoes.AddTree(SyntheticTree{}, count, 0.2);
    CrownFitRun run = echoes.Run(AllometryStartTable(), 1);
    KeepStartSolver solver;
    const CrownFitOutcome outcome = FitCrownModel(run, solver, Views(0).crown_views());
    EXPECT_EQ(outcome.kept, count == 25);
    if (count == 24) {
      EXPECT_EQ(outcome.status, "Fitting FAIL, too few points: 24");
      EXPECT_EQ(run.ModelCount(), 0u);
      // The rejected tree's points and its top stay taken.
      EXPECT_EQ(std::count(run.Taken.begin(), run.Taken.end(), true), 25);
    }
  }
}

TEST(FitCrownModelTest, TheHighestPointIsNeverATopAndTakenPointsEndTheSearch) {
  // One tree whose top is the run's highest point: the fit starts from the echo below it and
  // leaves the top itself alone.
  EchoSet echoes;
  echoes.AddTree(SyntheticTree{0.0, 0.0, 25.0}, 30, 0.2);
  CrownFitRun run = echoes.Run(AllometryStartTable(), 1);
  KeepStartSolver solver;
  const CrownFitOutcome first = FitCrownModel(run, solver, Views(0).crown_views());
  ASSERT_TRUE(first.top_found);
  EXPECT_FALSE(run.Taken[0]);  // the highest echo
  EXPECT_TRUE(run.Taken[1]);   // the next one, the top taken

  // Once every point above the least top height is taken, nothing changes and nothing is said.
  std::fill(run.Taken.begin(), run.Taken.end(), true);
  const std::vector<CrownModelRecord> before = run.CrownModels;
  const CrownFitOutcome none = FitCrownModel(run, solver, Views(0).crown_views());
  EXPECT_FALSE(none.top_found);
  EXPECT_TRUE(none.status.empty());
  EXPECT_EQ(run.CrownModels, before);
}

TEST(FitCrownModelTest, TheAxisMovesToTheMeanOfItsPointsWithinSixTenthsApart) {
  // The points lie in pairs mirrored about (0, 0) at equal heights, so their means are exactly
  // 0; the top stands off by dx, dy. The start envelope is a cylinder of 1.5 m about the top.
  struct Case {
    double dx, dy;
    double x, y;
  };
  const std::vector<Case> cases = {{0.59, 0.0, 0.0, 0.0},
                                   {0.6, 0.0, 0.6, 0.0},
                                   {0.0, 0.59, 0.0, 0.0},
                                   {0.0, 0.6, 0.0, 0.6},
                                   {0.59, 0.6, 0.0, 0.6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
    EchoSet echoes;
    AddDecoy(echoes);
    echoes.Add(c.dx, c.dy, 20.0);
    for (int k = 1; k <= 14; ++k) {
      const double h = 20.0 - 0.4 * k;
      const double r = 0.5;
      if (k % 2 == 0) {
        echoes.Add(0.0, r, h);
        echoes.Add(0.0, -r, h);
      } else {
        echoes.Add(r, 0.0, h);
        echoes.Add(-r, 0.0, h);
      }
    }
    CrownFitRun run = echoes.Run(UniformStart(0.0, 1.0, 1.5), 1);
    KeepStartSolver solver;
    const CrownFitOutcome outcome = FitCrownModel(run, solver, Views(0).crown_views());
    ASSERT_TRUE(outcome.kept) << outcome.status;
    EXPECT_EQ(run.CrownModels.back().X, c.x);
    EXPECT_EQ(run.CrownModels.back().Y, c.y);
  }
}

TEST(FitCrownModelTest, TheCrownRatioBoundsAreKept) {
  // With a 0 the model radius is c at every depth, so the crown ratio is c / L (L 20); the
  // points lie 0.4 m inside it.
  struct Case {
    double c;
    bool kept;
  };
  for (const Case& c : std::vector<Case>{{0.99, false}, {1.0, true}, {3.0, true}, {3.01, false}}) {
    SCOPED_TRACE(c.c);
    EchoSet echoes;
    AddDecoy(echoes);
    echoes.Add(0.0, 0.0, 20.0);
    const double r = c.c - 0.4;
    for (int k = 1; k <= 30; ++k) echoes.Add(r * std::cos(k), r * std::sin(k), 20.0 - 0.15 * k);
    CrownFitRun run = echoes.Run(UniformStart(0.0, 1.0, c.c), 1);
    KeepStartSolver solver;
    const CrownFitOutcome outcome = FitCrownModel(run, solver, Views(0).crown_views());
    EXPECT_EQ(outcome.kept, c.kept) << outcome.status;
    if (!c.kept) {
      EXPECT_EQ(outcome.status, "Fitting FAIL/CROWN RATIO: 1 RMSE 0.40 m in 30 points");
    }
  }
}

TEST(FitCrownModelTest, ASpeciesTwoCrownReachesDownToHalfTheHeight) {
  // Ten echoes at 60 % of the height (depth 8 m) close to the axis: inside a species-2 crown
  // (down to 50 %), below every other species' crown (70 %).
  for (const std::uint8_t species : std::vector<std::uint8_t>{1, 2, 3, 4}) {
    SCOPED_TRACE(static_cast<int>(species));
    EchoSet echoes;
    AddDecoy(echoes);
    echoes.Add(0.0, 0.0, 20.0);
    for (int k = 0; k < 10; ++k) echoes.Add(0.3 * std::cos(k), 0.3 * std::sin(k), 12.0);
    CrownFitRun run = echoes.Run(AllometryStartTable(), species);
    KeepStartSolver solver;
    const CrownFitOutcome outcome = FitCrownModel(run, solver, Views(0).crown_views());
    EXPECT_EQ(outcome.status,
              species == 2 ? "Fitting FAIL, too few points: 10" : "Fitting FAIL, too few points: 0");
  }
}

TEST(FitCrownModelTest, CrownPointsAreDrawnInViewOneOnlyWithTwoViews) {
  for (int count : {1, 2}) {
    SCOPED_TRACE(count);
    EchoSet echoes;
    AddDecoy(echoes);
    echoes.AddTree(SyntheticTree{}, 30, 0.15);
    CrownFitRun run = echoes.Run(AllometryStartTable(), 1);
    KeepStartSolver solver;
    Views views(count);
    const CrownFitOutcome outcome = FitCrownModel(run, solver, views.crown_views());
    if (count == 1) {
      EXPECT_TRUE(outcome.ops.empty());
      continue;
    }
    ASSERT_EQ(outcome.ops.size(), 2u);
    EXPECT_EQ(outcome.ops[1].kind, overlay::DrawOp::Kind::Points);
    EXPECT_EQ(outcome.ops[1].tile, 1);
    EXPECT_EQ(outcome.ops[1].points.size(), 30u);
    EXPECT_EQ(outcome.ops[1].colour, (photogrammetry::RgbColour{255, 156, 60}));
  }
}

TEST(FitCrownModelTest, AFailedSolveRejectsTheTree) {
  class FailingSolver : public CrownSolver {
   public:
    std::optional<CrownCorrections> Solve(const CrownModelRecord&, CrownObservations&, double&,
                                          double&) override {
      return std::nullopt;
    }
  } solver;
  EchoSet echoes;
  AddDecoy(echoes);
  echoes.AddTree(SyntheticTree{}, 30, 0.15);
  CrownFitRun run = echoes.Run(AllometryStartTable(), 1);
  const CrownFitOutcome outcome = FitCrownModel(run, solver, Views(0).crown_views());
  EXPECT_FALSE(outcome.kept);
  EXPECT_EQ(outcome.status, "Fitting FAIL, solver");
  EXPECT_EQ(run.ModelCount(), 0u);
}

// A run with one kept tree (L given) at (0, 0), species 1, fitted a 0.08, b 0.8, c 0.3.
CrownFitRun OneTreeRun(float L, double rmse, std::uint8_t species = 1) {
  CrownFitRun run;
  run.CrownModels.push_back({0.0, 0.0, static_cast<float>(fixtures::kGround + L), L, 10, 0.08, 0.8, 0.3});
  run.Species.push_back(species);
  run.Rmse = rmse;
  return run;
}

TEST(DrawCrownModelsTest, AbsorbsUntakenPointsAboveTheLimitInsideTheWidenedEnvelope) {
  // Species 1 (limit 0.7 L = 14 m) and species 2 (limit 10 m) trees of 20 m at (0, 0).
  struct Case {
    std::uint8_t species;
    double x;
    double h;
    bool absorbed;
  };
  const SyntheticTree fitted;  // a 0.08, b 0.8, c 0.3, as OneTreeRun
  const std::vector<Case> cases = {
      {1, 0.1, 14.0, false},                        // at the limit
      {1, 0.1, 14.1, true},                         //
      {2, 0.1, 12.0, true},                         // below 0.7 L, above 0.5 L
      {1, 1.15 * fitted.Radius(2.0), 18.0, true},   // inside 1.2 r
      {1, 1.25 * fitted.Radius(2.0), 18.0, false},  // outside
      {1, 0.0, 20.5, true},                         // above the top: depth 0.01
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.species} << " " << c.x << " " << c.h);
    CrownFitRun run = OneTreeRun(20.0f, 0.3, c.species);
    EchoSet echoes;
    echoes.Add(c.x, 0.0, c.h);
    echoes.Add(50.0, 0.0, 15.0);  // far away: never absorbed
    run.CrownPoints = echoes.points;
    run.DemZ.assign(2, static_cast<float>(fixtures::kGround));
    OrderCrownPoints(run);
    (void)DrawCrownModels(run, 0, Views(0).crown_views());
    EXPECT_EQ(run.CrownModels[0].PointCount, c.absorbed ? 11 : 10);
    EXPECT_EQ(std::count(run.Taken.begin(), run.Taken.end(), true), c.absorbed ? 1 : 0);
  }
}

TEST(DrawCrownModelsTest, TopMarkColourAndCirclesEveryOneAndAHalfMetres) {
  struct Case {
    float L;
    double rmse;
    std::uint8_t species;
    int circles;
    photogrammetry::RgbColour top;
    photogrammetry::RgbColour circle;
  };
  const std::vector<Case> cases = {
      {10.0f, 0.5, 1, 3, {255, 0, 0}, {255, 0, 0}},
      {15.0f, 0.51, 3, 5, {255, 255, 255}, {0, 100, 255}},
      {15.0f, 0.2, 0, 5, {128, 128, 128}, {128, 128, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.L);
    CrownFitRun run = OneTreeRun(c.L, c.rmse, c.species);
    Views views(2);
    const overlay::DrawOps ops = DrawCrownModels(run, 0, views.crown_views());
    for (int tile : {0, 1}) {
      std::vector<overlay::DrawOp> lines;
      std::vector<overlay::DrawOp> dots;
      for (const overlay::DrawOp& op : ops) {
        if (op.tile != tile) continue;
        if (op.kind == overlay::DrawOp::Kind::Line) lines.push_back(op);
        if (op.kind == overlay::DrawOp::Kind::Point) dots.push_back(op);
      }
      EXPECT_EQ(lines.size(), static_cast<std::size_t>(17 * c.circles));
      ASSERT_EQ(dots.size(), 1u);
      EXPECT_EQ(dots[0].colour, c.top);
      EXPECT_EQ(lines[0].colour, c.circle);
    }
  }
}

TEST(DrawCrownModelsTest, TheFirstCircleHasRadiusCAtTheHeightOfTheTop) {
  // The vertical camera 1000 m above the ground sees the top (20 m up) from 980 m: a ground
  // offset dx lies 1e4 dx / 980 pixels east of the nadir column 5000, and the tile position is
  // one less; rows count down from row 9999 - 5000.
  CrownFitRun run = OneTreeRun(20.0f, 0.3);
  Views views(1);
  const overlay::DrawOps ops = DrawCrownModels(run, 0, views.crown_views());
  const auto first_line = std::find_if(ops.begin(), ops.end(), [](const overlay::DrawOp& op) {
    return op.kind == overlay::DrawOp::Kind::Line;
  });
  ASSERT_NE(first_line, ops.end());
  const double scale = 1e4 / 980.0;
  const double x = 0.3 * std::cos(-3.14);
  const double y = 0.3 * std::sin(-3.14);
  EXPECT_NEAR(first_line->x, 5000.0 + scale * x - 1.0, 1e-3);
  EXPECT_NEAR(first_line->y, 9999.0 - (5000.0 + scale * y) - 1.0, 1e-3);
}

TEST(CrownCircleChordsTest, SeventeenDashesWithGapsRoundTheCircle) {
  const std::array<CrownChord, 17> chords = CrownCircleChords(10.0, 20.0, 2.0, 5.0);
  for (std::size_t j = 0; j < chords.size(); ++j) {
    SCOPED_TRACE(j);
    const CrownChord& chord = chords[j];
    EXPECT_NEAR(std::hypot(chord.from.X - 10.0, chord.from.Y - 20.0), 2.0, 1e-12);
    EXPECT_NEAR(std::hypot(chord.to.X - 10.0, chord.to.Y - 20.0), 2.0, 1e-12);
    EXPECT_NEAR(std::hypot(chord.to.X - chord.from.X, chord.to.Y - chord.from.Y), 4.0 * std::sin(0.157),
                1e-12);
    EXPECT_EQ(chord.from.Z, 5.0);
    EXPECT_EQ(chord.to.Z, 5.0);
  }
  EXPECT_NEAR(std::atan2(chords[0].from.Y - 20.0, chords[0].from.X - 10.0), -3.14, 1e-12);
  EXPECT_NEAR(std::atan2(chords[16].from.Y - 20.0, chords[16].from.X - 10.0), 3.14, 1e-12);
}

}  // namespace
}  // namespace quorv::laser
