// End to end on the small sample scene, whose crowns are made of the crown model with known
// parameters: with the scene's DEM loaded, the 3D solution on a tree top and its species ticked,
// "Match Local Crown" fits the tree's crown from the 2006 echoes around it and records the crown
// diameter and the laser height in the point record and its two files.
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QObject>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/paths.h"
#include "e2e/scene_fixture.h"
#include "heightmodels/raster_model.h"
#include "laser/als_tiles.h"
#include "laser/crown_commands.h"
#include "laser/crown_intersection.h"
#include "laser/crown_local.h"
#include "scene/scene.h"

namespace quorv::shell {
namespace {

// The true envelope of a tree at depth d.
double TrueRadius(const scene::TruthPoint& tree, double d) {
  const double L = tree.tree_height;
  return tree.crown_a * L * std::pow(std::sin(4.0 * d / L), tree.crown_b) + tree.crown_c;
}

// The whitespace-separated items of a text line.
std::vector<double> Numbers(const std::string& line) {
  std::vector<double> numbers;
  std::istringstream in(line);
  std::string item;
  while (in >> item) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), value);
    EXPECT_EQ(error, std::errc()) << item;
    numbers.push_back(value);
  }
  return numbers;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A least-squares fit of r(d) = a L sin(4d/L)^b + c to (radius, depth) observations by
// Levenberg-Marquardt with the exact derivatives, from the given start.
std::array<double, 3> FitEnvelope(const std::vector<std::array<double, 2>>& obs, double L,
                                  std::array<double, 3> p) {
  const auto cost = [&](const std::array<double, 3>& q) {
    double sum = 0.0;
    for (const auto& [r, d] : obs) {
      const double e = r - (q[0] * L * std::pow(std::sin(4.0 * d / L), q[1]) + q[2]);
      sum += e * e;
    }
    return sum;
  };
  double lambda = 1e-3;
  for (int iteration = 0; iteration < 500; ++iteration) {
    double n[3][3] = {};
    double g[3] = {};
    for (const auto& [r, d] : obs) {
      const double s = std::sin(4.0 * d / L);
      const double sb = s > 0.0 ? std::pow(s, p[1]) : 0.0;
      const double j[3] = {L * sb, s > 0.0 ? p[0] * L * sb * std::log(s) : 0.0, 1.0};
      const double e = r - (p[0] * L * sb + p[2]);
      for (int u = 0; u < 3; ++u) {
        g[u] += j[u] * e;
        for (int v = 0; v < 3; ++v) n[u][v] += j[u] * j[v];
      }
    }
    // Solve (N + lambda diag N) x = g by Cramer's rule.
    double m[3][3];
    for (int u = 0; u < 3; ++u)
      for (int v = 0; v < 3; ++v) m[u][v] = n[u][v] * (u == v ? 1.0 + lambda : 1.0);
    const auto det = [](const double a[3][3]) {
      return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
             a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
             a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double dm = det(m);
    std::array<double, 3> x{};
    for (int u = 0; u < 3; ++u) {
      double c[3][3];
      for (int r = 0; r < 3; ++r)
        for (int v = 0; v < 3; ++v) c[r][v] = v == u ? g[r] : m[r][v];
      x[static_cast<std::size_t>(u)] = det(c) / dm;
    }
    const std::array<double, 3> next{p[0] + x[0], p[1] + x[1], p[2] + x[2]};
    if (next[1] > 0.0 && cost(next) < cost(p)) {
      const bool small = std::abs(x[0]) < 1e-10 && std::abs(x[1]) < 1e-10 && std::abs(x[2]) < 1e-10;
      p = next;
      lambda *= 0.3;
      if (small) break;
    } else {
      lambda *= 10.0;
    }
  }
  return p;
}

// The point sizes a widget's font takes, in order.
class FontSizes : public QObject {
 public:
  std::vector<int> sizes;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FontChange)
      sizes.push_back(static_cast<QWidget*>(watched)->font().pointSize());
    return false;
  }
};

