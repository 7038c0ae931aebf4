// The local crown match: its plan and refusals, the fit with the top as an observation, the
// stem-diameter model and what is recorded.
#include "laser/crown_local.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "calcclient/calc_client.h"
#include "common/paths.h"
#include "heightmodels/raster_model.h"
#include "laser/crown_fixtures.h"
#include "support/crown_reference.h"
#include "support/raster_files.h"
#include "support/temp_root.h"

namespace quorv::laser {
namespace {

using fixtures::EchoSet;
using fixtures::KeepStartSolver;
using fixtures::SyntheticTree;
using fixtures::Views;

// A flat DEM at 100 m over X, Y -50 .. 50 in cells of 10 m, but for a no-data cell (-9999) at
// X, Y 40 .. 50.
heightmodels::RasterHeightModels FlatDem() {
  std::vector<float> cells(100, 100.0f);
  cells[99] = -9999.0f;
  const std::filesystem::path header =
      quorv::test::WriteRasterModel("flat", 10, 10, "-45", "-40", "10", cells);
  heightmodels::RasterHeightModels models;
  heightmodels::InstallRasterDem(models, heightmodels::ReadRasterModel(header, 0.0f));
  return models;
}

class LocalCrownTest : public ::testing::Test {
 protected:
  quorv::test::TempRoot root_;
  heightmodels::RasterHeightModels dem_ = FlatDem();
};

TEST_F(LocalCrownTest, PlanRefusalsAndStartValues) {
  struct Case {
    const char* name;
    photogrammetry::XyzRecord top;
    std::uint8_t species;
    bool dem;
    std::string refusal;
    double radius;  // CrownRadiusEstimate
    double a, b;
  };
  const std::vector<Case> cases = {
      {"no DEM", {0, 0, 120}, 1, false, "Read raster DEM first", 0, 0, 0},
      {"no species", {0, 0, 120}, 0, true, "Species unresolved", 0, 0, 0},
      {"on the ground", {0, 0, 100}, 1, true, "Tree top is not above the ground model", 0, 0, 0},
      {"outside the DEM", {500, 0, 120}, 1, true, "Tree top is not above the ground model", 0, 0, 0},
      {"over a no-data cell", {45, 45, 120}, 1, true, "Tree top is not above the ground model", 0, 0, 0},
      // 0.95 of half the crown diameter 0.1636 * 200 + 13 dm; a = R / H.
      {"species 1", {0, 0, 120}, 1, true, "", 2.1717, 2.1717 / 20, 0.7},
      {"species 2", {0, 0, 120}, 2, true, "", 0.95 * 4.4 / 2, 0.95 * 4.4 / 2 / 20, 0.7},
      {"species 3", {0, 0, 120}, 3, true, "", 0.95 * 5.08 / 2, 1.2 * 0.95 * 5.08 / 2 / 20, 0.25},
      {"species 4", {0, 0, 120}, 4, true, "", 0.95 * 4.4 / 2, 0.95 * 4.4 / 2 / 20, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const common::OrRefusal<LocalCrownPlan> plan =
        PlanLocalCrown(c.top, c.dem ? dem_ : heightmodels::RasterHeightModels{}, c.species);
    if (!c.refusal.empty()) {
      ASSERT_FALSE(plan);
      EXPECT_EQ(plan.reason(), c.refusal);
      continue;
    }
    ASSERT_TRUE(plan) << plan.reason();
    EXPECT_EQ(plan->G, 100.0);
    EXPECT_EQ(plan->H, 20.0);
    EXPECT_EQ(plan->HeightFloor, 12.0);
    EXPECT_NEAR(plan->CrownRadiusEstimate, c.radius, 1e-12);
    EXPECT_NEAR(plan->a, c.a, 1e-12);
    EXPECT_EQ(plan->b, c.b);
    EXPECT_EQ(plan->c, 0.3);
  }
}

TEST(StemDiameterTest, SpeciesRowsOfTheModel) {
  struct Case {
    std::uint8_t species;
    double D, H;
    double expected;
  };
  // ((p1 sqrt(10 D) - p2 + p3 sqrt(10 H))^2 + p4) / 10, worked out for each row.
  const std::vector<Case> cases = {
      {3, 5.0, 20.0, 21.513084157267517},
      {1, 4.0, 25.0, 28.153097706346905},
      {2, 3.5, 18.0, 20.66146864538753},
      {4, 3.5, 18.0, 20.66836864538753},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.species});
    const std::optional<StemDiameter> stem = StemDiameterOf(c.species, c.D, c.H);
    ASSERT_TRUE(stem);
    EXPECT_NEAR(stem->value, c.expected, 1e-9);
    EXPECT_FALSE(stem->sqrt_refused);
  }
  EXPECT_EQ(StemDiameterOf(0, 5.0, 20.0), std::nullopt);
  const std::optional<StemDiameter> refused = StemDiameterOf(3, -1.0, 20.0);
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->sqrt_refused);
}

