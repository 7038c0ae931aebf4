// The crown model's linearised system, its hand-over files, the correction file and the iterated
// fit: golden files for a hand-worked system, the library's solve against the in-process one,
// and the iteration rules with a scripted solver.
#include "laser/crown_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "support/crown_reference.h"
#include "support/temp_root.h"

namespace quorv::laser {
namespace {

using ::testing::ElementsAre;

std::size_t LineCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A tree of height 20 m with the start values of species 1 and its observations (radius, depth).
struct SmallSystem {
  CrownModelRecord tree{0.0, 0.0, 120.0f, 20.0f, 0, 0.1, 0.75, 0.5};
  CrownObservations observations;
  SmallSystem(std::initializer_list<std::pair<float, float>> rows) {
    for (const auto& [radius, depth] : rows) observations.Add(radius, depth, {});
    tree.PointCount = static_cast<std::int32_t>(observations.Rows());
  }
};

class CrownHandOverTest : public ::testing::Test {
 protected:
  std::string Data(const char* name) const {
    return test::TempRoot::Read(root_.Path() / "c" / "Data" / name);
  }
  void SetUp() override { std::filesystem::create_directories(root_.Path() / "c" / "Data"); }
  test::TempRoot root_;
};

TEST_F(CrownHandOverTest, ThreeObservationsWithTheTopWriteTheGoldenFiles) {
  // Worked out by hand for L 20, a 0.1, b 0.75, c 0.5 (values in single precision where the
  // system keeps singles): the top at depth 0 has model radius c and the design row (0, 0, 1);
  // column 2 takes the power at d and the logarithm of sin(4 (d + 0.01) / L).
  SmallSystem system{{0.0f, 0.0f}, {1.5f, 2.0f}, {1.25f, 4.5f}};
  double rmse = -1.0;
  double max_depth = 0.0;
  ASSERT_EQ(WriteCrownLsSystem(rmse, max_depth, system.tree, system.observations), std::nullopt);

  EXPECT_EQ(Data("matlab.txt"), "3 3 9\r\n");
  EXPECT_EQ(Data("A_txt.txt"),
            "1 1 0\r\n1 2 0\r\n1 3 1\r\n"
            "2 1 9.85921411631422\r\n2 2 -0.925172666356608\r\n2 3 1\r\n"
            "3 1 16.6528005384206\r\n3 2 -0.404032436056696\r\n3 3 1\r\n");
  EXPECT_EQ(Data("L_txt.txt"), "-.5 \r\n .0140786170959473 \r\n-.915280103683472 \r\n");
  EXPECT_EQ(Data("weights.txt"), "1.00\r\n1.00\r\n1.00\r\n");
  EXPECT_NEAR(rmse, 0.6022003751958759, 1e-12);
  EXPECT_EQ(max_depth, 4.5);
  EXPECT_THAT(system.observations.ModelRadius, ElementsAre(0.5f, 1.4859213829040527f, 2.1652801036834717f));
}

TEST_F(CrownHandOverTest, AShorterSystemLeavesNoLineOfTheLongerOne) {
  SmallSystem longer{{0.5f, 1.0f}, {0.6f, 1.5f}, {0.7f, 2.0f}, {0.8f, 2.5f}, {0.9f, 3.0f}};
  SmallSystem shorter{{0.5f, 1.0f}, {0.6f, 1.5f}};
  double rmse = 0.0;
  double max_depth = 0.0;
  ASSERT_EQ(WriteCrownLsSystem(rmse, max_depth, longer.tree, longer.observations), std::nullopt);
  ASSERT_EQ(WriteCrownLsSystem(rmse, max_depth, shorter.tree, shorter.observations), std::nullopt);
  EXPECT_EQ(Data("matlab.txt"), "2 3 6\r\n");
  EXPECT_EQ(LineCount(Data("A_txt.txt")), 6u);
  EXPECT_EQ(LineCount(Data("L_txt.txt")), 2u);
  EXPECT_EQ(LineCount(Data("weights.txt")), 2u);
}

TEST_F(CrownHandOverTest, ALinkAtAFileIsReplacedNotWrittenThrough) {
  // The files are rewritten over their bytes; a link standing at one's path must not carry the
  // text into the file it leads to.
  enum class Link { Symbolic, Hard };
  for (const Link link : {Link::Symbolic, Link::Hard}) {
    SCOPED_TRACE(link == Link::Symbolic ? "symbolic link" : "hard link");
    const std::filesystem::path weights = root_.Path() / "c" / "Data" / "weights.txt";
    std::filesystem::remove(weights);
    const std::filesystem::path other = root_.Write("other.txt", "keep me\n");
    if (link == Link::Symbolic) {
      std::filesystem::create_symlink(other, weights);
    } else {
      std::filesystem::create_hard_link(other, weights);
    }
    SmallSystem system{{0.5f, 1.0f}, {0.6f, 1.5f}};
    double rmse = 0.0;
    double max_depth = 0.0;
    ASSERT_EQ(WriteCrownLsSystem(rmse, max_depth, system.tree, system.observations), std::nullopt);
    EXPECT_EQ(test::TempRoot::Read(other), "keep me\n");
    EXPECT_FALSE(std::filesystem::is_symlink(weights));
    EXPECT_EQ(Data("weights.txt"), "1.00\r\n1.00\r\n");
  }
}

TEST(CrownSystemTest, RmseDividesByThePointCountAndMaxDepthOnlyRises) {
  // At depth 0 the model radius is c (1 m), so the residuals are the radii minus 1.
  SmallSystem system{{1.6f, 0.0f}, {0.2f, 0.0f}, {1.0f, 0.0f}, {1.0f, 0.0f}};
  system.tree.C = 1.0;
  double max_depth = 10.0;
  EXPECT_NEAR(BuildCrownLsSystem(system.tree, system.observations, max_depth), 0.5, 1e-7);
  EXPECT_EQ(max_depth, 10.0);

  SmallSystem deeper{{1.0f, 3.5f}, {1.0f, 2.0f}};
  max_depth = 0.0;
  (void)BuildCrownLsSystem(deeper.tree, deeper.observations, max_depth);
  EXPECT_EQ(max_depth, 3.5);
}

TEST(CrownCorrectionsTest, ParsesTheFirstThreeFiniteNumbers) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::array<double, 3>> expected;
  };
  const std::vector<Case> cases = {
      {"solver lines", "  0.00100000 \r\n -0.50000000 \r\n  2.00000000 \r\n", std::array{0.001, -0.5, 2.0}},
      {"one line, tabs", "1\t2 3", std::array{1.0, 2.0, 3.0}},
      {"more than three", "1 2 3 4 x", std::array{1.0, 2.0, 3.0}},
      {"two only", "1\r\n2\r\n", std::nullopt},
      {"empty", "", std::nullopt},
      {"not a number", "1 x 3", std::nullopt},
      {"not finite", "1 nan 3", std::nullopt},
      {"overflow", "1 1e999 3", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<CrownCorrections> parsed = ParseCrownCorrections(c.text);
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (!parsed) continue;
    EXPECT_EQ(parsed->a, (*c.expected)[0]);
    EXPECT_EQ(parsed->b, (*c.expected)[1]);
    EXPECT_EQ(parsed->c, (*c.expected)[2]);
  }
}

// Echoes on the envelope a 0.08, b 0.8, c 0.3 of a 20 m tree, with the top as observation 1.
CrownObservations EnvelopeObservations(double noise) {
  CrownObservations observations;
  observations.Add(0.0f, 0.0f, {});
  for (int k = 1; k <= 40; ++k) {
    const double d = 0.15 * k;
    const double r = 0.08 * 20.0 * std::pow(std::sin(4.0 * d / 20.0), 0.8) + 0.3;
    observations.Add(static_cast<float>(r + noise * ((k % 3) - 1)), static_cast<float>(d), {});
  }
  return observations;
}

TEST_F(CrownHandOverTest, TheLibrarySolvesAsTheInProcessSolver) {
  calc::CalcLibrary library;
  LibraryCrownSolver through_files(library);
  test::InProcessCrownSolver in_process;
  CrownModelRecord tree{0.0, 0.0, 120.0f, 20.0f, 41, 0.1, 0.75, 0.5};
  CrownObservations a = EnvelopeObservations(0.05);
  CrownObservations b = a;
  double rmse_a = 0.0;
  double rmse_b = 0.0;
  double depth = 0.0;
  const std::optional<CrownCorrections> from_files = through_files.Solve(tree, a, rmse_a, depth);
  const std::optional<CrownCorrections> in_memory = in_process.Solve(tree, b, rmse_b, depth);
  ASSERT_TRUE(from_files) << through_files.Problem();
  ASSERT_TRUE(in_memory);
  EXPECT_NEAR(from_files->a, in_memory->a, 1e-8);
  EXPECT_NEAR(from_files->b, in_memory->b, 1e-8);
  EXPECT_NEAR(from_files->c, in_memory->c, 1e-8);
  EXPECT_EQ(rmse_a, rmse_b);
  EXPECT_EQ(through_files.Solves(), 1);
  EXPECT_EQ(through_files.LinesWritten(), 1 + 5 * 41);
}

TEST_F(CrownHandOverTest, AFailedSolveGivesNoCorrectionsAndNeverAnEarlierOne) {
  // A correction file of an earlier solve stands; every row lies at depth 0, so the design has
  // only its column of ones and the normal equations no unique solution.
  root_.Write("c/Data/corr_vectN.txt", "  0.10000000 \r\n  0.20000000 \r\n  0.30000000 \r\n");
  calc::CalcLibrary library;
  LibraryCrownSolver solver(library);
  SmallSystem system{{1.0f, 0.0f}, {2.0f, 0.0f}, {3.0f, 0.0f}};
  double rmse = 0.0;
  double depth = 0.0;
  EXPECT_EQ(solver.Solve(system.tree, system.observations, rmse, depth), std::nullopt);
  EXPECT_FALSE(solver.Problem().empty());
  EXPECT_FALSE(std::filesystem::exists(root_.Path() / "c" / "Data" / "corr_vectN.txt"));
}

// Answers each solve from a script: the corrections (none for a failed solve) and the root mean
// square it reports; records the parameters each system was built at.
class ScriptedSolver : public CrownSolver {
 public:
  struct Step {
    std::optional<CrownCorrections> corrections;
    double rmse = 0.5;
  };
  explicit ScriptedSolver(std::deque<Step> steps) : steps_(std::move(steps)) {}
  std::optional<CrownCorrections> Solve(const CrownModelRecord& tree, CrownObservations&, double& Rmse,
                                        double&) override {
    built_at.push_back({tree.A, tree.B, tree.C});
    const Step step = steps_.empty() ? Step{CrownCorrections{0.01, 0.01, 0.01}} : steps_.front();
    if (!steps_.empty()) steps_.pop_front();
    Rmse = step.rmse;
    return step.corrections;
  }
  std::vector<std::array<double, 3>> built_at;