class SceneCrownEndToEndTest : public test::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    truth_ = MakeSmallSceneWithImagesAndDem();
    ASSERT_TRUE(session().height_models.RasterDemLoaded);
    ui->messages.clear();
  }

  double Ground(double x, double y) { return heightmodels::GetRasterDemZ(session().height_models, x, y); }

  const scene::AlsTileTruth* TileOf(double x, double y) {
    const std::string name = laser::AlsTileName(x, y, laser::kAlsOriginX, laser::kAlsOriginY);
    for (const scene::AlsTileTruth& tile : truth_.als2006_tiles) {
      if (tile.name == name) return &tile;
    }
    return nullptr;
  }

  // A tree of the species standing free: no other crown within `clear` metres of its axis, its
  // crown 5 m inside the 2006 tile of its top; the tallest such tree.
  std::optional<scene::TruthPoint> FreeTree(int species, double clear) {
    std::optional<scene::TruthPoint> chosen;
    for (const scene::TruthPoint& tree : truth_.tree_tops) {
      if (tree.species != species || tree.tree_height < 11.0 || TileOf(tree.X, tree.Y) == nullptr) continue;
      const double ex = std::fmod(tree.X - laser::kAlsOriginX, laser::kAlsTileSize);
      const double ey = std::fmod(tree.Y - laser::kAlsOriginY, laser::kAlsTileSize);
      if (std::min({ex, ey, laser::kAlsTileSize - ex, laser::kAlsTileSize - ey}) < 5.0) continue;
      const bool free =
          std::all_of(truth_.tree_tops.begin(), truth_.tree_tops.end(), [&](const scene::TruthPoint& o) {
            return (o.X == tree.X && o.Y == tree.Y) ||
                   std::hypot(o.X - tree.X, o.Y - tree.Y) - o.crown_radius > clear;
          });
      if (free && (!chosen || tree.tree_height > chosen->tree_height)) chosen = tree;
    }
    return chosen;
  }

  // The observations of a local match at the true top, gathered from the scene's pulses: the top
  // on the axis, then every echo of the top's tile below the top + 0.5 m within the crown radius
  // predicted for the species (dm: pine 0.1636 x + 13, spruce 0.15 x + 14, birch 0.214 x + 8 of
  // the height x in dm, 95 % of half of it), the highest one left out, those more than 0.6 H and
  // less than H + 1 above the DEM that lie inside the start envelope.
  struct Gathered {
    std::vector<std::array<double, 2>> obs;  // radius, depth
    std::array<double, 3> start{};
    double highest = 0.0;  // the highest observation's height above the DEM
  };
  Gathered Observations(const scene::TruthPoint& tree, int species, double H) {
    Gathered g;
    const double x = 10.0 * H;
    const double diameter = species == 1   ? 0.1636 * x + 13.0
                            : species == 3 ? 0.214 * x + 8.0
                                           : 0.15 * x + 14.0;
    const double R = 0.95 * diameter / 10.0 / 2.0;
    g.start =
        species == 3 ? std::array<double, 3>{1.2 * R / H, 0.25, 0.3} : std::array<double, 3>{R / H, 0.7, 0.3};
    std::vector<std::array<double, 2>> candidates;  // height, radius
    for (const scene::AlsPulseTruth& pulse : TileOf(tree.X, tree.Y)->pulses) {
      for (const photogrammetry::XyzRecord& e : pulse.record.Echoes) {
        const double radius = std::hypot(e.X - tree.X, e.Y - tree.Y);
        if (e.X <= 1.0 || !(e.Z < tree.Z + 0.5) || !(radius < R)) continue;
        candidates.push_back(
            {static_cast<double>(static_cast<float>(e.Z) - static_cast<float>(Ground(e.X, e.Y))), radius});
      }
    }
    std::sort(candidates.begin(), candidates.end());
    if (!candidates.empty()) candidates.pop_back();
    g.obs.push_back({0.0, 0.0});
    for (const auto& [h, radius] : candidates) {
      if (!(h < H + 1.0) || !(h > 0.6 * H)) continue;
      const double depth = std::max(0.0, H - h);
      if (g.start[0] * H * std::pow(std::sin(4.0 * depth / H), g.start[1]) + g.start[2] > radius) {
        g.obs.push_back({radius, depth});
        g.highest = std::max(g.highest, h);
      }
    }
    return g;
  }

  scene::SceneTruth truth_;
};