// The tree a 0.08, b 0.8, c 0.3 under the solution (0, 0, 120), echoes every 0.1 m to 7.9 m
// deep, the top among them.
EchoSet MatchEchoes() {
  EchoSet echoes;
  echoes.AddTree(SyntheticTree{}, 79, 0.1);
  return echoes;
}

// The solution of the estimating equations of the fit (the design's column 2 taking the logarithm
// 0.01 m deeper), found by Newton's method on them with a numerical Jacobian, in double precision.
std::array<double, 3> IndependentFit(const std::vector<std::pair<double, double>>& rows, double L,
                                     std::array<double, 3> p) {
  const auto equations = [&](const std::array<double, 3>& q) {
    std::array<double, 3> g{};
    for (const auto& [radius, depth] : rows) {
      const double s = std::sin(4.0 * depth / L);
      const double power = std::pow(s, q[1]);
      const double residual = radius - (q[0] * L * power + q[2]);
      const double column2 = q[0] * L * power * std::log(std::sin(4.0 * (depth + 0.01) / L));
      g[0] += power * L * residual;
      g[1] += column2 * residual;
      g[2] += residual;
    }
    return g;
  };
  for (int iteration = 0; iteration < 50; ++iteration) {
    const std::array<double, 3> g = equations(p);
    double jacobian[3][3];
    for (int k = 0; k < 3; ++k) {
      std::array<double, 3> moved = p;
      const double h = 1e-7 * std::max(1.0, std::abs(p[static_cast<std::size_t>(k)]));
      moved[static_cast<std::size_t>(k)] += h;
      const std::array<double, 3> gk = equations(moved);
      for (int i = 0; i < 3; ++i)
        jacobian[i][k] = (gk[static_cast<std::size_t>(i)] - g[static_cast<std::size_t>(i)]) / h;
    }
    // Cramer's rule for J dp = -g.
    const auto det = [](double m[3][3]) {
      return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
             m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
             m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    };
    const double d = det(jacobian);
    for (int k = 0; k < 3; ++k) {
      double replaced[3][3];
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
          replaced[i][j] = j == k ? -g[static_cast<std::size_t>(i)] : jacobian[i][j];
      }
      p[static_cast<std::size_t>(k)] += det(replaced) / d;
    }
  }
  return p;
}

