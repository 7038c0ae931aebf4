// The scene's laser strip, cut into tiles by the library's strip tiling through the run-time
// loader: every pulse lands in the tile of its first echo, at its true map position.
#include "scene/laser_strip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "calcclient/calc_client.h"
#include "scene/scene.h"
#include "support/temp_root.h"

namespace quorv::scene {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPulseBytes = 216;

double DoubleAt(const std::string& bytes, std::size_t at) {
  double value = 0.0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

std::int32_t CountOf(const std::string& tile) {
  std::int32_t count = 0;
  std::memcpy(&count, tile.data(), sizeof count);
  return count;
}

// "%03d" of the tile index of a map coordinate.
std::string Index(double coordinate, double origin) {
  const auto index = static_cast<long>(std::floor((coordinate - origin) / 100.0));
  std::string digits = std::to_string(std::labs(index));
  const std::size_t width = index < 0 ? 2 : 3;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return (index < 0 ? "-" : "") + digits;
}

std::map<std::string, std::string> Tiles(const fs::path& folder) {
  std::map<std::string, std::string> tiles;
  for (const auto& entry : fs::directory_iterator(folder)) {
    tiles[entry.path().filename().string()] = test::TempRoot::Read(entry.path());
  }
  return tiles;
}

TEST(SceneLaserStripTest, TilingPutsEveryPulseInTheTileOfItsFirstEchoAtItsTruePlace) {
  test::TempRoot root;
  const SceneTruth truth = MakeScene({.small = true, .seed = 3, .root = root.Path()});
  ASSERT_FALSE(truth.strip_pulses.empty());
  std::size_t crowns = 0;
  // Pulses lie on quarter-metre positions: found again by their position in quarter metres.
  std::map<std::pair<long long, long long>, std::size_t> by_place;
  for (std::size_t k = 0; k < truth.strip_pulses.size(); ++k) {
    const Vec3& first = truth.strip_pulses[k].first;
    by_place[{std::llround(first.x * 4), std::llround(first.y * 4)}] = k;
    if (truth.strip_pulses[k].last) ++crowns;
  }
  EXPECT_GT(crowns, 0U);  // some pulses meet a crown first and the ground last

  calc::CalcLibrary library;
  std::vector<std::string> messages;
  library.SetMessageHandler([](const char* text, const char*,
                               void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                            &messages);
  ASSERT_EQ(QUORVCALC_ENTRY(library, MYFUNC_LIDARDIVISION)("c:\\data\\scene\\strip.bin"), 1);
  EXPECT_TRUE(messages.empty());

  const fs::path folder = root.Path() / "f/als2006/bin";
  const std::map<std::string, std::string> tiles = Tiles(folder);
  EXPECT_GT(tiles.size(), 1U);  // the strip crosses tile edges
  std::vector<int> seen(truth.strip_pulses.size(), 0);
  for (const auto& [name, bytes] : tiles) {
    SCOPED_TRACE(name);
    const std::int32_t count = CountOf(bytes);
    ASSERT_EQ(bytes.size(), 4 + kPulseBytes * static_cast<std::size_t>(count));
    for (std::int32_t j = 0; j < count; ++j) {
      const std::size_t at = 4 + kPulseBytes * static_cast<std::size_t>(j);
      const Vec3 echo{DoubleAt(bytes, at + 16), DoubleAt(bytes, at + 24), DoubleAt(bytes, at + 32)};
      const auto found = by_place.find({std::llround(echo.x * 4), std::llround(echo.y * 4)});
      ASSERT_NE(found, by_place.end()) << echo.x << " " << echo.y;
      const StripPulseTruth& pulse = truth.strip_pulses[found->second];
      ++seen[found->second];
      EXPECT_NEAR(echo.x, pulse.first.x, 1e-3);
      EXPECT_NEAR(echo.y, pulse.first.y, 1e-3);
      EXPECT_NEAR(echo.z, pulse.first.z, 1e-3);
      EXPECT_EQ(name, Index(pulse.first.x, 2510000.0) + "_" + Index(pulse.first.y, 6850000.0) + ".bin");
      if (pulse.last) {
        EXPECT_NEAR(DoubleAt(bytes, at + 40), pulse.last->x, 1e-3);
        EXPECT_NEAR(DoubleAt(bytes, at + 56), pulse.last->z, 1e-3);
      } else {
        EXPECT_EQ(DoubleAt(bytes, at + 40), 0.0);  // an empty echo stays empty
      }
    }
  }
  EXPECT_EQ(seen, std::vector<int>(truth.strip_pulses.size(), 1));

  // A second run appends the same pulses again.
  ASSERT_EQ(QUORVCALC_ENTRY(library, MYFUNC_LIDARDIVISION)("c:\\data\\scene\\strip.bin"), 1);
  for (const auto& [name, bytes] : Tiles(folder)) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CountOf(bytes), 2 * CountOf(tiles.at(name)));
  }
}

}  // namespace
}  // namespace quorv::scene