// A free-standing tree of each species, its top measured: the crown diameter lies within 10 % of
// the true envelope's and equals an independent fit of the match's observations (the top among
// them, which pulls c toward 0); the laser height is the highest crown echo the match takes (the
// highest of all left out, so it may lie some decimetres below the true top).
TEST_F(SceneCrownEndToEndTest, MatchLocalCrownGivesTheTreesCrownDiameterAndLaserHeight) {
  for (int species = 1; species <= 3; ++species) {
    SCOPED_TRACE("species " + std::to_string(species));
    const std::optional<scene::TruthPoint> found = FreeTree(species, 3.0);
    ASSERT_TRUE(found.has_value());
    const scene::TruthPoint& tree = *found;
    for (int box = 0; box < 4; ++box)
      form().Check2[static_cast<std::size_t>(box)]->setChecked(box == species - 1);
    SetSolution(tree.X, tree.Y, tree.Z);
    ui->messages.clear();
    std::filesystem::remove(common::MapPath(laser::kCrownParametersFile));
    std::filesystem::remove(common::MapPath(laser::kTestMeasuresFile));
    QFont font = form().Label10->font();
    font.setPointSize(12);
    form().Label10->setFont(font);
    FontSizes fonts;
    form().Label10->installEventFilter(&fonts);
    form().MenuAction("Match_Local_Crown")->trigger();
    form().Label10->removeEventFilter(&fonts);
    EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{});
    // The status line is in size 9 while the envelope is drawn, then in 8.
    EXPECT_EQ(fonts.sizes, (std::vector<int>{9, 8}));

    const photogrammetry::PointDataRecord& p = session().records.PointData;
    const double G = Ground(tree.X, tree.Y);
    const double H = tree.Z - G;
    const double true_diameter = 2.0 * TrueRadius(tree, 0.4 * tree.tree_height);
    const Gathered gathered = Observations(tree, species, H);
    const std::array<double, 3> fit = FitEnvelope(gathered.obs, H, gathered.start);
    const double fit_diameter = 2.0 * (fit[0] * H * std::pow(std::sin(1.6), fit[1]) + fit[2]);
    std::printf(
        "species %d tree at %.2f, %.2f, L %.2f, a %.4f b %.2f c %.2f: %zu observations, Dcrm %.3f m, "
        "true %.3f m (%+.1f %%), independent fit %.3f m (a %.4f b %.3f c %.3f; match a %.4f b %.3f c "
        "%.3f); laser height %.3f m, true top %.3f m above the DEM (%+.3f m)\n",
        species, tree.X, tree.Y, tree.tree_height, tree.crown_a, tree.crown_b, tree.crown_c,
        gathered.obs.size(), p.CrownValue2, true_diameter,
        100.0 * (p.CrownValue2 - true_diameter) / true_diameter, fit_diameter, fit[0], fit[1], fit[2],
        p.CrownParamA, p.CrownParamB, p.CrownParamC, p.CrownValue3, H, p.CrownValue3 - H);
    EXPECT_NEAR(p.CrownValue2, true_diameter, 0.1 * true_diameter);
    EXPECT_NEAR(p.CrownValue2, fit_diameter, 0.01 * fit_diameter);
    EXPECT_NEAR(p.CrownValue3, gathered.highest, 1e-4);
    EXPECT_LE(p.CrownValue3, H + 0.01);
    EXPECT_EQ(p.Species, species);
    EXPECT_FLOAT_EQ(p.DtmZ, static_cast<float>(G));
    EXPECT_FLOAT_EQ(p.TreeHeight, static_cast<float>(H));
    EXPECT_TRUE(session().modes.trees.CrownModelDone);
    session().modes.trees.CrownModelDone = false;

    // The test-measures line from its ninth print zone: X, Y, the top, L, the laser height, the
    // laser stem diameter, (no photo stem diameter), the photo crown diameter 0, Dcrm, 0, the root
    // mean square, the species.
    const std::vector<std::string> measures =
        Lines(test::TempRoot::Read(common::MapPath(laser::kTestMeasuresFile)));
    ASSERT_EQ(measures.size(), 1u);
    EXPECT_EQ(measures[0].find_first_not_of(' '), 113u);  // the blank of a positive number first
    const std::vector<double> items = Numbers(measures[0]);
    ASSERT_EQ(items.size(), 11u) << measures[0];
    EXPECT_NEAR(items[0], tree.X, 1e-6);
    EXPECT_NEAR(items[1], tree.Y, 1e-6);
    EXPECT_NEAR(items[3], H, 1e-4);
    EXPECT_NEAR(items[4], p.CrownValue3, 1e-4);
    EXPECT_GT(items[5], 0.0);
    EXPECT_EQ(items[6], 0.0);
    EXPECT_NEAR(items[7], p.CrownValue2, 1e-5);
    EXPECT_NEAR(items[9], p.CrownValue1, 1e-5);
    EXPECT_EQ(items[10], species);
    // One parameter line per applied iteration, numbered from 1, each with the tree's point count.
    const std::vector<std::string> parameters =
        Lines(test::TempRoot::Read(common::MapPath(laser::kCrownParametersFile)));
    ASSERT_FALSE(parameters.empty());
    for (std::size_t k = 0; k < parameters.size(); ++k) {
      const std::vector<double> line = Numbers(parameters[k]);
      ASSERT_EQ(line.size(), 7u);
      EXPECT_EQ(line[0], static_cast<double>(k + 1));
      EXPECT_EQ(line[1], static_cast<double>(gathered.obs.size()));
    }
  }
}