TEST_F(LocalCrownTest, TheFitThroughTheLibraryEqualsTheInProcessAndAnIndependentOne) {
  const common::OrRefusal<LocalCrownPlan> plan = PlanLocalCrown({0, 0, 120}, dem_, 1);
  ASSERT_TRUE(plan);
  calc::CalcLibrary library;
  LibraryCrownSolver through_files(library);
  quorv::test::InProcessCrownSolver in_process(true);
  std::vector<LocalCrown> fits;
  std::vector<std::pair<double, double>> rows;
  for (CrownSolver* solver : std::vector<CrownSolver*>{&through_files, &in_process}) {
    CrownFitRun run = MatchEchoes().Run({}, 1);
    common::OrRefusal<LocalCrown> crown = FitLocalCrown(*plan, run, *solver, Views(0).crown_views(), {}, {});
    ASSERT_TRUE(crown) << crown.reason();
    fits.push_back(*crown);
    rows.clear();
    for (std::size_t i = 0; i < run.Observations.Rows(); ++i) {
      rows.emplace_back(run.Observations.ObservedRadius[i], run.Observations.Depth[i]);
    }
  }
  const CrownModelRecord& a = fits[0].tree;
  const CrownModelRecord& b = fits[1].tree;
  EXPECT_NEAR(a.A, b.A, 1e-8);
  EXPECT_NEAR(a.B, b.B, 1e-8);
  EXPECT_NEAR(a.C, b.C, 1e-8);
  EXPECT_TRUE(fits[0].converged);
  EXPECT_EQ(fits[0].parameter_lines.size(), static_cast<std::size_t>(fits[0].iterations - 1));

  // The top (radius 0 at depth 0) is observation 1, so the echoes below it and the top together
  // decide c; the independent fit of the same 80 rows agrees to the fit's own convergence bound
  // (it stops once every correction is below 0.001, that correction not applied).
  ASSERT_EQ(rows.size(), 80u);  // the top and 79 echoes: the highest echo (the top's own) is out
  const std::array<double, 3> independent = IndependentFit(rows, 20.0, {plan->a, plan->b, plan->c});
  EXPECT_NEAR(a.A, independent[0], 0.001);
  EXPECT_NEAR(a.B, independent[1], 0.001);
  EXPECT_NEAR(a.C, independent[2], 0.001);

  // Dcrm is 2 r(0.4 L) of the fitted envelope, within 10 % of the true one's.
  const double true_diameter = 2.0 * SyntheticTree{}.Radius(8.0);
  EXPECT_NEAR(fits[0].Dcrm, true_diameter, 0.1 * true_diameter);
  EXPECT_EQ(fits[0].LidarMax,
            static_cast<float>(fixtures::kGround + 19.9) - static_cast<float>(fixtures::kGround));
  EXPECT_EQ(fits[0].status.substr(fits[0].status.find(" LidarMax")), " LidarMax: 19.9 m Foto-h: 20.0 m");
}

TEST_F(LocalCrownTest, EchoBoundsAreStrictAndAnEchoAboveTheTopHasDepthZero) {
  const common::OrRefusal<LocalCrownPlan> plan = PlanLocalCrown({0, 0, 120}, dem_, 1);
  ASSERT_TRUE(plan);
  EchoSet echoes;
  echoes.Add(40.0, 0.0, 25.0);  // the highest echo: taken out
  echoes.Add(0.1, 0.0, 21.0);   // at L + 1: out
  echoes.Add(0.1, 0.0, 20.5);   // above the top: in, at depth 0
  echoes.Add(0.1, 0.0, 12.0);   // at the floor 0.6 H: out
  echoes.Add(0.1, 0.0, 12.01);  // in
  CrownFitRun run = echoes.Run({}, 1);
  KeepStartSolver solver;
  const common::OrRefusal<LocalCrown> crown =
      FitLocalCrown(*plan, run, solver, Views(0).crown_views(), {}, {});
  ASSERT_TRUE(crown) << crown.reason();
  EXPECT_EQ(crown->tree.PointCount, 3);
  EXPECT_THAT(run.Observations.Depth, ::testing::ElementsAre(0.0f, 0.0f, ::testing::FloatNear(7.99f, 1e-4f)));
  // Converged at the first solve: no parameter line.
  EXPECT_EQ(crown->iterations, 1);
  EXPECT_TRUE(crown->parameter_lines.empty());
  EXPECT_EQ(crown->LidarMax, run.NormHeights[2]);
}

