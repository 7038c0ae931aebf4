// End to end on the small sample scene: with its DEM loaded and the 3D solution on a tree top,
// the laser overlays draw the echoes of the solution's tile where the images see them; the text
// export and the density map give the tiles' echoes and counts.
#include <gtest/gtest.h>
#include <QAction>
#include <QColor>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "common/paths.h"
#include "e2e/scene_fixture.h"
#include "heightmodels/raster_model.h"
#include "laser/als_tiles.h"
#include "laser/echo_overlays.h"
#include "scene/scene.h"

namespace quorv::shell {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      for (std::size_t k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
    }
  }
  return m;
}

// Where a ground point lies in a tile, worked out from the image's header values alone: the
// rotation built from its three elementary rotations, the collinearity equations, the affine to
// pixels, the tile's window and zoom; then one pixel up and left, where the overlays set a dot.
std::optional<QPointF> DotOf(const photogrammetry::ImageRecord& image, const overlay::TileRecord& tile,
                             double X, double Y, double Z) {
  const double w = image.Omega;
  const double p = image.Phi;
  const double k = image.Kappa;
  const Matrix rx{{{1, 0, 0}, {0, std::cos(w), -std::sin(w)}, {0, std::sin(w), std::cos(w)}}};
  const Matrix ry{{{std::cos(p), 0, std::sin(p)}, {0, 1, 0}, {-std::sin(p), 0, std::cos(p)}}};
  const Matrix rz{{{std::cos(k), -std::sin(k), 0}, {std::sin(k), std::cos(k), 0}, {0, 0, 1}}};
  const Matrix r = Multiply(Multiply(rx, ry), rz);
  const std::array<double, 3> d{X - image.X0, Y - image.Y0, Z - image.Z0};
  std::array<double, 3> camera{};  // R transposed times d
  for (std::size_t i = 0; i < 3; ++i) camera[i] = r[0][i] * d[0] + r[1][i] * d[1] + r[2][i] * d[2];
  if (camera[2] >= 0.0) return std::nullopt;  // behind the camera
  const double x = -image.CameraConstant * camera[0] / camera[2];
  const double y = -image.CameraConstant * camera[1] / camera[2];
  const double column = image.A1 * x + image.A2 * y + image.A0;
  const double row_up = image.B1 * x + image.B2 * y + image.B0;
  const double row = image.FullHeight - 1 - row_up;
  return QPointF((column - (tile.FirstColumn + image.ColumnOffset)) * tile.ZoomX - 1.0,
                 (row - (tile.FirstRow + image.RowOffset)) * tile.ZoomY - 1.0);
}

// "0.00" without the program's number writer (a value that rounds to zero has no sign).
std::string Fixed2(double value) {
  std::array<char, 64> text{};
  const auto end =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 2).ptr;
  const std::string written(text.data(), end);
  return written == "-0.00" ? "0.00" : written;
}

struct Echo {
  photogrammetry::XyzRecord at;
  std::int32_t tree = -1;  // whose crown; -1 the ground (2004: not known)
};

