#include "viewer/jet_color_map.h"

#include <gtest/gtest.h>

#include <string>

#include "common/errors.h"
#include "support/temp_root.h"

namespace quorv::viewer {
namespace {

using photogrammetry::RgbColour;

// A ramp file of `entries` lines: entry k (from 1) is (k, 2k, 255 - k).
std::string RampText(int entries) {
  std::string text;
  for (int k = 1; k <= entries; ++k) {
    text += std::to_string(k) + "," + std::to_string(2 * k) + "," + std::to_string(255 - k) + "\r\n";
  }
  return text;
}

TEST(JetColorEntry, LookupRule) {
  struct Case {
    double value;
    double lo;
    double hi;
    int entry;
  };
  const Case cases[] = {
      {0.0, 0.0, 255.0, 1},       // k 0 is raised to 4
      {-50.0, 0.0, 255.0, 1},     // below the range
      {4.0, 0.0, 255.0, 1},       // 4 / 4
      {6.0, 0.0, 255.0, 2},       // 1.5 to the even 2
      {10.0, 0.0, 255.0, 2},      // 2.5 to the even 2
      {14.0, 0.0, 255.0, 4},      // 3.5 to the even 4
      {253.0, 0.0, 255.0, 63},    // 63.25
      {254.0, 0.0, 255.0, 64},    // 63.5 to the even 64: the only way to the top entry
      {255.0, 0.0, 255.0, 63},    // above 254 becomes 253
      {400.0, 0.0, 255.0, 63},    // above the range
      {150.0, 100.0, 200.0, 32},  // k = 127.5 to the even 128, 128 / 4
      {15.0, 10.0, 20.0, 32},     // the same halfway point of another range
      {12.0, 20.0, 10.0, 51},     // a reversed range counts downward: k = 204
      {5.0, 5.0, 5.0, 1},         // no range: k is no number
      {6.0, 5.0, 5.0, 63},        // no range, above it: k is infinite
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(test.value) + " in " + std::to_string(test.lo) + " .. " +
                 std::to_string(test.hi));
    EXPECT_EQ(JetColorEntry(test.value, test.lo, test.hi), test.entry);
  }
}

TEST(JetColorMap, ReadsEntriesInFileOrder) {
  const JetColorMap map = ParseJetColorMap(RampText(64), "ramp.csv");
  EXPECT_EQ(map[0], (RgbColour{1, 2, 254}));
  EXPECT_EQ(map[63], (RgbColour{64, 128, 191}));
  // The lookup picks entry 32 for the middle of a range and entry 64 for k = 254.
  EXPECT_EQ(JetColour(map, 150.0, 100.0, 200.0), (RgbColour{32, 64, 223}));
  EXPECT_EQ(JetColour(map, 254.0, 0.0, 255.0), (RgbColour{64, 128, 191}));

  // Blanks separate values as commas do; line ends do not have to close an entry.
  const JetColorMap loose = ParseJetColorMap("10 20 30\n40\n50 60", "ramp.csv");
  EXPECT_EQ(loose[0], (RgbColour{10, 20, 30}));
  EXPECT_EQ(loose[1], (RgbColour{40, 50, 60}));
  EXPECT_EQ(loose[2], (RgbColour{0, 0, 0}));
}

TEST(JetColorMap, FewerEntriesLeaveTheRestBlack) {
  const JetColorMap map = ParseJetColorMap(RampText(3) + "7,8\r\n", "ramp.csv");
  EXPECT_EQ(map[2], (RgbColour{3, 6, 252}));
  EXPECT_EQ(map[3], (RgbColour{7, 8, 0}));
  for (std::size_t k = 4; k < kJetColorEntries; ++k) EXPECT_EQ(map[k], (RgbColour{0, 0, 0})) << k;
  EXPECT_EQ(ParseJetColorMap("", "empty.csv")[0], (RgbColour{0, 0, 0}));
}

TEST(JetColorMap, InvalidFilesAreRefused) {
  struct Case {
    const char* name;
    std::string text;
    int line;
  };
  const Case cases[] = {
      {"65 entries", RampText(65), 65},
      {"one value beyond 64 entries", RampText(64) + "1\r\n", 65},
      {"value above 255", RampText(5) + "0,256,0\r\n", 6},
      {"negative value", "0,-1,0\r\n", 1},
      {"not a number", RampText(2) + "red,0,0\r\n", 3},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    try {
      ParseJetColorMap(test.text, "ramp.csv");
      ADD_FAILURE() << "accepted";
    } catch (const common::InputError& error) {
      EXPECT_EQ(error.file(), "ramp.csv");
      EXPECT_EQ(error.line(), test.line);
    }
  }
}

TEST(JetColorMap, ReadsTheFileOrReportsIt) {
  const test::TempRoot root;
  const std::filesystem::path file = root.Write("c/data/JetColorMAP.csv", RampText(64));
  EXPECT_EQ(ReadJetColorMap(file)[9], (RgbColour{10, 20, 245}));
  EXPECT_THROW(ReadJetColorMap(root.Path() / "c" / "data" / "missing.csv"), common::InputError);
}

}  // namespace
}  // namespace quorv::viewer
