// The density map of the 2006 and 2007 tiles. Only a tile's count and length are read, so its
// pulses are left as a hole in the file (a sparse file of the right length), however many there
// are. The ramp's entry k is the colour (k, 100, 200).
#include "laser/density_map.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/errors.h"
#include "laser/als_tiles.h"
#include "support/temp_root.h"

namespace quorv::laser {
namespace {

using ::testing::ElementsAre;

TEST(DensityRampEntryTest, PulsesPerSquareMetreOnZeroToTwenty) {
  struct Case {
    std::int64_t pulses;
    int entry;
  };
  // k = [255 d / 20] with d = pulses / 10000 (held to 0 .. 19.98), raised to 4 below 4 and set to
  // 253 above 254; the entry is [k / 4].
  const Case cases[] = {
      {0, 1},                       // k 0 raised to 4
      {2000, 1},                    // d 0.2, k 3 raised to 4
      {4000, 1},                    // d 0.4, k 5
      {5000, 2},                    // d 0.5, k 6, 1.5 to the even 2
      {100000, 32},                 // d 10, k 128 (127.5 to the even)
      {199000, 64},                 // d 19.9, k 254: the only entry 64
      {200000, 63},                 // d 20 stays 20: k 255 set to 253
      {250000, 63},                 // d 25 becomes 19.98: k 255
      {-5000, 1},                   // below 0 taken as 0
      {std::int64_t{3} << 33, 63},  // beyond 32 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pulses);
    EXPECT_EQ(DensityRampEntry(c.pulses), c.entry);
  }
}

class DensityMapTest : public ::testing::Test {
 protected:
  DensityMapTest() {
    std::string ramp;
    for (int k = 1; k <= 64; ++k) ramp += std::to_string(k) + ",100,200\r\n";
    root_.Write("c/data/JetColorMAP.csv", ramp);
    root_.Write("c/data/als2006_path.hdr", "\"d:\\l2006\\\"\r\n");
    root_.Write("c/data/als2007_path.hdr", "\"e:\\l2007\\\"\r\n");
  }

  // A tile stating `count` pulses whose file holds `held` records (zeros).
  void WriteTile(const std::string& folder, const std::string& name, std::int32_t count, std::int64_t held) {
    const std::filesystem::path file = root_.Write(folder + "/" + name + ".bin", EncodeAlsTile({}, count));
    std::filesystem::resize_file(file, 4 + 207 * static_cast<std::uintmax_t>(held));
  }

  std::vector<std::uint8_t> Map() const {
    const std::string bytes = test::TempRoot::Read(root_.Path() / "c" / "temp" / "LiDMap.raw");
    return {bytes.begin(), bytes.end()};
  }

  // The three bytes of the cell of tile column c and row r.
  static std::vector<int> Cell(const std::vector<std::uint8_t>& map, std::size_t c, std::size_t r) {
    const std::size_t at = (r * 200 + c) * 3;
    return {map.at(at), map.at(at + 1), map.at(at + 2)};
  }

  test::TempRoot root_;
};

TEST_F(DensityMapTest, EachCellIsColouredByTheCountsOfBothCampaignsTiles) {
  WriteTile("d/l2006", "000_000", 2000, 2000);  // 2006 only
  WriteTile("d/l2006", "001_000", 3000, 3000);  // both: 5000
  WriteTile("e/l2007", "001_000", 2000, 2000);
  WriteTile("e/l2007", "000_001", 0, 0);            // a tile without pulses
  WriteTile("e/l2007", "099_149", 199000, 199000);  // the area's last tile
  WriteTile("d/l2006", "064_067", 200000, 200000);
  WriteTile("d/l2006", "010_010", 9000, 5000);  // damaged: 5000 counted
  WriteTile("d/l2006", "100_000", 5000, 5000);  // beyond the area
  std::vector<std::string> statuses;
  common::Progress progress;
  progress.status = [&statuses](const std::string& text) { statuses.push_back(text); };

  const DensityMapReport report = MakeLidarIntensityMap(progress);
  EXPECT_EQ(report.write_problem, "");
  EXPECT_THAT(report.damaged_tiles, ElementsAre("d:\\l2006\\010_010.bin"));
  const std::vector<std::uint8_t> map = Map();
  ASSERT_EQ(map.size(), 240000u);
  EXPECT_EQ(Cell(map, 0, 0), (std::vector<int>{1, 100, 200}));
  EXPECT_EQ(Cell(map, 1, 0), (std::vector<int>{2, 100, 200}));
  EXPECT_EQ(Cell(map, 0, 1), (std::vector<int>{1, 100, 200}));
  EXPECT_EQ(Cell(map, 99, 149), (std::vector<int>{64, 100, 200}));
  EXPECT_EQ(Cell(map, 64, 67), (std::vector<int>{63, 100, 200}));
  EXPECT_EQ(Cell(map, 10, 10), (std::vector<int>{2, 100, 200}));
  // No tile, and outside the area: black.
  std::size_t coloured = 0;
  for (std::size_t r = 0; r < 400; ++r) {
    for (std::size_t c = 0; c < 200; ++c) coloured += Cell(map, c, r) != std::vector<int>{0, 0, 0};
  }
  EXPECT_EQ(coloured, 6u);

  // One status per position, west to east and south to north within a column.
  ASSERT_EQ(statuses.size(), 15000u);
  EXPECT_EQ(statuses[0], "000_000.bin");
  EXPECT_EQ(statuses[1], "000_001.bin");
  EXPECT_EQ(statuses[2], "");
  EXPECT_EQ(statuses[150], "001_000.bin001_000.bin");
  EXPECT_EQ(statuses[14999], "099_149.bin");
}

TEST_F(DensityMapTest, ReadsTheRampAndHeadersBeforeWritingAndMakesTheFolder) {
  for (const char* file : {"c/data/JetColorMAP.csv", "c/data/als2007_path.hdr"}) {
    SCOPED_TRACE(file);
    const std::string before = test::TempRoot::Read(root_.Path() / file);
    std::filesystem::remove(root_.Path() / file);
    EXPECT_THROW(MakeLidarIntensityMap({}), common::InputError);
    EXPECT_FALSE(std::filesystem::exists(root_.Path() / "c" / "temp" / "LiDMap.raw"));
    root_.Write(file, before);
  }
  EXPECT_FALSE(std::filesystem::exists(root_.Path() / "c" / "temp"));
  EXPECT_EQ(MakeLidarIntensityMap({}).write_problem, "");
  EXPECT_EQ(Map(), std::vector<std::uint8_t>(240000, 0));
}

}  // namespace
}  // namespace quorv::laser
