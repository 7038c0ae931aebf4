/*
 * Checks the field plot code from parsed text to drawn output: text files become trees, a
 * transform puts them on the map, and the results go to a binary file, an export line, statistics
 * or the drawing. The tests share no state; the binary file tests start from the same TwoTrees
 * data, and At reads single values back out of the encoded bytes. Most expected numbers are worked
 * out by hand, so a changed order, rounding or limit shows up as a different figure.
 */
#include "viewer/field_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/errors.h"

namespace quorv::viewer {
namespace {

using common::InputError;

TEST(FieldPlotTreeFile, ReadsHeaderInRadiansAndEveryRecordWhateverTheSeparators) {
  // The seven header numbers run over two lines and the second tree over three, with commas,
  // blanks and both kinds of line end. The parser therefore has to count items, seven and then
  // eight per tree, and not lines.
  const FieldPlotTreeData data = ParseFieldPlotTreeFile(
      "90, 1000, 2000, 100\r\n 5 6 7\n"
      "1.5,2.5,0.25,250,20.5,1,2,0\n"
      "-3 4\n0 180 9.5\n12 5 -1\n",
      "plot.txt");
  // The file gives the angle in degrees; 90 has to arrive as pi / 2.
  EXPECT_DOUBLE_EQ(data.transform.angle, M_PI / 2);
  EXPECT_EQ(data.transform.X1, 1000.0);
  EXPECT_EQ(data.transform.Z2, 7.0);
  ASSERT_EQ(data.trees.size(), 2u);
  EXPECT_EQ(data.trees[0], (FieldPlotTree{1.5, 2.5, 0.25, 250, 20.5, 1, 2, 0}));
  EXPECT_EQ(data.trees[1], (FieldPlotTree{-3, 4, 0, 180, 9.5, 12, 5, -1}));

  // A header with nothing after it is a valid file without trees, not an error.
  EXPECT_TRUE(ParseFieldPlotTreeFile("0,0,0,0,0,0,0\r\n", "empty.txt").trees.empty());
}

TEST(FieldPlotTreeFile, AMalformedFileIsRefusedNamingItsRecord) {
  struct Case {
    const char* content;
    const char* record;
  };
  // The header fails on a missing seventh number or on one that is no number. Tree records are
  // counted from 1 after the header, so the short one in the third case is record 2. In the last
  // case 3000000000 is above 2147483647, the largest signed 32-bit value, and must be refused
  // rather than wrapped.
  const Case cases[] = {
      {"0,1,2,3,4,5\n", "header"},
      {"0,1,2,3,4,5,x\n", "header"},
      {"0,1,2,3,4,5,6\n1,2,3,4,5,6,7,8\n1,2,3,4,5,6,7\n", "tree record 2"},
      {"0,1,2,3,4,5,6\n1,2,3,4,5,six,7,8\n", "tree record 1"},
      {"0,1,2,3,4,5,6\n1,2,3,4,5,6,7,3000000000\n", "tree record 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    try {
      ParseFieldPlotTreeFile(c.content, "plot.txt");
      // Reached only when nothing was thrown; without it an accepted file would pass the test
      // silently.
      ADD_FAILURE() << "accepted";
    } catch (const InputError& error) {
      EXPECT_EQ(error.file(), "plot.txt");
      // Searching backwards from position 0 can match only at the very start, so this demands that
      // the message begins with the record's name.
      EXPECT_EQ(error.message().rfind(c.record, 0), 0u) << error.message();
    }
  }
}

TEST(PlotToMap, RotatesThenAddsBothTranslations) {
  const PlotTransform t{M_PI / 2, 1000, 2000, 100, 5, 6, 7};
  const MapTree map = PlotToMap(t, FieldPlotTree{3, 4, 0.5, 200, 18, 1, 1, 0});
  // (3, 4) turned a quarter to the left is (-4, 3).
  EXPECT_NEAR(map.X, 1000 + 5 - 4, 1e-9);
  EXPECT_NEAR(map.Y, 2000 + 6 + 3, 1e-9);
  // Heights are not rotated: 100 + 7 + 0.5 gives the base, and the tree's height of 18 on top of
  // it gives 125.5.
  EXPECT_EQ(map.Zbase, 107.5);
  EXPECT_EQ(map.Ztop, 125.5);
}

TEST(StemVolume, EachSpeciesModelAndTheUndefinedRange) {
  // Species 1, d = 250 mm, h = 20 m, worked out by hand from the model's coefficients (litres).
  EXPECT_NEAR(StemVolume(1, 250, 20), 465.0, 1.0);
  // The model takes the diameter in centimetres, so 250 mm enters as 25, and its last factor uses
  // the height less 1.3 m, here 18.7.
  EXPECT_NEAR(StemVolume(1, 250, 20),
              0.036089 * std::pow(25, 2.01395) * std::pow(0.99676, 25) * std::pow(20, 2.07025) *
                  std::pow(18.7, -1.07209),
              1e-12);
  // The three models differ; every code but 1 and 2 takes the third.
  EXPECT_NE(StemVolume(2, 250, 20), StemVolume(1, 250, 20));
  EXPECT_NE(StemVolume(3, 250, 20), StemVolume(2, 250, 20));
  EXPECT_EQ(StemVolume(0, 250, 20), StemVolume(3, 250, 20));
  // At 1.3 m the last factor would raise zero to a negative power, so the volume is defined as
  // zero there, as it is for a diameter of zero or less. Just above, at 1.31 m, the model applies
  // again.
  EXPECT_EQ(StemVolume(1, 250, 1.3), 0.0);
  EXPECT_EQ(StemVolume(1, 0, 20), 0.0);
  EXPECT_EQ(StemVolume(1, -5, 20), 0.0);
  EXPECT_GT(StemVolume(1, 250, 1.31), 0.0);
}

// Within a record no two values are equal, so two swapped fields cannot go unnoticed in the byte
// checks.
BinaryTreeData TwoTrees() {
  BinaryTreeData data;
  data.transform = {0.5, 1, 2, 3, 4, 5, 6};
  data.records.push_back({10, 20, 30, 31, 40, 250, 12, 7, 2, -1, 0.25});
  data.records.push_back({11, 21, 32, 33, 41, 260, 13, 8, 3, 0, 0.5});
  return data;
}

// Copies the bytes because offsets such as 4 and 60 are not multiples of 8, where reading through
// a double pointer would be undefined. It checks no bounds, so the caller must know that the
// buffer is long enough.
template <typename T>
T At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

TEST(BinaryTreeFile, BytesFollowTheFileOrderNotTheMemoryOrder) {
  const std::vector<std::uint8_t> bytes = EncodeBinaryTreeFile(TwoTrees());
  // The header is a 4-byte count and seven doubles, 60 bytes; a record is eight doubles and three
  // 4-byte integers, 76 bytes. A wrong size ends the test before At could read past the end.
  ASSERT_EQ(bytes.size(), 60u + 2 * 76u);
  // The count of 2 is stored with its lowest byte first.
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0);
  EXPECT_EQ(At<double>(bytes, 4), 0.5);
  EXPECT_EQ(At<double>(bytes, 52), 6.0);
  // Record 1 at 60: X, Y, Ztop, Zbase, Zground, d, h, c1, c2, c3, V.
  const double doubles[] = {10, 20, 40, 30, 31, 250, 12};
  for (std::size_t k = 0; k < 7; ++k) EXPECT_EQ(At<double>(bytes, 60 + 8 * k), doubles[k]) << k;
  EXPECT_EQ(At<std::int32_t>(bytes, 116), 7);
  EXPECT_EQ(At<std::int32_t>(bytes, 120), 2);
  EXPECT_EQ(At<std::int32_t>(bytes, 124), -1);
  EXPECT_EQ(At<double>(bytes, 128), 0.25);
  EXPECT_EQ(At<double>(bytes, 136), 11.0);  // record 2 starts at 60 + 76
  // No trees: the header alone.
  EXPECT_EQ(EncodeBinaryTreeFile(BinaryTreeData{}).size(), 60u);
}

TEST(BinaryTreeFile, ReaderTakesLongerFilesAndRefusesShorterOnes) {
  const BinaryTreeData data = TwoTrees();
  std::vector<std::uint8_t> bytes = EncodeBinaryTreeFile(data);
  const BinaryTreeData back = DecodeBinaryTreeFile(bytes, "t.bin");
  EXPECT_EQ(back.transform, data.transform);
  EXPECT_EQ(back.records, data.records);

  std::vector<std::uint8_t> longer = bytes;
  // One whole record and five stray bytes follow; the count in the header, not the file's length,
  // decides how many records are read.
  longer.resize(longer.size() + 76 + 5, 0xAB);  // an older, longer file written over
  EXPECT_EQ(DecodeBinaryTreeFile(longer, "t.bin").records, data.records);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> negative = bytes;
  // Byte 3 is the highest of the count: 0x80 sets the sign bit, while 0x7F below makes 2130706434
  // records, whose total size no longer fits in 32 bits.
  negative[3] = 0x80;
  std::vector<std::uint8_t> huge = bytes;
  huge[3] = 0x7F;
  const Case refused[] = {
      {"one byte short", std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1)},
      {"header cut", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 59)},
      {"empty", {}},
      {"negative count", negative},
      {"count beyond the bytes", huge},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(DecodeBinaryTreeFile(c.bytes, "t.bin"), InputError);
  }
}

