// The fitting stage of the allometry run on synthetic stands: every tree found with its envelope,
// the library's fits equal to the in-process ones, and the first tree's special cases.
#include "laser/crown_allometry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "laser/crown_fixtures.h"
#include "support/crown_reference.h"
#include "support/temp_root.h"

namespace quorv::laser {
namespace {

using fixtures::EchoSet;
using fixtures::KeepStartSolver;
using fixtures::SyntheticTree;
using fixtures::Views;

// Three trees well apart, their echoes above 70 % of their heights, and ground echoes around.
const std::vector<SyntheticTree> kStand = {
    {0.0, 0.0, 26.0, 0.07, 0.8, 0.3},
    {15.0, 5.0, 22.0, 0.08, 0.7, 0.25},
    {-10.0, 12.0, 18.0, 0.09, 0.85, 0.35},
};

EchoSet StandEchoes() {
  EchoSet echoes;
  for (const SyntheticTree& tree : kStand) echoes.AddTree(tree, 60, 0.29 * tree.L / 60.0);
  for (int i = -20; i <= 20; i += 4) {
    for (int j = -20; j <= 20; j += 4) echoes.Add(i + 0.5, j + 0.5, 0.05 * ((i + j) % 3));
  }
  return echoes;
}

struct Recorded {
  std::vector<std::string> statuses;
  overlay::DrawOps ops;
  common::Progress progress() {
    common::Progress p;
    p.status = [this](const std::string& text) { statuses.push_back(text); };
    return p;
  }
  std::function<void(const overlay::DrawOps&)> draw() {
    return [this](const overlay::DrawOps& more) { ops.insert(ops.end(), more.begin(), more.end()); };
  }
};

TEST(RunAllometryFitTest, FindsEveryTreeOfTheStandWithItsEnvelope) {
  CrownFitRun run = StandEchoes().Run(AllometryStartTable(), 1);
  quorv::test::InProcessCrownSolver solver;
  Views views(1);
  Recorded recorded;
  const AllometryReport report =
      RunAllometryFit(run, solver, views.crown_views(), recorded.progress(), recorded.draw());
  ASSERT_EQ(run.ModelCount(), kStand.size()) << ::testing::PrintToString(report.statuses);
  for (std::size_t t = 0; t < kStand.size(); ++t) {
    SCOPED_TRACE(t);
    const CrownModelRecord& tree = run.CrownModels[t];
    // The axis moves to the mean of the crown's echoes, which spread unevenly round it.
    EXPECT_NEAR(tree.X, kStand[t].x, 0.05);
    EXPECT_NEAR(tree.Y, kStand[t].y, 0.05);
    EXPECT_EQ(tree.L, static_cast<float>(kStand[t].L));
    if (t == 0) continue;  // the first tree's top, an observation at radius 0, draws its c to 0
    EXPECT_NEAR(tree.A, kStand[t].a, 0.001);
    EXPECT_NEAR(tree.B, kStand[t].b, 0.001);
    EXPECT_NEAR(tree.C, kStand[t].c, 0.001);
  }
  EXPECT_THAT(recorded.statuses,
              ::testing::IsSupersetOf({"Reading lidar data for the area...", "Sorting normalized heights...",
                                       "Fitting crowns..."}));
  EXPECT_THAT(recorded.statuses[3], ::testing::StartsWith("Done Fitting, iterations: "));
  EXPECT_EQ(report.statuses.size(), 3u);
  EXPECT_EQ(report.status_font_size, 8);
  ASSERT_FALSE(recorded.ops.empty());
  EXPECT_EQ(recorded.ops.front(), overlay::DrawOp::ClearTile(0));
}

TEST(RunAllometryFitTest, TheLibraryFitsEveryTreeAsTheInProcessSolver) {
  test::TempRoot root;
  calc::CalcLibrary library;
  LibraryCrownSolver through_files(library);
  quorv::test::InProcessCrownSolver in_process(true);
  CrownFitRun a = StandEchoes().Run(AllometryStartTable(), 1);
  CrownFitRun b = a;
  Views views(0);
  (void)RunAllometryFit(a, through_files, views.crown_views(), {}, {});
  (void)RunAllometryFit(b, in_process, views.crown_views(), {}, {});
  ASSERT_EQ(a.ModelCount(), b.ModelCount());
  for (std::size_t t = 0; t < a.ModelCount(); ++t) {
    SCOPED_TRACE(t);
    EXPECT_NEAR(a.CrownModels[t].A, b.CrownModels[t].A, 1e-8);
    EXPECT_NEAR(a.CrownModels[t].B, b.CrownModels[t].B, 1e-8);
    EXPECT_NEAR(a.CrownModels[t].C, b.CrownModels[t].C, 1e-8);
    EXPECT_EQ(a.CrownModels[t].PointCount, b.CrownModels[t].PointCount);
  }
  EXPECT_EQ(through_files.Solves(), in_process.Solves());
}

TEST(RunAllometryFitTest, AFirstTopWithoutACrownIsNotFittedAndTheRunGoesOn) {
  // A lone mast above the stand: the first top, with no echo near it.
  EchoSet echoes = StandEchoes();
  echoes.Add(-30.0, -30.0, 35.0);
  CrownFitRun run = echoes.Run(AllometryStartTable(), 1);
  quorv::test::InProcessCrownSolver solver;
  const AllometryReport report = RunAllometryFit(run, solver, Views(0).crown_views(), {}, {});
  ASSERT_FALSE(report.statuses.empty());
  EXPECT_EQ(report.statuses.front(), "Fitting FAIL, too few points: 1");
  EXPECT_EQ(run.ModelCount(), kStand.size());
}

TEST(RunAllometryFitTest, TheFirstEnvelopeFadesFromWhiteToBlueAndStaysBlue) {
  // A 70 m tree: its circles reach 28 m down, past the depth (25.5 m) where the fade ends.
  EchoSet echoes;
  echoes.AddTree(SyntheticTree{0.0, 0.0, 70.0}, 20, 0.5);
  CrownFitRun run = echoes.Run(AllometryStartTable(), 1);
  KeepStartSolver solver;
  Views views(1);
  Recorded recorded;
  (void)RunAllometryFit(run, solver, views.crown_views(), {}, recorded.draw());
  std::vector<photogrammetry::RgbColour> colours;
  for (const overlay::DrawOp& op : recorded.ops) {
    if (op.kind == overlay::DrawOp::Kind::Line && op.colour && op.colour->blue == 255 &&
        op.colour->red == op.colour->green) {
      if (colours.empty() || colours.back() != *op.colour) colours.push_back(*op.colour);
    }
  }
  ASSERT_EQ(colours.size(), 27u);  // d = 0 .. 25 fade by 10 a metre, d = 26 .. 28 are blue
  EXPECT_EQ(colours.front(), (photogrammetry::RgbColour{255, 255, 255}));
  EXPECT_EQ(colours[25], (photogrammetry::RgbColour{5, 5, 255}));
  EXPECT_EQ(colours.back(), (photogrammetry::RgbColour{0, 0, 255}));
}

}  // namespace
}  // namespace quorv::laser