 private:
  std::deque<Step> steps_;
};

TEST(IterateCrownFitTest, StopsWithoutApplyingTheLastCorrections) {
  struct Case {
    const char* name;
    std::deque<ScriptedSolver::Step> steps;
    int last_update;
    int iterations;
    bool converged;
    bool failed;
    std::array<double, 3> final;
    int applied;
  };
  const CrownCorrections small{0.0009, -0.0009, 0.0009};
  const CrownCorrections step{0.01, 0.02, 0.03};
  const std::vector<Case> cases = {
      {"converges at once", {{small}}, 15, 1, true, false, {0.1, 0.75, 0.5}, 0},
      {"converges at the third", {{step}, {step}, {small}}, 15, 3, true, false, {0.12, 0.79, 0.56}, 2},
      {"never converges: 16 solves", {}, 15, 16, false, false, {0.1 + 0.15, 0.75 + 0.15, 0.5 + 0.15}, 15},
      {"never converges: 21 solves", {}, 20, 21, false, false, {0.1 + 0.2, 0.75 + 0.2, 0.5 + 0.2}, 20},
      {"a solve fails", {{step}, {std::nullopt}}, 15, 1, false, true, {0.11, 0.77, 0.53}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSolver solver(c.steps);
    CrownModelRecord tree{0.0, 0.0, 0.0f, 20.0f, 3, 0.1, 0.75, 0.5};
    CrownObservations observations;
    double rmse = 0.0;
    double depth = 0.0;
    std::vector<int> applied;
    const CrownIteration result =
        IterateCrownFit(tree, observations, rmse, depth, solver, c.last_update,
                        [&](int k, const CrownModelRecord&, double) { applied.push_back(k); });
    EXPECT_EQ(result.iterations, c.iterations);
    EXPECT_EQ(result.converged, c.converged);
    EXPECT_EQ(result.solve_failed, c.failed);
    EXPECT_NEAR(tree.A, c.final[0], 1e-12);
    EXPECT_NEAR(tree.B, c.final[1], 1e-12);
    EXPECT_NEAR(tree.C, c.final[2], 1e-12);
    EXPECT_EQ(static_cast<int>(applied.size()), c.applied);
  }
}

TEST(IterateCrownFitTest, ARunawayFitStartsAgainFromTheResetValues) {
  // A correction that turns b negative, and one applied at a root mean square above 3 m: each
  // next system is built at a 0.15, b 0.7, c 0.6; the iteration count goes on.
  ScriptedSolver solver({{CrownCorrections{0.0, -0.8, 0.0}},
                         {CrownCorrections{0.01, 0.01, 0.01}, 3.01},
                         {CrownCorrections{0.01, 0.01, 0.01}, 3.0},
                         {CrownCorrections{0.0, 0.0, 0.0}}});
  CrownModelRecord tree{0.0, 0.0, 0.0f, 20.0f, 3, 0.1, 0.75, 0.5};
  CrownObservations observations;
  double rmse = 0.0;
  double depth = 0.0;
  const CrownIteration result = IterateCrownFit(tree, observations, rmse, depth, solver, 15);
  EXPECT_EQ(result.iterations, 4);
  ASSERT_EQ(solver.built_at.size(), 4u);
  EXPECT_EQ(solver.built_at[1], (std::array{0.15, 0.7, 0.6}));
  EXPECT_EQ(solver.built_at[2], (std::array{0.15, 0.7, 0.6}));
  EXPECT_NEAR(solver.built_at[3][0], 0.16, 1e-12);  // 3.0 is not above 3: the correction stays
}

}  // namespace
}  // namespace quorv::laser
