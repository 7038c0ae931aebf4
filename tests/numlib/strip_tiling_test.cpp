// Laser strip tiling through the run-time loader: pulses converted into the map grid and
// appended to the 100 m tiles of their first echo, with the library's messages captured.
#include "kernels/strip_tiling.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "support/library_messages.h"
#include "support/temp_root.h"

namespace quorv::numlib {
namespace {

using calc::CalcLibrary;
using Pulse = std::array<std::uint8_t, kPulseBytes>;

// Copies the bytes instead of casting the pointer, because the doubles of a tile follow a
// four-byte count and need not be aligned. The caller must make sure that eight bytes exist at the
// offset.
double DoubleAt(const std::string& bytes, std::size_t at) {
  double value = 0.0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// A tile starts with its pulse count, so the string must hold at least four bytes.
std::int32_t CountOf(const std::string& bytes) {
  std::int32_t value = 0;
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

// A pulse whose bytes are a running pattern, with the given first echo (strip frame) and the
// other triples at x = 0 (empty echoes, never converted).
Pulse MakePulse(double x, double y, double z, std::uint8_t pattern) {
  Pulse pulse{};
  // The sum wraps at 256, so every byte gets a value whatever the pattern. Different patterns make
  // pulses distinguishable outside their coordinates.
  for (std::size_t i = 0; i < pulse.size(); ++i) pulse[i] = static_cast<std::uint8_t>(pattern + i);
  // Four echo triples lie side by side from byte 16 and a fifth stands apart at 184, each of three
  // doubles. Bytes 0 to 15, 112 to 183 and 208 to 215 keep the pattern.
  for (std::size_t at : {16U, 40U, 64U, 88U, 184U}) std::memset(pulse.data() + at, 0, 24);
  std::memcpy(pulse.data() + 16, &x, 8);
  std::memcpy(pulse.data() + 24, &y, 8);
  std::memcpy(pulse.data() + 32, &z, 8);
  return pulse;
}

// The count goes to offset 4 of the header and is taken as given, not from the number of pulses,
// so that a test can build a strip whose count is wrong.
std::string Strip(const std::vector<Pulse>& pulses, std::int32_t count) {
  std::string bytes(kStripPulsesAt, '\x5A');
  std::memcpy(bytes.data() + 4, &count, 4);
  for (const Pulse& pulse : pulses) bytes.append(reinterpret_cast<const char*>(pulse.data()), pulse.size());
  return bytes;
}

// Strip-frame positions whose converted first echo lands at the map position in the comment
// (the transformation inverted independently of the library).
constexpr double kEastOfOriginX = 351524.93153590354, kEastOfOriginY = 6850467.080459803;  // 2510050, 6850150
// Half a metre west of the origin is -0.5 / 100 tiles, which must round down to key -1; cutting
// towards zero would give 0 and mix these pulses into the tile east of the origin.
constexpr double kWestOfOriginX = 351474.5162193232,
                 kWestOfOriginY = 6850469.909839633;                                // 2509999.5, 6850150.5
// 250.25 m east gives key 2 and 49.25 m south gives key -1, hence the tile 002_-01.
constexpr double kSouthEastX = 351715.7463185831, kSouthEastY = 6850258.835313084;  // 2510250.25, 6849950.75

// The tile folder is made here because the library does not create it: a run without the folder
// fails, as one of the failure cases shows.
class StripTilingTest : public ::testing::Test {
 protected:
  StripTilingTest() {
    library_.SetMessageHandler(&test::KeepMessage, &messages_);
    std::filesystem::create_directories(root_.Path() / "f/als2006/bin");
  }
  std::int32_t Divide(const char* name) { return QUORVCALC_ENTRY(library_, MYFUNC_LIDARDIVISION)(name); }
  std::filesystem::path Tile(const char* name) const { return root_.Path() / "f/als2006/bin" / name; }

  test::TempRoot root_;
  CalcLibrary library_;
  std::vector<std::string> messages_;
};

TEST_F(StripTilingTest, PulsesGoToTheTileOfTheirConvertedFirstEchoAndTilesGrow) {
  const Pulse pulse = MakePulse(kEastOfOriginX, kEastOfOriginY, 120.0, 7);
  root_.Write("c/data/strip.bin", Strip({pulse}, 1));
  // The file is written as strip.bin, so the name must be matched without regard to case.
  ASSERT_EQ(Divide("c:\\data\\STRIP.BIN"), 1);
  EXPECT_TRUE(messages_.empty());

  const std::string first = test::TempRoot::Read(Tile("000_001.bin"));
  // A four-byte count and one pulse of 216 bytes. Offsets within the first pulse are therefore
  // shifted by 4 in the checks below.
  ASSERT_EQ(first.size(), 220U);
  EXPECT_EQ(CountOf(first), 1);
  EXPECT_NEAR(DoubleAt(first, 4 + 16), 2510050.0, 1e-6);
  EXPECT_NEAR(DoubleAt(first, 4 + 24), 6850150.0, 1e-6);
  EXPECT_NEAR(DoubleAt(first, 4 + 32), 120.0 - 18.67, 1e-9);
  // Bytes outside the five triples are carried over unchanged.
  for (std::size_t i : {0U, 15U, 112U, 183U, 208U, 215U}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(static_cast<std::uint8_t>(first[4 + i]), pulse[i]);
  }

  // Every run appends: the same strip again doubles the tile.
  ASSERT_EQ(Divide("c:\\data\\strip.bin"), 1);
  const std::string second = test::TempRoot::Read(Tile("000_001.bin"));
  // 4 + 2 * 216: the count at the front is rewritten to 2 and the new pulse goes to the end, at
  // 220, without a second count.
  ASSERT_EQ(second.size(), 436U);
  EXPECT_EQ(CountOf(second), 2);
  EXPECT_EQ(second.substr(4, 216), first.substr(4, 216));
  EXPECT_EQ(second.substr(220, 216), first.substr(4, 216));
}

TEST_F(StripTilingTest, NegativeKeysAndSeveralTilesKeepTheFileOrderWithinATile) {
  const Pulse a = MakePulse(kEastOfOriginX, kEastOfOriginY, 1.0, 1);
  const Pulse b = MakePulse(kWestOfOriginX, kWestOfOriginY, 2.0, 2);
  // The first echo of a lands 50 m from every edge of its tile, so half a metre more keeps c in
  // the same tile. With b between them in the strip, the order of a and c is put to the test.
  const Pulse c = MakePulse(kEastOfOriginX + 0.5, kEastOfOriginY, 3.0, 3);
  const Pulse d = MakePulse(kSouthEastX, kSouthEastY, 4.0, 4);
  root_.Write("c/data/strip.bin", Strip({a, b, c, d}, 4));
  ASSERT_EQ(Divide("c:\\data\\strip.bin"), 1);

  const std::string east = test::TempRoot::Read(Tile("000_001.bin"));
  ASSERT_EQ(east.size(), 436U);
  // Heights differ by pulse and are only shifted by the conversion, so they tell which pulse
  // stands where.
  EXPECT_NEAR(DoubleAt(east, 4 + 32), 1.0 - 18.67, 1e-9);  // a before c
  EXPECT_NEAR(DoubleAt(east, 220 + 32), 3.0 - 18.67, 1e-9);
  EXPECT_EQ(CountOf(test::TempRoot::Read(Tile("-01_001.bin"))), 1);  // 0.5 m west of the origin
  EXPECT_EQ(CountOf(test::TempRoot::Read(Tile("002_-01.bin"))), 1);
}

// Works on ConvertPulse directly, without a strip file or tiles. The limit is strict: an x of
// exactly 100 leaves the whole triple alone, height included, while the fifth triple is converted
// at x = 50.
TEST_F(StripTilingTest, EchoesAreConvertedOnlyPastXOfOneHundredTheFifthTripleAlways) {
  Pulse pulse = MakePulse(1000.0, 2000.0, 10.0, 0);
  const double echo2[] = {100.0, 5.0, 6.0};  // x = 100: left as it is
  const double echo4[] = {1000.0, 2000.0, 7.0};
  const double fifth[] = {50.0, 60.0, 8.0};  // x below 100 but converted
  std::memcpy(pulse.data() + 40, echo2, 24);
  std::memcpy(pulse.data() + 88, echo4, 24);
  std::memcpy(pulse.data() + 184, fifth, 24);
  ConvertPulse(pulse);
  const std::string bytes(reinterpret_cast<const char*>(pulse.data()), pulse.size());
  struct Case {
    const char* what;
    std::size_t at;
    double x, y, z;
  };
  // Converted values computed independently from the two planar steps and the height shift.
  const Case cases[] = {
      {"echo 1", 16, 2475845.279996897, -8296.797594815638, 10.0 - 18.67},
      {"echo 2", 40, 100.0, 5.0, 6.0},
      {"echo 3", 64, 0.0, 0.0, 0.0},
      {"echo 4", 88, 2475845.279996897, -8296.797594815638, 7.0 - 18.67},
      {"fifth", 184, 2474985.659627312, -10278.887206642481, 8.0 - 18.67},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(DoubleAt(bytes, c.at), c.x, 1e-6);
    EXPECT_NEAR(DoubleAt(bytes, c.at + 8), c.y, 1e-6);
    // Height is a single subtraction and can be held to a much tighter limit than the planar
    // values, which run into the millions.
    EXPECT_NEAR(DoubleAt(bytes, c.at + 16), c.z, 1e-12);
  }
}

// Three is the least width, not a limit: -1 becomes -01, but -100 and 1234 take four characters
// and are not cut.
TEST(TileFileNameTest, KeysAreWrittenAsThreeDigitsWithTheSignCounted) {
  EXPECT_EQ(TileFileName({0, 1}), "f:\\als2006\\bin\\000_001.bin");
  EXPECT_EQ(TileFileName({-1, 12}), "f:\\als2006\\bin\\-01_012.bin");
  EXPECT_EQ(TileFileName({-100, 1234}), "f:\\als2006\\bin\\-100_1234.bin");
}

TEST_F(StripTilingTest, FailuresTouchNoTile) {
  const std::string one = Strip({MakePulse(kEastOfOriginX, kEastOfOriginY, 1.0, 1)}, 1);
  // The east pulse comes first in the strip, yet the tile failures below name the west tile. The
  // east tile must not have been written by then.
  const std::string two = Strip(
      {MakePulse(kEastOfOriginX, kEastOfOriginY, 1.0, 1), MakePulse(kWestOfOriginX, kWestOfOriginY, 2.0, 2)},
      2);
  // An x of 1e300 is past the limit of 100 and so is converted, but the result has no usable tile
  // key.
  const std::string off_grid = Strip({MakePulse(1e300, kEastOfOriginY, 1.0, 1)}, 1);
  struct Case {
    const char* trigger;
    std::string strip;      // empty: no strip file
    std::string west_tile;  // "-01_001.bin" before the run; empty: none
    bool remove_folder;
    const char* message;
  };
  // The six-byte strip ends inside its count, which takes bytes 4 to 7. The first damaged tile
  // claims two pulses but holds the 216 bytes of one; the second is too short even for a count.
  // Explicit lengths keep the zero bytes in these strings.
  const Case cases[] = {
      {"no strip", "", "", false, "Opening the input file failed, \n"},
      {"strip without a count", std::string(6, '\0'), "", false,
       "c:\\data\\strip.bin: the pulse count cannot be read, \n"},
      {"negative count", Strip({}, -1), "", false,
       "c:\\data\\strip.bin: the pulse count -1 is not valid, \n"},
      {"short strip", one.substr(0, one.size() - 1), "", false,
       "c:\\data\\strip.bin: pulse 1 of 1 lies past the end of the file, \n"},
      {"count past the pulses", Strip({MakePulse(kEastOfOriginX, kEastOfOriginY, 1.0, 1)}, 3), "", false,
       "c:\\data\\strip.bin: pulse 2 of 3 lies past the end of the file, \n"},
      {"pulse off the grid", off_grid, "", false,
       "c:\\data\\strip.bin: pulse 1 lies outside the tile grid, \n"},
      {"tile folder missing", two, "", true,
       "Creating the tile file failed: f:\\als2006\\bin\\-01_001.bin, \n"},
      {"tile shorter than its count", two, std::string("\x02\0\0\0", 4) + std::string(216, '\0'), false,
       "The tile file f:\\als2006\\bin\\-01_001.bin does not hold the pulses its count gives, \n"},
      {"tile without a count", two, std::string(3, '\0'), false,
       "The tile file f:\\als2006\\bin\\-01_001.bin does not hold the pulses its count gives, \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trigger);
    // Tiles grow from run to run, so what one case leaves behind would change the next; both
    // drives are emptied first.
    std::filesystem::remove_all(root_.Path() / "f");
    std::filesystem::remove_all(root_.Path() / "c");
    if (!c.remove_folder) std::filesystem::create_directories(root_.Path() / "f/als2006/bin");
    if (!c.strip.empty()) root_.Write("c/data/strip.bin", c.strip);
    if (!c.west_tile.empty()) root_.Write("f/als2006/bin/-01_001.bin", c.west_tile);
    messages_.clear();
    EXPECT_EQ(Divide("c:\\data\\strip.bin"), 0);
    // Comparing the whole list also requires that a failure sends exactly one message.
    EXPECT_EQ(messages_, std::vector<std::string>{std::string("Msgbox from quorvcalc.DLL|") + c.message});
    EXPECT_FALSE(std::filesystem::exists(Tile("000_001.bin")));
    if (!c.west_tile.empty()) {
      // A damaged tile must come through byte for byte, neither extended nor given a new count.
      EXPECT_EQ(test::TempRoot::Read(Tile("-01_001.bin")), c.west_tile);
    }
  }
}

}  // namespace
}  // namespace quorv::numlib