// The allometry run on the open square about a marker: every tree there taller than 10 m is found
// with its top within 1 m, and no tree is found where there is none.
TEST_F(SceneCrownEndToEndTest, TheAllometryRunFindsTheTallTreesOfTheOpenSquare) {
  const scene::TruthPoint& centre = truth_.open_square;
  const double half = truth_.open_square_half_width;
  std::vector<scene::TruthPoint> tall;
  int short_trees = 0;
  for (const scene::TruthPoint& tree : truth_.tree_tops) {
    if (!(std::abs(tree.X - centre.X) < half + tree.crown_radius &&
          std::abs(tree.Y - centre.Y) < half + tree.crown_radius))
      continue;
    // Only the square's own trees reach into it, each wholly inside.
    EXPECT_LT(std::abs(tree.X - centre.X), half - tree.crown_radius);
    EXPECT_LT(std::abs(tree.Y - centre.Y), half - tree.crown_radius);
    (tree.tree_height > 10.0 ? tall.push_back(tree) : void(++short_trees));
  }
  EXPECT_GE(tall.size(), 5u);
  EXPECT_LE(tall.size(), 15u);
  EXPECT_EQ(short_trees, 1);

  form().Check2[0]->setChecked(true);
  SetSolution(centre.X, centre.Y, centre.Z);
  ui->answers.push_back(common::MessageAnswer::Ok);  // the density message
  ui->answers.push_back(common::MessageAnswer::Yes);
  form().Image_Lidar_Allometry_Algorithm_Click();
  ASSERT_EQ(ui->MessageTexts().size(), 2u);
  EXPECT_EQ(ui->messages[1].text, laser::kStartCrownFitting);

  // The same run through the core, for the trees it keeps.
  const session::Session& s = session();
  const laser::CrownViews views{s.images, s.view.TileRecords};
  const common::OrRefusal<laser::AllometryPlot> plot =
      laser::PlotAllometryEchoes(s.solution.SolutionXYZ, s.height_models, views);
  ASSERT_TRUE(plot.has_value());
  laser::LibraryCrownSolver solver(form().calc());
  const laser::AllometryReport report =
      laser::RunAllometry(*plot, s.solution.SolutionXYZ, s.height_models, 1, solver, views, {}, {});
  ASSERT_FALSE(report.statuses.empty());
  EXPECT_EQ(Status(), report.statuses.back());

  const auto distance = [](const laser::CrownModelRecord& found, const scene::TruthPoint& tree) {
    return std::sqrt((found.X - tree.X) * (found.X - tree.X) + (found.Y - tree.Y) * (found.Y - tree.Y) +
                     (found.TopZ - tree.Z) * (found.TopZ - tree.Z));
  };
  for (const scene::TruthPoint& tree : tall) {
    double nearest = 1e9;
    const laser::CrownModelRecord* match = nullptr;
    for (const laser::CrownModelRecord& found : report.trees) {
      if (distance(found, tree) < nearest) {
        nearest = distance(found, tree);
        match = &found;
      }
    }
    std::printf("tree at %.2f, %.2f, L %.2f: found top %.2f m off", tree.X, tree.Y, tree.tree_height,
                nearest);
    if (match != nullptr)
      std::printf(" (L %.2f, a %.4f b %.3f c %.3f; true a %.4f b %.3f c %.3f)", match->L, match->A, match->B,
                  match->C, tree.crown_a, tree.crown_b, tree.crown_c);
    std::printf("\n");
    EXPECT_LT(nearest, 1.0) << "tree at " << tree.X << ", " << tree.Y;
  }
  for (const laser::CrownModelRecord& found : report.trees) {
    const bool real = std::any_of(tall.begin(), tall.end(),
                                  [&](const scene::TruthPoint& tree) { return distance(found, tree) < 1.0; });
    EXPECT_TRUE(real) << "a tree found at " << found.X << ", " << found.Y << ", " << found.TopZ;
  }
  for (const std::string& status : report.statuses) std::printf("  %s\n", status.c_str());
}

