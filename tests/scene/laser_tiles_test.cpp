// The scene's laser tiles, read as the laser commands read them: the 2004 tiles, each pulse in
// the tile of its position, and the 2006 and 2007 tiles, every crown echo within its tree's
// crown envelope.
#include "scene/laser_tiles.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/paths.h"
#include "laser/als_tiles.h"
#include "scene/scene.h"
#include "support/temp_root.h"

namespace quorv::scene {
namespace {

// "000" of the 2004 tile index of a map coordinate (every index of the scene lies in 0 .. 999).
std::string TileIndex(double coordinate, double origin) {
  // Tiles are 100 m wide and floor gives the index: a coordinate 230.5 m past the origin is in
  // tile 2, named "002". The padding count below is an unsigned subtraction, so an index of four
  // digits would wrap round to a huge length instead of giving a name.
  const auto index = static_cast<int>(std::floor((coordinate - origin) / 100.0));
  std::string digits = std::to_string(index);
  return std::string(3 - digits.size(), '0') + digits;
}

TEST(SceneLaserTilesTest, TilesHoldTheBlocksPulsesWhereTheLaserToolsLookForThem) {
  test::TempRoot root;
  const SceneTruth truth = MakeScene({.small = true, .seed = 5, .root = root.Path()});
  EXPECT_EQ(test::TempRoot::Read(truth.als_path_header), "\"D:\\data\\laser\\\"\r\n");
  const AlsBlock& block = truth.als_block;
  // The terrain takes the scene's own seed, 5, and centre; with any other seed its heights would
  // not match the tiles' ground echoes.
  const Terrain terrain(5, kSceneCentreX, kSceneCentreY);
  // y0 is the block's upper edge in Y: the block runs from there down by its height, but from x0
  // up by its width.
  for (const TruthPoint& marker : truth.ground_points) {
    EXPECT_TRUE(marker.X > block.x0 && marker.X < block.x0 + block.width && marker.Y < block.y0 &&
                marker.Y > block.y0 - block.height);
  }

  std::size_t pulses = 0;
  std::size_t through_crowns = 0;
  std::size_t on_crowns = 0;
  for (const std::filesystem::path& file : truth.als_tiles) {
    SCOPED_TRACE(file.filename().string());
    EXPECT_EQ(file.parent_path(), common::MapPath("d:\\data\\laser", root.Path()));
    laser::Als2004Tile tile(file);
    ASSERT_FALSE(tile.Damaged());
    // Four bytes stand ahead of the 100-byte pulse records, so a tile of 3 pulses takes 304 bytes.
    // Pulses are numbered from 1 up to and including the count.
    ASSERT_EQ(std::filesystem::file_size(file), 4 + 100 * static_cast<std::uintmax_t>(tile.Count()));
    for (std::int64_t k = 1; k <= tile.Count(); ++k) {
      const std::optional<laser::Als2004PulseRecord> pulse = tile.ReadAls2004Pulse(k);
      ASSERT_TRUE(pulse);
      const auto ax = pulse->EchoA.X;
      const auto ay = pulse->EchoA.Y;
      const auto az = pulse->EchoA.Z;
      const auto bz = pulse->EchoB.Z;
      ASSERT_EQ(pulse->EchoB.X, ax);
      ASSERT_EQ(pulse->EchoB.Y, ay);
      ASSERT_EQ(file.filename().string(), TileIndex(ax, 2514000.0) + "_" + TileIndex(ay, 6855000.0) + ".bin");
      ASSERT_GE(az, bz);
      // Rounded to float so that the exact comparisons with the echo heights below can hold.
      const auto ground = static_cast<float>(terrain.Height(ax, ay));
      if (az > ground) ++on_crowns;
      if (az > ground && bz == ground) ++through_crowns;
      ASSERT_TRUE(bz == ground || bz == az);  // the last return: the ground, or the crown again
      // Only the two echoes are copied into a blank record, so comparing the whole records fails
      // if the tile sets another field.
      laser::Als2004PulseRecord only_echoes;  // all else zero
      only_echoes.EchoA = pulse->EchoA;
      only_echoes.EchoB = pulse->EchoB;
      ASSERT_EQ(*pulse, only_echoes);
      ++pulses;
    }
  }
  // Four pulses per m², about half of those meeting a crown getting through.
  EXPECT_EQ(pulses, static_cast<std::size_t>(4 * block.width * block.height));
  // Also keeps the two share checks below from resting on a handful of pulses. With 3000 pulses on
  // crowns, between 1001 and 1999 must get through.
  EXPECT_GT(on_crowns, pulses / 10);
  EXPECT_GT(through_crowns, on_crowns / 3);
  EXPECT_LT(through_crowns, 2 * on_crowns / 3);
}

TEST(SceneLaserTilesTest, The2006And2007TilesHoldEchoesOnTheCrownsAndTheGroundUnderThem) {
  test::TempRoot root;
  const SceneTruth truth = MakeScene({.small = true, .seed = 5, .root = root.Path()});
  const Terrain terrain(5, kSceneCentreX, kSceneCentreY);
  struct Campaign {
    laser::Campaign campaign;
    const std::vector<AlsTileTruth>* tiles;
  };
  for (const Campaign& c : {Campaign{laser::Campaign::k2006, &truth.als2006_tiles},
                            Campaign{laser::Campaign::k2007, &truth.als2007_tiles}}) {
    SCOPED_TRACE(c.campaign == laser::Campaign::k2006 ? "2006" : "2007");
    ASSERT_FALSE(c.tiles->empty());
    // The markers and the field plot lie in the tiles.
    std::set<std::string> names;
    for (const AlsTileTruth& tile : *c.tiles) names.insert(tile.name);
    std::vector<std::array<double, 2>> places;
    for (const TruthPoint& marker : truth.ground_points) places.push_back({marker.X, marker.Y});
    // The corners of the square round the plot's circle stand for the plot.
    for (const double dx : {-kFieldPlotRadius, kFieldPlotRadius}) {
      for (const double dy : {-kFieldPlotRadius, kFieldPlotRadius}) {
        places.push_back({kSceneCentreX + dx, kSceneCentreY + dy});
      }
    }
    for (const auto& [x, y] : places) {
      EXPECT_EQ(names.count(laser::AlsTileName(x, y, laser::kAlsOriginX, laser::kAlsOriginY)), 1u)
          << x << ", " << y;
    }

    const std::string prefix = laser::GetAlsTileDirectory(c.campaign);
    // Indexed directly by echo count, 1 to 4; entry 0 stays unused.
    std::array<int, 5> pulses_of_echoes{};
    std::size_t crown_echoes = 0;
    for (const AlsTileTruth& tile : *c.tiles) {
      SCOPED_TRACE(tile.name);
      // The path built from the campaign's directory and the tile name must lead to the very file
      // the scene wrote.
      ASSERT_EQ(laser::AlsTileFile(laser::AlsTileProgramPath(prefix, tile.name)), tile.file);
      const laser::AlsTile read = laser::LoadAlsTile(tile.file);
      ASSERT_FALSE(read.damaged);
      ASSERT_EQ(read.pulses.size(), tile.pulses.size());
      for (std::size_t i = 0; i < read.pulses.size(); ++i) {
        const laser::AlsPulseRecord& p = read.pulses[i];
        ASSERT_EQ(p, tile.pulses[i].record);
        const int n = p.EchoCount;
        ASSERT_TRUE(n >= 1 && n <= 4) << n;
        ++pulses_of_echoes[static_cast<std::size_t>(n)];
        ASSERT_GT(p.SensorXYZ.Z, 1000.0);
        // Starts at zero and is carried from echo to echo, so the first range must be positive and
        // each later one longer.
        double range = 0.0;
        // Echoes fill the slots from the top down: the first is in slot 3, the last in slot 4 - n.
        // With n = 2, slots 3 and 2 are used, and 1 and 0 must be zero.
        for (int slot = 3; slot >= 0; --slot) {
          const auto k = static_cast<std::size_t>(slot);
          const photogrammetry::XyzRecord& e = p.Echoes[k];
          if (slot < 4 - n) {  // unused: zero
            ASSERT_EQ(e, photogrammetry::XyzRecord{});
            ASSERT_EQ(p.Intensities[k], 0);
            ASSERT_EQ(p.Ranges[k], 0.0);
            continue;
          }
          // Echoes first to last further along the pulse, each at its range from the sensor.
          ASSERT_GT(p.Ranges[k], range);
          range = p.Ranges[k];
          const double dx = e.X - p.SensorXYZ.X;
          const double dy = e.Y - p.SensorXYZ.Y;
          const double dz = e.Z - p.SensorXYZ.Z;
          ASSERT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), range, 1e-6);
          ASSERT_GT(p.Intensities[k], 0);
          // Negative for an echo from the ground, otherwise the index of the tree in tree_tops.
          const std::int32_t tree = tile.pulses[i].trees[k];
          if (tree < 0) {
            ASSERT_EQ(slot, 4 - n);  // only the last echo reaches the ground, in the pulse's tile
            ASSERT_NEAR(e.Z, terrain.Height(e.X, e.Y), 1e-3);
            ASSERT_EQ(laser::AlsTileName(e.X, e.Y, laser::kAlsOriginX, laser::kAlsOriginY), tile.name);
            continue;
          }
          ++crown_echoes;
          const TruthPoint& top = truth.tree_tops[static_cast<std::size_t>(tree)];
          const double depth = top.Z - e.Z;
          const double L = top.tree_height;
          // Rounding may leave the depth just below zero. The envelope clamps it, as a negative
          // sine raised to a fractional power is not a number. At the top the sine is 0, leaving
          // the radius crown_c; with L = 20 and depth 5 the sine is of 1 radian.
          ASSERT_GE(depth, -1e-9);
          ASSERT_LE(depth, top.crown_length + 1e-9);
          // Inside the crown model's envelope; a first echo on it (or on the disc of the top).
          const double envelope =
              top.crown_a * L * std::pow(std::sin(4.0 * std::max(0.0, depth) / L), top.crown_b) + top.crown_c;
          const double radius = std::hypot(e.X - top.X, e.Y - top.Y);
          ASSERT_LE(radius, envelope + 1e-9) << "tree " << tree << " depth " << depth;
          // Later echoes may lie anywhere inside the envelope, but a first echo must be within
          // 0.05 of its surface. Those no further out than crown_c are left out, since on the flat
          // top the radius can be anything up to that.
          if (slot == 3 && radius > top.crown_c) {
            ASSERT_GT(radius, envelope - 0.05) << "tree " << tree << " depth " << depth;
          }
        }
      }
    }
    // Shows that the slot checks above ran for every echo count, not just for single echoes.
    for (int n = 1; n <= 4; ++n)
      EXPECT_GT(pulses_of_echoes[static_cast<std::size_t>(n)], 100) << n << " echoes";
    EXPECT_GT(crown_echoes, truth.als2006_tiles.size() * 1000);
  }
  // Unlike the 2004 header, this quoted folder has no closing backslash.
  EXPECT_EQ(test::TempRoot::Read(common::MapPath("c:\\data\\als2007_path.hdr")), "\"D:\\data\\als2007\"\r\n");
}

}  // namespace
}  // namespace quorv::scene
