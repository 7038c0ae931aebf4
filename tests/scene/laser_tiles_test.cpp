// The scene's 2004 laser tiles, read as the laser tools read them: a count, then 100-byte
// records with echo A at byte 44 and echo B at byte 72, each pulse in the tile of its position.
#include "scene/laser_tiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/paths.h"
#include "scene/scene.h"
#include "support/temp_root.h"

namespace quorv::scene {
namespace {

template <typename T>
T At(const std::string& bytes, std::size_t at) {
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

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
    const std::string tile = test::TempRoot::Read(file);
    const auto count = At<std::int32_t>(tile, 0);
    ASSERT_EQ(tile.size(), 4 + 100 * static_cast<std::size_t>(count));
    for (std::int32_t k = 0; k < count; ++k) {
      const std::size_t at = 4 + 100 * static_cast<std::size_t>(k);
      const auto ax = At<double>(tile, at + 44);
      const auto ay = At<double>(tile, at + 52);
      const auto az = At<float>(tile, at + 60);
      const auto bz = At<float>(tile, at + 88);
      ASSERT_EQ(At<double>(tile, at + 72), ax);
      ASSERT_EQ(At<double>(tile, at + 80), ay);
      ASSERT_EQ(file.filename().string(), Index(ax, 2514000.0) + "_" + Index(ay, 6855000.0) + ".bin");
      ASSERT_GE(az, bz);
      const auto ground = static_cast<float>(terrain.Height(ax, ay));
      if (az > ground) ++on_crowns;
      if (az > ground && bz == ground) ++through_crowns;
      ASSERT_TRUE(bz == ground || bz == az);  // the last return: the ground, or the crown again
      for (const int zero : {0, 8, 16, 24, 32, 36, 64, 92}) {
        ASSERT_EQ(At<std::uint64_t>(tile, at + static_cast<std::size_t>(zero)), 0u);
      }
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