TEST_F(LocalCrownTest, RefusalsOfTheFit) {
  const common::OrRefusal<LocalCrownPlan> plan = PlanLocalCrown({0, 0, 120}, dem_, 1);
  ASSERT_TRUE(plan);
  class FailingSolver : public CrownSolver {
   public:
    std::optional<CrownCorrections> Solve(const CrownModelRecord&, CrownObservations&, double&,
                                          double&) override {
      return std::nullopt;
    }
  } failing;
  KeepStartSolver keep;
  EchoSet one_echo;
  one_echo.Add(40.0, 0.0, 25.0);
  one_echo.Add(0.1, 0.0, 19.0);
  struct Case {
    const char* name;
    EchoSet echoes;
    CrownSolver* solver;
    std::string_view refusal;
  };
  const std::vector<Case> cases = {
      {"no echoes", EchoSet{}, &keep, kTooFewLidarPoints},
      {"two observations", one_echo, &keep, kTooFewLidarPoints},
      {"the solver fails", MatchEchoes(), &failing, kSolverFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrownFitRun run = c.echoes.Run({}, 1);
    overlay::DrawOps drawn;
    const common::OrRefusal<LocalCrown> crown = FitLocalCrown(
        *plan, run, *c.solver, Views(2).crown_views(), {},
        [&drawn](const overlay::DrawOps& ops) { drawn.insert(drawn.end(), ops.begin(), ops.end()); });
    ASSERT_FALSE(crown);
    EXPECT_EQ(crown.reason(), c.refusal);
    EXPECT_TRUE(drawn.empty());
  }
}

TEST_F(LocalCrownTest, AFitThatNeverConvergesStopsAtSixteenSolves) {
  class Drifting : public CrownSolver {
   public:
    std::optional<CrownCorrections> Solve(const CrownModelRecord& tree, CrownObservations& obs, double& Rmse,
                                          double& MaxDepth) override {
      Rmse = BuildCrownLsSystem(tree, obs, MaxDepth);
      return CrownCorrections{0.002, 0.002, 0.002};
    }
  } solver;
  const common::OrRefusal<LocalCrownPlan> plan = PlanLocalCrown({0, 0, 120}, dem_, 1);
  CrownFitRun run = MatchEchoes().Run({}, 1);
  const common::OrRefusal<LocalCrown> crown =
      FitLocalCrown(*plan, run, solver, Views(0).crown_views(), {}, {});
  ASSERT_TRUE(crown);
  EXPECT_EQ(crown->iterations, 16);
  EXPECT_FALSE(crown->converged);
  EXPECT_EQ(crown->parameter_lines.size(), 15u);
  EXPECT_THAT(crown->status, ::testing::EndsWith(" Foto-h: 20.0 m (not converged)"));
  // Line 1: k, the points, L, the parameters the first system was built at, its root mean square.
  EXPECT_THAT(crown->parameter_lines[0],
              ::testing::StartsWith(" 1             80            20            "));
}

TEST_F(LocalCrownTest, TheEnvelopeFacesEachCamera) {
  // Two cameras 200 m east and west of the tree: each sees the dashes on its own side only.
  const common::OrRefusal<LocalCrownPlan> plan = PlanLocalCrown({0, 0, 120}, dem_, 1);
  Views views(2);
  views.images.ImageRecords[0].X0 = 200.0;
  views.images.ImageRecords[1].X0 = -200.0;
  CrownFitRun run = MatchEchoes().Run({}, 1);
  KeepStartSolver solver;
  overlay::DrawOps drawn;
  const common::OrRefusal<LocalCrown> crown = FitLocalCrown(
      *plan, run, solver, views.crown_views(), {},
      [&drawn](const overlay::DrawOps& ops) { drawn.insert(drawn.end(), ops.begin(), ops.end()); });
  ASSERT_TRUE(crown);
  int east = 0;
  int west = 0;
  for (const overlay::DrawOp& op : drawn) {
    if (op.kind != overlay::DrawOp::Kind::Line) continue;
    EXPECT_EQ(op.colour, (photogrammetry::RgbColour{255, 120, 255}));
    (op.tile == 0 ? east : west) += 1;
  }
  // z = 0.1, 1.1, ..., 7.1: 8 circles. A dash starting at angle phi on a circle of radius r is
  // nearer the camera 200 m east than the axis when cos phi > r / 400: 7 of the 17 (the two at
  // +-1.57 rad lie a hair east but farther); the western camera sees the 8 with cos phi < 0.
  EXPECT_EQ(east, 8 * 7);
  EXPECT_EQ(west, 8 * 8);
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_EQ(drawn[drawn.size() - 2], overlay::DrawOp::Font(1, 12));
  EXPECT_EQ(drawn.back().kind, overlay::DrawOp::Kind::Position);
}

// The pieces of a print line: each text from its column (counted from 1).
std::string AtColumns(const std::vector<std::pair<int, std::string>>& items) {
  std::string line;
  for (const auto& [column, text] : items) {
    line.resize(static_cast<std::size_t>(column - 1), ' ');
    line += text;
  }
  return line;
}

LocalCrown WorkedCrown() {
  LocalCrown crown;
  crown.plan.top = {2516405.25, 6856705.5, 145.25};
  crown.plan.G = 124.75;
  crown.plan.H = 20.5;
  crown.plan.species = 3;
  crown.tree = {2516405.25, 6856705.5, 145.25f, 20.5f, 40, 0.11, 0.3, 0.4};
  crown.Rmse = 0.25;
  crown.LidarMax = 20.25;
  crown.Dcrm = 4.5f;
  crown.parameter_lines = {"line 1", "line 2"};
  return crown;
}

TEST_F(LocalCrownTest, TheTestMeasuresLineHasTwentyPrintZoneItems) {
  photogrammetry::PointDataRecord point_data;
  int refused = 0;
  // Item 9 from column 113; the laser stem diameter d(4.5, 20.5) of species 3 reaches into the
  // zone of column 197, so the empty photo one takes the zone of 211.
  EXPECT_EQ(TestMeasuresLine(WorkedCrown(), point_data, refused), AtColumns({{113, " 2516405.25 "},
                                                                             {127, " 6856705.5 "},
                                                                             {141, " 145.25 "},
                                                                             {155, " 20.5 "},
                                                                             {169, " 20.25 "},
                                                                             {183, " 20.6672418881966 "},
                                                                             {225, " 0 "},
                                                                             {239, " 4.5 "},
                                                                             {253, " 0 "},
                                                                             {267, " .25 "},
                                                                             {281, " 3 "}}));
  EXPECT_EQ(refused, 0);
}

TEST_F(LocalCrownTest, RecordingFillsThePointRecordTheFilesAndTheFlag) {
  photogrammetry::PointDataRecord point_data;
  point_data.ObservationNumber = 7;
  point_data.ImagesUsed = 3;
  photogrammetry::TreeFlags flags;
  const std::vector<std::string> messages = RecordLocalCrown(WorkedCrown(), point_data, flags);
  EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
  EXPECT_TRUE(flags.CrownModelDone);
  EXPECT_EQ(point_data.ObservationNumber, 8);
  EXPECT_EQ(point_data.X, 2516405.25);
  EXPECT_EQ(point_data.Z, 145.25);
  EXPECT_EQ(point_data.DtmZ, 124.75f);
  EXPECT_EQ(point_data.TreeHeight, 20.5f);
  EXPECT_EQ(point_data.Species, 3);
  EXPECT_EQ(point_data.CrownParamA, 0.11);
  EXPECT_EQ(point_data.CrownValue1, 0.25f);
  EXPECT_EQ(point_data.CrownValue2, 4.5f);
  EXPECT_EQ(point_data.CrownValue3, 20.25f);
  EXPECT_EQ(point_data.ImagesUsed, 3);  // not the crown's

  const std::string parameters =
      quorv::test::TempRoot::Read(common::MapPath(std::string(kCrownParametersFile)));
  EXPECT_EQ(parameters, "line 1\r\nline 2\r\n");
  const std::string measures = quorv::test::TempRoot::Read(common::MapPath(std::string(kTestMeasuresFile)));
  EXPECT_EQ(measures.size(), 283u + 2u);
  (void)RecordLocalCrown(WorkedCrown(), point_data, flags);
  EXPECT_EQ(quorv::test::TempRoot::Read(common::MapPath(std::string(kTestMeasuresFile))).size(), 2 * 285u);
}

}  // namespace
}  // namespace quorv::laser