class SceneLaserOverlayEndToEndTest : public test::SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    truth_ = MakeSmallSceneWithImagesAndDem();
    ASSERT_TRUE(session().height_models.RasterDemLoaded);
    const scene::TruthPoint& top = truth_.solution_point;
    SetSolution(top.X, top.Y, top.Z);
    form().MenuAction("Center_to_xyz_click")->trigger();
    ui->messages.clear();
    for (std::size_t t = 0; t < truth_.tree_tops.size(); ++t) {
      if (truth_.tree_tops[t].X == top.X && truth_.tree_tops[t].Y == top.Y)
        tree_ = static_cast<std::int32_t>(t);
    }
    ASSERT_GE(tree_, 0);
    ramp_ = ReadRamp();
    ASSERT_EQ(ramp_.size(), 64u);
  }

  // The ramp's entries, red, green, blue, from the scene's file.
  std::vector<QRgb> ReadRamp() {
    const std::string text = test::TempRoot::Read(truth_.colour_ramp_file);
    std::vector<int> numbers;
    for (std::size_t at = 0; at < text.size();) {
      int value = 0;
      const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
      if (error == std::errc()) {
        numbers.push_back(value);
        at = static_cast<std::size_t>(end - text.data());
      } else {
        ++at;
      }
    }
    std::vector<QRgb> entries;
    for (std::size_t k = 0; k + 2 < numbers.size(); k += 3) {
      entries.push_back(qRgb(numbers[k], numbers[k + 1], numbers[k + 2]));
    }
    return entries;
  }

  std::optional<double> Ground(double x, double y) {
    const heightmodels::RasterHeightModels& m = session().height_models;
    const std::optional<float> cell = heightmodels::RasterCellAt(m.RasterDemHeader, m.RasterDemGrid, x, y);
    if (!cell) return std::nullopt;
    return static_cast<double>(*cell);
  }

  const scene::AlsTileTruth& SolutionTile(const std::vector<scene::AlsTileTruth>& tiles) {
    const std::string name = laser::AlsTileName(truth_.solution_point.X, truth_.solution_point.Y,
                                                laser::kAlsOriginX, laser::kAlsOriginY);
    for (const scene::AlsTileTruth& tile : tiles) {
      if (tile.name == name) return tile;
    }
    ADD_FAILURE() << "no tile " << name;
    return tiles.front();
  }

  // The echoes of the solution's tile that the campaign's rules select, in file order.
  std::vector<Echo> Selected2006Or2007(laser::Campaign campaign) {
    const bool is2006 = campaign == laser::Campaign::k2006;
    const scene::AlsTileTruth& tile = SolutionTile(is2006 ? truth_.als2006_tiles : truth_.als2007_tiles);
    std::vector<Echo> echoes;
    for (const scene::AlsPulseTruth& pulse : tile.pulses) {
      const laser::AlsPulseRecord& r = pulse.record;
      for (std::size_t k = 0; k < 4; ++k) {
        const photogrammetry::XyzRecord& e = r.Echoes[k];
        if (!(r.Ranges[k] > 0.0)) continue;  // an unused slot
        if (!(std::hypot(e.X - truth_.solution_point.X, e.Y - truth_.solution_point.Y) < 150.0)) continue;
        if (is2006 && !(r.SensorXYZ.Z > 1000.0)) continue;
        if (!is2006) {
          const std::optional<double> ground = Ground(e.X, e.Y);
          if (r.EchoCount != 1 || !ground || !(e.Z - *ground > 6.0)) continue;
        }
        echoes.push_back({e, pulse.trees[k]});
      }
    }
    return echoes;
  }

  std::vector<Echo> Selected2004() {
    const scene::TruthPoint& s = truth_.solution_point;
    const std::string name = laser::AlsTileName(s.X, s.Y, laser::kAls2004OriginX, laser::kAls2004OriginY);
    laser::Als2004Tile tile(common::MapPath("d:\\data\\laser\\" + name + ".bin"));
    std::vector<Echo> echoes;
    for (std::int64_t i = 1; i <= tile.Count(); ++i) {
      const laser::Als2004PulseRecord p = tile.ReadAls2004Pulse(i).value();
      const float z = p.EchoB.Z + 0.18f;
      const std::optional<double> ground = Ground(p.EchoB.X, p.EchoB.Y);
      if (!(std::hypot(p.EchoB.X - s.X, p.EchoB.Y - s.Y) < 1.0) || !ground) continue;
      const double h = z - *ground;
      if (h != 1.0 && h < 2.0) echoes.push_back({{p.EchoB.X, p.EchoB.Y, z}, -1});
    }
    return echoes;
  }

  // Each tile holds one dot an echo, and every dot lies within one pixel of the independent
  // position of a selected echo, as every such position of a dot.
  void ExpectDotsAtTheEchoes(laser::Campaign campaign, const std::vector<Echo>& selected) {
    const session::Session& s = session();
    const common::OrRefusal<laser::EchoOverlay> overlay =
        laser::PlotAlsEchoes(campaign, s.solution.SolutionXYZ, s.height_models, s.images, s.view.TileRecords);
    ASSERT_TRUE(overlay.has_value());
    EXPECT_EQ(overlay->echoes_drawn, static_cast<std::int64_t>(selected.size()));
    for (int j = 0; j < ImageCount(); ++j) {
      SCOPED_TRACE("tile " + std::to_string(j));
      const auto slot = static_cast<std::size_t>(j);
      std::vector<QPointF> expected;
      for (const Echo& e : selected) {
        const std::optional<QPointF> dot =
            DotOf(s.images.ImageRecords[slot], Tile(j), e.at.X, e.at.Y, e.at.Z);
        ASSERT_TRUE(dot.has_value());
        expected.push_back(*dot);
      }
      std::vector<QPointF> dots;
      for (const overlay::DrawOp& op : overlay->ops) {
        if (op.tile != j || op.kind != overlay::DrawOp::Kind::ColouredPoints) continue;
        for (const overlay::ColouredPoint& p : op.coloured_points) dots.emplace_back(p.x, p.y);
      }
      EXPECT_EQ(dots.size(), selected.size());
      EXPECT_EQ(Unmatched(dots, expected), 0u) << "dots without an echo within one pixel";
      EXPECT_EQ(Unmatched(expected, dots), 0u) << "echoes without a dot within one pixel";
    }
  }

  // How many of `points` have none of `others` within one pixel.
  static std::size_t Unmatched(const std::vector<QPointF>& points, const std::vector<QPointF>& others) {
    std::multimap<std::pair<int, int>, QPointF> by_pixel;
    for (const QPointF& o : others) {
      by_pixel.insert({{static_cast<int>(std::floor(o.x())), static_cast<int>(std::floor(o.y()))}, o});
    }
    std::size_t unmatched = 0;
    for (const QPointF& p : points) {
      bool found = false;
      const int px = static_cast<int>(std::floor(p.x()));
      const int py = static_cast<int>(std::floor(p.y()));
      for (int dx = -1; dx <= 1 && !found; ++dx) {
        for (int dy = -1; dy <= 1 && !found; ++dy) {
          const auto [from, to] = by_pixel.equal_range({px + dx, py + dy});
          for (auto it = from; it != to && !found; ++it)
            found = std::hypot(it->second.x() - p.x(), it->second.y() - p.y()) <= 1.0;
        }
      }
      unmatched += found ? 0 : 1;
    }
    return unmatched;
  }

  // The menu command draws into every tile: at the dot of each selected echo of the solution's
  // tree that falls inside a tile, the tile shows a colour of the ramp. Returns how many such
  // echoes there were.
  std::size_t ExpectTheTreesEchoesDrawn(const char* item, const std::vector<Echo>& selected, bool only_tree) {
    form().MenuAction(item)->trigger();
    EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{});
    std::size_t echoes = 0;
    for (const Echo& e : selected) {
      if (only_tree && e.tree != tree_) continue;
      ++echoes;
      for (int j = 0; j < ImageCount(); ++j) {
        const auto slot = static_cast<std::size_t>(j);
        const std::optional<QPointF> dot =
            DotOf(session().images.ImageRecords[slot], Tile(j), e.at.X, e.at.Y, e.at.Z);
        const QImage image = form().Picture1[slot]->Image();
        const QPoint pixel(static_cast<int>(std::lround(dot->x())), static_cast<int>(std::lround(dot->y())));
        if (!image.rect().contains(pixel)) continue;
        EXPECT_NE(std::find(ramp_.begin(), ramp_.end(), image.pixel(pixel) | 0xFF000000u), ramp_.end())
            << item << ": tile " << j << " at " << pixel.x() << ", " << pixel.y();
      }
    }
    return echoes;
  }

  scene::SceneTruth truth_;
  std::int32_t tree_ = -1;
  std::vector<QRgb> ramp_;
};

