// The scene's 2004 laser tiles, read as the laser tools read them, each pulse in the tile of its
// position.
#include "scene/laser_tiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/paths.h"
#include "laser/als_tiles.h"
#include "scene/scene.h"
#include "support/temp_root.h"

namespace quorv::scene {
namespace {

// "000" of the 2004 tile index of a map coordinate (every index of the scene lies in 0 .. 999).
std::string Index(double coordinate, double origin) {
  const auto index = static_cast<int>(std::floor((coordinate - origin) / 100.0));
  std::string digits = std::to_string(index);
  return std::string(3 - digits.size(), '0') + digits;
}

TEST(SceneLaserTilesTest, TilesHoldTheBlocksPulsesWhereTheLaserToolsLookForThem) {
  test::TempRoot root;
  const SceneTruth truth = MakeScene({.small = true, .seed = 5, .root = root.Path()});
  EXPECT_EQ(test::TempRoot::Read(truth.als_path_header), "\"D:\\data\\laser\\\"\r\n");
  const AlsBlock& block = truth.als_block;
  const Terrain terrain(5, kSceneCentreX, kSceneCentreY);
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
      ASSERT_EQ(file.filename().string(), Index(ax, 2514000.0) + "_" + Index(ay, 6855000.0) + ".bin");
      ASSERT_GE(az, bz);
      const auto ground = static_cast<float>(terrain.Height(ax, ay));
      if (az > ground) ++on_crowns;
      if (az > ground && bz == ground) ++through_crowns;
      ASSERT_TRUE(bz == ground || bz == az);  // the last return: the ground, or the crown again
      laser::Als2004PulseRecord only_echoes;  // all else zero
      only_echoes.EchoA = pulse->EchoA;
      only_echoes.EchoB = pulse->EchoB;
      ASSERT_EQ(*pulse, only_echoes);
      ++pulses;
    }
  }
  // Four pulses per m², about half of those meeting a crown getting through.
  EXPECT_EQ(pulses, static_cast<std::size_t>(4 * block.width * block.height));
  EXPECT_GT(on_crowns, pulses / 10);
  EXPECT_GT(through_crowns, on_crowns / 3);
  EXPECT_LT(through_crowns, 2 * on_crowns / 3);
}

}  // namespace
}  // namespace quorv::scene