TEST(BinaryTreeFile, WritingReplacesALongerFileWhole) {
  const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "field_plot_trees.bin";
  // A file left by an earlier run must not influence the first write.
  std::filesystem::remove(file);
  ASSERT_TRUE(WriteBinaryTreeFile(file, TwoTrees()));
  BinaryTreeData one = TwoTrees();
  one.records.resize(1);
  ASSERT_TRUE(WriteBinaryTreeFile(file, one));
  // One record gives 136 bytes; the 212 of the first write must not survive, nor may the file with
  // the .part ending remain beside it.
  EXPECT_EQ(std::filesystem::file_size(file), 60u + 76u);
  EXPECT_EQ(ReadBinaryTreeFile(file).records, one.records);
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".part"));
  std::filesystem::remove(file);
  EXPECT_EQ(TreeCountMessage(0), "0 trees");
}

TEST(PlaceFieldTree, FiveMetreRuleHeightLimitAndNegativeCodes) {
  struct Case {
    const char* name;
    double zbase, terrain, h;
    int c3;
    bool in_statistics;
    double draw_height;
    bool drawn;
  };
  const double limit = 10.0;
  // Base and terrain may differ by up to 5 m, limit included, in either direction. Within that the
  // tree is drawn at its base plus h, as 95 + 20 = 115; beyond it, at the terrain height alone and
  // outside the statistics. A terrain of -99 falls out by the same rule. Drawing also needs h
  // strictly above the limit and a c3 that is not negative.
  const Case cases[] = {
      {"5.00 above", 105.0, 100.0, 20.0, 0, true, 125.0, true},
      {"5.01 above", 105.01, 100.0, 20.0, 0, false, 100.0, true},
      {"5.00 below", 95.0, 100.0, 20.0, 0, true, 115.0, true},
      {"5.01 below", 94.99, 100.0, 20.0, 0, false, 100.0, true},
      {"h at the limit", 100.0, 100.0, 10.0, 0, true, 110.0, false},
      {"h 0.01 above the limit", 100.0, 100.0, 10.01, 0, true, 110.01, true},
      {"negative c3 still counts", 100.5, 100.0, 20.0, -1, true, 120.5, false},
      {"no model", 100.0, -99.0, 20.0, 0, false, -99.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MapTree map{0, 0, c.zbase, c.zbase + c.h};
    const FieldPlotTree tree{0, 0, 0, 200, c.h, 1, 1, c.c3};
    const FieldTreePlacement p = PlaceFieldTree(map, tree, c.terrain, limit);
    EXPECT_EQ(p.in_statistics, c.in_statistics);
    EXPECT_NEAR(p.draw_height, c.draw_height, 1e-9);
    EXPECT_EQ(p.drawn, c.drawn);
  }
}

TEST(HeightStatistics, MeanAndRmseOrNotAvailable) {
  HeightStatistics stats;
  // With nothing added there is no count to divide by, so both figures read n/a.
  EXPECT_EQ(stats.Message(), "Mean difference: n/a RMSE: n/a");
  stats.Add(0.3);
  stats.Add(-0.1);
  stats.Add(0.85);
  // mean 1.05 / 3 = 0.35; rms sqrt((0.09 + 0.01 + 0.7225) / 3) = 0.5236
  EXPECT_EQ(stats.Message(), "Mean difference: 0.35 m RMSE: 0.52 m");
}

TEST(FieldPlotExport, TwelveFieldsWithHashPatterns) {
  const MapTree map{1000.5, 0.5, 0, 120.25};
  const FieldPlotTree tree{0, 0, 0, 0, 20.004, 0, 2, 0};
  // The patterns drop a leading zero, so 0.5 becomes .50 and zero becomes .00. A code of zero
  // leaves its field empty but keeps the comma, so the line still has twelve fields.
  EXPECT_EQ(FieldPlotExportLine(map, tree, 120.25, 17, 1234.567, 0.004),
            "1000.50,.50,.00,120.25,.00,20.00,,2,,17,1234.57,.00");
}

TEST(SpeciesColour, TableAndCodesWithoutADot) {
  using C = photogrammetry::RgbColour;
  EXPECT_EQ(SpeciesColour(1), (C{255, 0, 0}));
  EXPECT_EQ(SpeciesColour(4), (C{0, 0, 255}));
  EXPECT_EQ(SpeciesColour(6), (C{255, 229, 155}));
  EXPECT_EQ(SpeciesColour(13), (C{255, 0, 255}));
  EXPECT_EQ(SpeciesColour(16), (C{255, 255, 239}));
  EXPECT_EQ(SpeciesColour(7), (C{255, 255, 0}));
  EXPECT_EQ(SpeciesColour(20), (C{255, 255, 0}));
  // Codes outside the table give no colour at all, which a caller has to tell apart from black.
  EXPECT_FALSE(SpeciesColour(0));
  EXPECT_FALSE(SpeciesColour(21));
  EXPECT_FALSE(SpeciesColour(-1));
}

TEST(GroundGrid, NineLinesEachWayInTenMetreStepsToPlus810) {
  const std::vector<GridSegment> grid = GroundGridSegments(2520.0, 7380.0);
  // Xa = floor(2170 / 100) * 100 = 2100, Ya = floor(7030 / 100) * 100 = 7000.
  ASSERT_EQ(grid.size(), 2u * 9 * 81);
  EXPECT_EQ(grid.front().from.X, 2100.0);
  EXPECT_EQ(grid.front().from.Y, 7000.0);
  EXPECT_EQ(grid.front().to.Y, 7010.0);
  EXPECT_EQ(grid[80].to.Y, 7810.0);    // the last northward segment of the first line
  EXPECT_EQ(grid[81].from.X, 2200.0);  // the next line
  const GridSegment& last = grid.back();
  EXPECT_EQ(last.from.Y, 7800.0);
  EXPECT_EQ(last.to.X, 2910.0);
  // Negative positions round down.
  EXPECT_EQ(GroundGridSegments(-10.0, 0.0).front().from.X, -400.0);
  // Only the -99 that stands for no terrain is replaced by 142; a real height of zero is kept.
  EXPECT_EQ(GridHeight(-99.0), 142.0);
  EXPECT_EQ(GridHeight(0.0), 0.0);
  EXPECT_EQ(GridHeight(151.5), 151.5);
}

TEST(MeasuredTreeFile, SevenItemsPerTreeOrRefused) {
  const std::vector<MeasuredTree> trees =
      ParseMeasuredTreeFile("100.5,200,1,2,18.5,3,1\n101 201 0 0 12 0 0\n", "m.txt");
  ASSERT_EQ(trees.size(), 2u);
  EXPECT_EQ(trees[0].X, 100.5);
  EXPECT_EQ(trees[0].height, 18.5);
  EXPECT_TRUE(trees[0].draw);
  EXPECT_FALSE(trees[1].draw);
  try {
    // The second record ends after three of its seven items; the message has to count records from
    // 1.
    ParseMeasuredTreeFile("1,2,3,4,5,6,1\n1,2,3\n", "m.txt");
    ADD_FAILURE() << "accepted";
  } catch (const InputError& error) {
    EXPECT_EQ(error.message().rfind("record 2", 0), 0u) << error.message();
  }
}

}  // namespace
}  // namespace quorv::viewer
