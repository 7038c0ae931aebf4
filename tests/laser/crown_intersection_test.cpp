// The laser returns inside listed crowns: the list reader, the crown test of an echo, the output
// line and a run over tiles written into a temporary root.
#include "laser/crown_intersection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "support/temp_root.h"

namespace quorv::laser {
namespace {

// A tree in 2006 tile 064_067: top 20 m above a crown base at 100 m, crown diameter 4.
constexpr ExoticTree kTree{2516450.0, 6856750.0, 120.0, 100.0, 7, 4.0};

// Each comma closes an item, so text left after the last comma never reaches the result and only
// fails the expectation below. Empty items between two commas are kept, which leaves the positions
// of later items intact.
std::vector<std::string> Items(const std::string& line) {
  std::vector<std::string> items;
  std::string item;
  for (const char c : line) {
    if (c == ',') {
      items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  EXPECT_TRUE(item.empty()) << "the line ends with a comma";
  return items;
}

TEST(ExoticsListTest, TreesAndThePassedOverRecords) {
  // A record is six items, not one line. Record 4 spans two lines, so record 5 starts on the sixth
  // line and the messages count records. Code 255 in record 4 is accepted, where 256 in record 3
  // is refused, and the quoted "10" draws no complaint because only item 6 is named.
  const ExoticsList list = ParseExoticsList(
      "2516450.5,6856750.25,121.3,110,7,4.6\r\n"
      "1,2,x,4,5,6\r\n"
      "1,2,3,4,256,6\r\n"
      "\"10\",20\r\n30,40,255,\r\n"  // items continue on the next line; an empty sixth item
      "1,2,3,4,5,6\r\n"
      "1,2,3\r\n");
  // This must stop the test on failure, because the lines below index both trees.
  ASSERT_EQ(list.trees.size(), 2u);
  EXPECT_EQ(list.trees[0].X, 2516450.5);
  EXPECT_EQ(list.trees[0].code, 7);
  EXPECT_EQ(list.trees[0].D, 4.6);
  // The second tree comes from record 5: bad records leave no gap, so an index into the trees is
  // not a record number.
  EXPECT_EQ(list.trees[1].Ztop, 3.0);
  EXPECT_EQ(
      list.bad_records,
      (std::vector<std::string>{"record 2: item 3 is not a number", "record 3: the code is outside 0 .. 255",
                                "record 4: item 6 is not a number", "record 6: it ends after 3 of 6 items"}));
}

// With kTree the radius bound is 4 / 2 = 2 m and the height bound is 120 - 0.4 * (120 - 100) = 112
// m. When top and base are both 120 the height bound falls on the top itself, so 119.9 fails and
// 120.1 passes.
TEST(EchoesInCrownTest, BothBoundsAreStrictAndEchoesAboveTheTopPass) {
  struct Case {
    const char* name;
    ExoticTree tree;
    photogrammetry::XyzRecord echo;
    bool selected;
  };
  const std::vector<Case> cases = {
      {"on the axis, 1 m below the top", kTree, {kTree.X, kTree.Y, 119.0}, true},
      {"exactly half the diameter away", kTree, {kTree.X + 2.0, kTree.Y, 119.0}, false},
      {"just inside half the diameter", kTree, {kTree.X, kTree.Y - 1.999, 119.0}, true},
      {"exactly 40 % of the crown length down", kTree, {kTree.X, kTree.Y, 112.0}, false},
      {"just above it", kTree, {kTree.X, kTree.Y, 112.01}, true},
      {"above the top", kTree, {kTree.X, kTree.Y, 125.0}, true},
      {"no crown length, below the top",
       {kTree.X, kTree.Y, 120.0, 120.0, 1, 4.0},
       {kTree.X, kTree.Y, 119.9},
       false},
      {"no crown length, above the top",
       {kTree.X, kTree.Y, 120.0, 120.0, 1, 4.0},
       {kTree.X, kTree.Y, 120.1},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlsPulseRecord pulse;
    // Only slot 2 is filled, so the expected value is a zero-based index into Echoes, not a
    // running count of the echoes found.
    pulse.Echoes[2] = c.echo;
    EXPECT_EQ(EchoesInCrown(c.tree, pulse), c.selected ? std::vector<int>{2} : std::vector<int>{});
  }
}

// An echo inside the crown whose line would hold an item that is not a finite number is passed
// over: its own range or height, or its pulse's AuxValue or sensor position.
TEST(EchoesInCrownTest, EchoesWithItemsThatAreNotFiniteAreNotSelected) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    void (*spoil)(AlsPulseRecord&);
  };
  const Case cases[] = {
      {"a range that is not a number", [](AlsPulseRecord& p) { p.Ranges[2] = kNaN; }},
      {"an infinite range", [](AlsPulseRecord& p) { p.Ranges[2] = kInfinity; }},
      {"an infinite height", [](AlsPulseRecord& p) { p.Echoes[2].Z = kInfinity; }},
      {"an AuxValue that is not a number", [](AlsPulseRecord& p) { p.AuxValue = kNaN; }},
      {"a sensor X that is not a number", [](AlsPulseRecord& p) { p.SensorXYZ.X = kNaN; }},
      {"a sensor Z that is infinite", [](AlsPulseRecord& p) { p.SensorXYZ.Z = -kInfinity; }},
  };
  AlsPulseRecord pulse;
  pulse.Echoes[1] = {kTree.X, kTree.Y, 119.0};
  pulse.Echoes[2] = {kTree.X, kTree.Y, 118.0};
  pulse.Ranges = {0.0, 881.0, 882.0, 0.0};
  // Both echoes must be selected before anything is spoilt; otherwise an echo missing below could
  // be blamed on the wrong cause.
  ASSERT_EQ(EchoesInCrown(kTree, pulse), (std::vector<int>{1, 2}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils a fresh copy, so the damage of one case does not carry into the next.
    AlsPulseRecord spoilt = pulse;
    c.spoil(spoilt);
    const std::vector<int> slots = EchoesInCrown(kTree, spoilt);
    // AuxValue and the sensor position belong to the line as a whole, so a bad one rules out both
    // echoes. A bad range or height rules out slot 2 alone, and slot 1 must survive.
    const bool whole_pulse = !std::isfinite(spoilt.AuxValue) || !photogrammetry::Finite(spoilt.SensorXYZ);
    EXPECT_EQ(slots, whole_pulse ? std::vector<int>{} : std::vector<int>{1});
    if (!slots.empty()) {
      const std::string line = ExoticsLine(kTree, spoilt, slots);
      // The search stops at any one of the three letters. That is enough because a good line holds
      // only digits, points, commas and minus signs.
      EXPECT_EQ(line.find_first_of("ain"), std::string::npos) << line;  // no "nan" nor "inf"
    }
  }
}

// The 39 items are 21 for the tree and pulse plus 6 for each of 3 echoes. The 21 are 6 for the
// tree, the echo count, AuxValue, 3 for the sensor, AuxInteger, 4 byte values, 4 intensities and
// the number of selected echoes.
TEST(ExoticsLineTest, ThreeSelectedEchoesGiveThirtyNineItems) {
  ExoticTree tree = kTree;
  // The line shows the diameter as a whole number, 5, while the crown test works with 4.6 / 2 =
  // 2.3 m.
  tree.D = 4.6;
  AlsPulseRecord pulse;
  pulse.EchoCount = 4;
  // The binary value of 1.005 lies just below the halfway point, yet "1.01" is expected, so
  // rounding must follow the decimal digits. The sensor height 2000.125 is an exact tie and must
  // go up to 2000.13, not to the even digit.
  pulse.AuxValue = 1.005;
  pulse.SensorXYZ = {2516400.0, 6856700.0, 2000.125};
  pulse.AuxInteger = -3;
  pulse.AuxByte1 = 1;
  pulse.Gain = 200;
  pulse.AuxByte3 = 3;
  pulse.AuxByte4 = 4;
  pulse.Intensities = {10, 11, 12, 13};
  // Leaving slot 0 out makes slot numbers differ from places in the selection, so a mix-up of the
  // two shows in the items.
  pulse.Echoes[0] = {tree.X + 5.0, tree.Y, 119.0};  // outside the crown
  for (std::size_t k = 1; k < 4; ++k) {
    pulse.Echoes[k] = {tree.X + 0.1 * static_cast<double>(k), tree.Y, 120.0 - static_cast<double>(k)};
    pulse.Ranges[k] = 880.0 + static_cast<double>(k);
  }
  const std::vector<int> slots = EchoesInCrown(tree, pulse);
  ASSERT_EQ(slots, (std::vector<int>{1, 2, 3}));
  const std::vector<std::string> items = Items(ExoticsLine(tree, pulse, slots));
  ASSERT_EQ(items.size(), 39u);
  const std::vector<std::string> head = {
      "2516450.00", "6856750.00", "120.00",     "100.00",  "7",  "5",  "4",
      "1.01",       "2516400.00", "6856700.00", "2000.13", "-3", "1",  "200",
      "3",          "4",          "10",         "11",      "12", "13", "3"};
  EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 21), head);
  // An echo's six items are its slot counted from 1, X, Y, Z, intensity and range. Slot 1 gives
  // "2", with intensity 11 and range 881. The next groups start at 21 + 6 = 27 and 21 + 12 = 33.
  EXPECT_EQ(std::vector<std::string>(items.begin() + 21, items.begin() + 27),
            (std::vector<std::string>{"2", "2516450.10", "6856750.00", "119.00", "11", "881.00"}));
  EXPECT_EQ(items[27], "3");
  EXPECT_EQ(items[33], "4");
}

class CrownIntersectionTest : public ::testing::Test {
 protected:
  CrownIntersectionTest() { root_.Write("c/data/als2006_path.hdr", "\"d:\\l2006\\\"\r\n"); }
  test::TempRoot root_;
};

TEST_F(CrownIntersectionTest, TreesWithoutDataAndBadRecordsAreSkippedAndNamed) {
  AlsPulseRecord inside;
  inside.EchoCount = 1;
  inside.Echoes[0] = {kTree.X, kTree.Y, 119.0};
  AlsPulseRecord outside = inside;
  outside.Echoes[0].X += 10.0;
  // The outside pulse lies 10 m off the axis and gives no line. The two equal inside pulses give a
  // line each, so two trees on this tile make 2 * 2 = 4 lines.
  root_.Write("d/l2006/064_067.bin", EncodeAlsTile(std::vector<AlsPulseRecord>{outside, inside, inside}));
  // The list folder in lower case: the output goes beside the list all the same.
  root_.Write("c/data/exotics/Exotics.csv",
              "2516900,6856750,120,100,1,4\r\n"  // tile 069_067 does not exist
              "2516450,6856750,120,100,2,4\r\n"
              "1,2,3,4,x,6\r\n"
              "2516450,6856750,120,100,3,4\r\n");
  std::vector<std::string> captions;
  common::Progress progress;
  progress.status = [&captions](const std::string& text) { captions.push_back(text); };
  const ExoticsReport report = CrownIntersectionForLidar(progress);
  // Captions count the usable trees, including the one without a tile. The third caption therefore
  // belongs to record 4, unlike the messages, which use record numbers.
  EXPECT_EQ(captions, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(report.lines, 4);
  EXPECT_EQ(ExoticsMessage(report),
            "1 of 3 trees had no laser data: the tree of record 1\nc:\\data\\exotics\\Exotics.csv, record 3: "
            "item 5 is not a number");
  const common::ProgramFileText output = common::ReadProgramFile(kExoticsOutputFile);
  ASSERT_TRUE(output.content);
  EXPECT_TRUE(std::filesystem::exists(root_.Path() / "c/data/exotics/Output.txt"));
  const std::string line =
      "2516450.00,6856750.00,120.00,100.00,2,4,1,0.00,0.00,0.00,0.00,0,0,0,0,0,0,0,0,0,1,1,2516450.00,"
      "6856750.00,"
      "119.00,0,0.00,";
  // Code and diameter are replaced together because ",2,4," first occurs at the code, whereas a
  // lone 2 would match inside a coordinate. The output keeps the order of the list.
  std::string third = line;
  third.replace(third.find(",2,4,"), 5, ",3,4,");
  EXPECT_EQ(*output.content, line + "\r\n" + line + "\r\n" + third + "\r\n" + third + "\r\n");

  // A missing list is an input error, and the output of the last run stays.
  std::filesystem::remove(root_.Path() / "c/data/exotics/Exotics.csv");
  EXPECT_THROW(CrownIntersectionForLidar({}), common::InputError);
}

// After a bad first record the trees without data are named by their records, as the bad one is.
TEST_F(CrownIntersectionTest, TreesWithoutDataAreNamedByTheirRecordsInTheList) {
  root_.Write("c/data/exotics/Exotics.csv",
              "1,2,x,4,5,6\r\n"
              "2516900,6856750,120,100,1,4\r\n"  // tile 069_067 does not exist
              "2516950,6856750,120,100,1,4\r\n");
  // The empty progress object has no status callback, so the run must also work without one.
  EXPECT_EQ(ExoticsMessage(CrownIntersectionForLidar({})),
            "2 of 2 trees had no laser data: the trees of records 2, 3\n"
            "c:\\data\\exotics\\Exotics.csv, record 1: item 3 is not a number");
}

// A tile whose count exceeds its records gives its whole records and is named once, however
// many trees read it.
TEST_F(CrownIntersectionTest, ADamagedTileIsUsedAsFarAsItIsWholeAndNamedOnce) {
  AlsPulseRecord inside;
  inside.EchoCount = 1;
  inside.Echoes[0] = {kTree.X, kTree.Y, 119.0};
  // The second argument makes the tile claim 9 records while holding 2.
  root_.Write("d/l2006/064_067.bin", EncodeAlsTile(std::vector<AlsPulseRecord>{inside, inside}, 9));
  // The second tree stands 1 m east, still within 2 m of both echoes, so each tree reads the same
  // tile and yields two lines.
  root_.Write("c/data/exotics/Exotics.csv", "2516450,6856750,120,100,2,4\r\n2516451,6856750,120,100,3,4\r\n");
  const ExoticsReport report = CrownIntersectionForLidar({});
  EXPECT_EQ(report.lines, 4);
  EXPECT_EQ(report.damaged_tiles, std::vector<std::string>{"d:\\l2006\\064_067.bin"});
  EXPECT_EQ(ExoticsMessage(report),
            "These laser tiles could not be read whole; only their whole records were used: "
            "d:\\l2006\\064_067.bin");
}

TEST_F(CrownIntersectionTest, ARefusedTileFolderLeavesTheLastOutputAlone) {
  root_.Write("c/data/exotics/Exotics.csv", "2516450,6856750,120,100,2,4\r\n");
  root_.Write("c/data/exotics/Output.txt", "old lines\r\n");
  // This replaces the folder written by the fixture with one that climbs through parent folders.
  // The refusal has to come before the output is opened, or the old lines would be lost.
  root_.Write("c/data/als2006_path.hdr", "\"..\\..\\..\\l2006\\\"\r\n");
  EXPECT_THROW(CrownIntersectionForLidar({}), common::InputError);
  EXPECT_EQ(test::TempRoot::Read(root_.Path() / "c/data/exotics/Output.txt"), "old lines\r\n");
}

}  // namespace
TEST(ExoticsMessageTest, ALongListOfTreesWithoutDataNamesTheFirstTwenty) {
  ExoticsReport report;
  report.trees = 30;
  report.trees_without_data = 25;
  for (std::int64_t k = 1; k <= 25; ++k) report.trees_skipped.push_back(k);
  EXPECT_EQ(ExoticsMessage(report),
            "25 of 30 trees had no laser data: the trees of records 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, "
            "13, 14, 15, 16, 17, "
            "18, 19, 20, ...");
  // Exactly twenty is the boundary: all are named and no dots follow. The count and the list are
  // separate fields, so both are changed to stay in agreement.
  report.trees_skipped.resize(20);
  report.trees_without_data = 20;
  EXPECT_EQ(ExoticsMessage(report).find("..."), std::string::npos);
}

}  // namespace quorv::laser