TEST_F(SceneLaserOverlayEndToEndTest, EachOverlayDrawsTheEchoesOfTheTreeWhereTheImagesSeeIt) {
  struct Case {
    const char* item;
    laser::Campaign campaign;
  };
  for (const Case& c :
       {Case{"Print_ALS_near_solution", laser::Campaign::k2006},
        Case{"Plot_ALS_2007", laser::Campaign::k2007}, Case{"plot_als_bin_file", laser::Campaign::k2004}}) {
    SCOPED_TRACE(c.item);
    const std::vector<Echo> selected =
        c.campaign == laser::Campaign::k2004 ? Selected2004() : Selected2006Or2007(c.campaign);
    ExpectDotsAtTheEchoes(c.campaign, selected);
    // 2004: the ground under the tree within 1 m of its top; 2006 and 2007: its crown.
    const bool crown = c.campaign != laser::Campaign::k2004;
    EXPECT_GT(ExpectTheTreesEchoesDrawn(c.item, selected, crown), 0u);
    form().MenuAction("Center_to_xyz_click")->trigger();  // renders the views again, without dots
  }
}

TEST_F(SceneLaserOverlayEndToEndTest, TheExportAndTheDensityMapGiveTheTilesEchoesAndCounts) {
  // The block of the export and the area of the density map lie west of the scene's forest: the
  // scene's tiles are put under names of the block (its first and last tile), as they are.
  const std::vector<scene::AlsTileTruth>& tiles = truth_.als2007_tiles;
  ASSERT_GE(tiles.size(), 2u);
  const std::filesystem::path folder = tiles.front().file.parent_path();
  std::filesystem::copy_file(tiles[0].file, folder / "064_067.bin");
  std::filesystem::copy_file(tiles[1].file, folder / "075_081.bin");
  form().MenuAction("Print_ALS_in_ASCII")->trigger();

  std::string expected;
  std::int64_t outside = 0;
  for (const scene::AlsTileTruth* tile : {&tiles[0], &tiles[1]}) {
    for (const scene::AlsPulseTruth& pulse : tile->pulses) {
      const laser::AlsPulseRecord& r = pulse.record;
      for (int m = 1; m <= r.EchoCount; ++m) {
        const auto slot = static_cast<std::size_t>(4 - m);
        const photogrammetry::XyzRecord& e = r.Echoes[slot];
        const std::optional<double> ground = Ground(e.X, e.Y);
        if (!ground) {
          ++outside;
          continue;
        }
        const char code = r.EchoCount == 1 ? '0' : (m == 1 ? '1' : (m == r.EchoCount ? '3' : '2'));
        std::string intensity = std::to_string(r.Intensities[slot]);
        intensity.insert(0, intensity.size() < 3 ? 3 - intensity.size() : 0, '0');
        expected += Fixed2(e.X) + " " + Fixed2(e.Y) + " " + Fixed2(e.Z) + " " + Fixed2(e.Z - *ground) + " " +
                    intensity + " " + code + " " + std::to_string(r.AuxInteger) + " 1 \r\n";
      }
    }
  }
  EXPECT_EQ(
      test::TempRoot::Read(common::MapPath("D:\\Metsamannut_2516400_2517500_6856700_6858100_ALS_2007.txt")),
      expected);
  if (outside == 0) {
    EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{});
  } else {
    ASSERT_EQ(ui->messages.size(), 1u);
    EXPECT_NE(ui->messages[0].text.find(std::to_string(outside) + " echo(es) outside the elevation model"),
              std::string::npos)
        << ui->messages[0].text;
  }
  ui->messages.clear();

  // The density map: the 2006 and 2007 tiles of one scene position put at cell (3, 5).
  std::filesystem::copy_file(truth_.als2006_tiles[0].file,
                             truth_.als2006_tiles[0].file.parent_path() / "003_005.bin");
  std::filesystem::copy_file(tiles[0].file, folder / "003_005.bin");
  form().MenuAction("Make_Lidar_Intensity_Map")->trigger();
  EXPECT_EQ(ui->MessageTexts(), std::vector<std::string>{});
  const std::string map = test::TempRoot::Read(common::MapPath("c:\\temp\\LiDMap.raw"));
  ASSERT_EQ(map.size(), 240000u);
  // Entry [k / 4] of k = [255 d / 20], d the pulses per m² of both tiles.
  const double d =
      static_cast<double>(truth_.als2006_tiles[0].pulses.size() + tiles[0].pulses.size()) / 10000.0;
  const int entry = static_cast<int>(std::nearbyint(std::max(4.0, std::nearbyint(255.0 * d / 20.0)) / 4.0));
  const QRgb colour = ramp_[static_cast<std::size_t>(entry - 1)];
  const std::size_t cell = (5u * 200u + 3u) * 3u;
  EXPECT_EQ(qRgb(static_cast<std::uint8_t>(map[cell]), static_cast<std::uint8_t>(map[cell + 1]),
                 static_cast<std::uint8_t>(map[cell + 2])),
            colour);
  // No cell but those of the tiles there are: this one and the two put under the export's names.
  std::set<std::size_t> lit;
  for (std::size_t k = 0; k < map.size(); ++k) {
    if (map[k] != 0) lit.insert(k / 3);
  }
  EXPECT_EQ(lit, (std::set<std::size_t>{5u * 200u + 3u, 67u * 200u + 64u, 81u * 200u + 75u}));
}

}  // namespace
}  // namespace quorv::shell