// The crown intersection on the scene's exotics list: the tree over a missing tile is skipped and
// named; every other tree gives one line for each pulse with echoes in the top 40 % of its crown.
TEST_F(SceneCrownEndToEndTest, TheCrownIntersectionSkipsTheTreeWithoutATileAndListsTheOthers) {
  const std::vector<scene::TruthPoint>& trees = truth_.exotic_trees;
  ASSERT_GE(trees.size(), 3u);
  ASSERT_LT(truth_.exotic_missing_tile, trees.size());
  form().MenuAction("Crown_Intersection_For_LiDAR")->trigger();
  EXPECT_EQ(ui->MessageTexts(),
            std::vector<std::string>{std::to_string(1) + " of " + std::to_string(trees.size()) +
                                     " trees had no laser data: the tree of record " +
                                     std::to_string(truth_.exotic_missing_tile + 1)});
  EXPECT_EQ(form().windowTitle().toStdString(), std::to_string(trees.size()));

  const std::vector<std::string> lines =
      Lines(test::TempRoot::Read(common::MapPath(laser::kExoticsOutputFile)));
  const auto fixed2 = [](double v) {
    std::array<char, 64> text{};
    const auto end =
        std::to_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed, 2).ptr;
    return std::string(text.data(), end);
  };
  std::size_t total = 0;
  for (std::size_t k = 0; k < trees.size(); ++k) {
    SCOPED_TRACE("tree " + std::to_string(k + 1));
    const scene::TruthPoint& tree = trees[k];
    const std::string prefix = fixed2(tree.X) + "," + fixed2(tree.Y) + ",";
    const auto written = static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(),
                      [&prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
    const scene::AlsTileTruth* tile = TileOf(tree.X, tree.Y);
    if (k == truth_.exotic_missing_tile) {
      EXPECT_EQ(tile, nullptr);
      EXPECT_EQ(written, 0u);
      continue;
    }
    ASSERT_NE(tile, nullptr);
    std::size_t expected = 0;
    for (const scene::AlsPulseTruth& pulse : tile->pulses) {
      expected += std::any_of(pulse.record.Echoes.begin(), pulse.record.Echoes.end(),
                              [&](const photogrammetry::XyzRecord& e) {
                                return std::hypot(e.X - tree.X, e.Y - tree.Y) < tree.crown_radius &&
                                       tree.Z - e.Z < 0.4 * tree.crown_length;
                              })
                      ? 1u
                      : 0u;
    }
    EXPECT_GT(expected, 0u);
    EXPECT_EQ(written, expected);
    total += written;
  }
  EXPECT_EQ(lines.size(), total);
}

}  // namespace
}  // namespace quorv::shell
