// The laser tiles: path headers, tile names, and tiles read whole, by count, pulse by pulse and
// (2004) by pulse number, written into a temporary root.
#include "laser/als_tiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/paths.h"
#include "support/temp_root.h"

namespace quorv::laser {
namespace {

using ::testing::HasSubstr;

// Pulse k of the test tiles: an echo count and coordinates that tell the pulses apart.
AlsPulseRecord Pulse(int k) {
  // Only slot 3, where a pulse's first echo lies, is filled. Pulse 5, for example, has echo count
  // 2, X 2516405, Y 6856702.5, Z 151.25 and gain 5. The count and gain repeat, but X and the range
  // differ for every k, so a swapped or skipped pulse fails the comparison.
  AlsPulseRecord p;
  p.EchoCount = static_cast<std::uint8_t>(1 + k % 4);
  p.Echoes[3] = {2516400.0 + k, 6856700.0 + 0.5 * k, 150.0 + 0.25 * k};
  p.Intensities[3] = static_cast<std::int16_t>(k % 30000);
  p.Ranges[3] = 1000.0 + k;
  p.Gain = static_cast<std::uint8_t>(k % 256);
  return p;
}

std::vector<AlsPulseRecord> Pulses(int n) {
  std::vector<AlsPulseRecord> pulses;
  for (int k = 0; k < n; ++k) pulses.push_back(Pulse(k));
  return pulses;
}

TEST(AlsTileNameTest, ColumnAndRowOfTheTileThatHoldsThePoint) {
  // The largest double below the tile edge, less than a nanometre west of it. It shows that the
  // edge is not blurred by rounding or a tolerance.
  const double below_x = std::nextafter(2516400.0, 0.0);
  struct Case {
    const char* name;
    double x, y, origin_x, origin_y;
    const char* tile;
  };
  // An index is the distance from the grid's origin divided by the 100 m tile side and rounded
  // down: 99999.9 m gives 999, while 100000 m gives 1000, which no longer fits three digits.
  // Rounding toward zero would be wrong below the origin, as -0.5 m would land in tile 0 instead
  // of -1. NaN and infinity have no integer value, so they must be caught before any conversion.
  // Every refusal is an empty name.
  const Case cases[] = {
      {"a point inside, 2006 and 2007 grid", 2516405.0, 6856705.0, kAlsOriginX, kAlsOriginY, "064_067"},
      {"the same point, 2004 grid", 2516405.0, 6856705.0, kAls2004OriginX, kAls2004OriginY, "024_017"},
      {"the west and south edges belong to the tile", 2516400.0, 6856700.0, kAlsOriginX, kAlsOriginY,
       "064_067"},
      {"the smallest step west is the tile before", below_x, 6856700.0, kAlsOriginX, kAlsOriginY, "063_067"},
      {"the grid's first tile", kAlsOriginX, kAlsOriginY, kAlsOriginX, kAlsOriginY, "000_000"},
      {"index 999", kAlsOriginX + 99999.9, kAlsOriginY + 50.0, kAlsOriginX, kAlsOriginY, "999_000"},
      {"index 1000 is no tile", kAlsOriginX + 100000.0, kAlsOriginY, kAlsOriginX, kAlsOriginY, ""},
      {"index -1 is no tile", kAlsOriginX - 0.5, kAlsOriginY, kAlsOriginX, kAlsOriginY, ""},
      {"index -9 is no tile", kAlsOriginX, kAlsOriginY - 850.0, kAlsOriginX, kAlsOriginY, ""},
      {"the origin of the other grid", 0.0, 0.0, kAlsOriginX, kAlsOriginY, ""},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), kAlsOriginY, kAlsOriginX, kAlsOriginY, ""},
      {"infinite", std::numeric_limits<double>::infinity(), kAlsOriginY, kAlsOriginX, kAlsOriginY, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AlsTileName(c.x, c.y, c.origin_x, c.origin_y), c.tile);
  }
}

TEST(AlsTileDirectoryTest, TheFirstItemOfThePathHeaderIsTheFolderOfTheTiles) {
  test::TempRoot root;
  struct Case {
    const char* name;
    std::string header;
    std::string prefix;
    std::string tile_path;  // of tile 064_067
  };
  // The prefix is returned as the header spells it, without quotes, line end or byte-order mark. A
  // missing separator is added only when the tile path is built, and it follows the style of the
  // folder: a backslash for d:\laser, a slash for /srv/als. In the last case the literal is split
  // after the mark because the d would otherwise be read as a further hex digit of the escape.
  const Case cases[] = {
      {"quoted, with its separator", "\"D:\\laser\\2006\\\"\r\n", "D:\\laser\\2006\\",
       "D:\\laser\\2006\\064_067.bin"},
      {"bare, up to the comma", "e:\\als\\,2007 tiles\n", "e:\\als\\", "e:\\als\\064_067.bin"},
      {"without its separator", "d:\\laser", "d:\\laser", "d:\\laser\\064_067.bin"},
      {"a forward slash at its end", "d:/laser/", "d:/laser/", "d:/laser/064_067.bin"},
      {"a native folder", "\"/srv/als\"", "/srv/als", "/srv/als/064_067.bin"},
      {"only the first line counts", "\"c:\\a\\\"\n\"c:\\b\\\"\n", "c:\\a\\", "c:\\a\\064_067.bin"},
      {"saved with a byte-order mark", "\xEF\xBB\xBF\"d:\\laser\\\"\r\n", "d:\\laser\\",
       "d:\\laser\\064_067.bin"},
      {"a bare folder after the mark",
       "\xEF\xBB\xBF"
       "d:\\laser\r\n",
       "d:\\laser", "d:\\laser\\064_067.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case overwrites the same 2006 header, so the folder has to be read from the file again
    // on every call.
    root.Write("c/data/als2006_path.hdr", c.header);
    const std::string prefix = GetAlsTileDirectory(Campaign::k2006);
    EXPECT_EQ(prefix, c.prefix);
    EXPECT_EQ(AlsTileProgramPath(prefix, "064_067"), c.tile_path);
  }
  // A Windows prefix maps below the root, as every program path does.
  EXPECT_EQ(AlsTileFile(AlsTileProgramPath("D:\\laser\\2006\\", "064_067")),
            root.Path() / "d" / "laser" / "2006" / "064_067.bin");

  // Each campaign has its own header.
  root.Write("c/data/als2004_path.hdr", "\"d:\\data\\laser\\\"");
  root.Write("c/data/als2007_path.hdr", "\"d:\\l2007\\\"");
  EXPECT_EQ(GetAlsTileDirectory(Campaign::k2004), "d:\\data\\laser\\");
  EXPECT_EQ(GetAlsTileDirectory(Campaign::k2007), "d:\\l2007\\");
}

TEST(AlsTileDirectoryTest, AHeaderThatGivesNoFolderIsAnErrorNamingIt) {
  test::TempRoot root;
  struct Case {
    const char* name;
    std::optional<std::string> header;  // no value: no file
  };
  // A header can fail by being absent, by having nothing on its first line, or by naming a folder
  // that cannot be used. All of these must end in an InputError rather than an empty prefix.
  const Case cases[] = {
      {"missing", std::nullopt},
      {"empty", ""},
      {"only line ends", "\r\n\r\n"},
      {"a control character in the folder", std::string("d:\\la\x01ser\\")},
      {"a folder above the data root", "\"..\\..\\..\\laser\\\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the header of the case before, so that the case without a value really has no file.
    // Removing a file that is not there is no error.
    std::filesystem::remove(root.Path() / "c" / "data" / "als2007_path.hdr");
    if (c.header) root.Write("c/data/als2007_path.hdr", *c.header);
    try {
      GetAlsTileDirectory(Campaign::k2007);
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "no error";
    } catch (const common::InputError& error) {
      // The message has to name the header, since that is the file the user must correct.
      EXPECT_THAT(error.what(), HasSubstr("als2007_path.hdr"));
    }
  }
}

// Tiles in d:\tiles of a temporary root.
class AlsTileFileTest : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& bytes) const {
    return root_.Write("d/tiles/064_067.bin", bytes);
  }
  std::filesystem::path File() const { return root_.Path() / "d" / "tiles" / "064_067.bin"; }

  // GoogleTest builds a new fixture for each test, so no tile is left over from another test.
  test::TempRoot root_;
};

TEST_F(AlsTileFileTest, ALoadGivesTheTilesPulsesInFileOrder) {
  const std::vector<AlsPulseRecord> pulses = Pulses(5);
  Write(EncodeAlsTile(pulses));
  const AlsTile tile = LoadAlsTile(File());
  EXPECT_TRUE(tile.exists);
  EXPECT_FALSE(tile.damaged);
  EXPECT_EQ(tile.pulses, pulses);
}

// The pulses read are the smaller of the count and the whole records in the file, and a negative
// count gives none. A tile is damaged when its count is negative, asks for more than the file
// holds, or is itself cut short. Three records make 625 bytes; with one byte less, 620 bytes
// follow the count, which is two whole records against a count of 3. Surplus bytes or a low count
// are no damage.
TEST_F(AlsTileFileTest, TheCountIsNeverTrustedBeyondTheFilesWholeRecords) {
  const std::vector<AlsPulseRecord> three = Pulses(3);
  const std::string whole = EncodeAlsTile(three);
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // no value: no file
    std::size_t pulses;                // the first pulses of `three` read
    bool exists, damaged;
  };
  const Case cases[] = {
      {"a whole tile", whole, 3, true, false},
      {"a count below the records: only the count is read", EncodeAlsTile(three, 2), 2, true, false},
      {"bytes after the last record are left alone", whole + "xyz", 3, true, false},
      {"no pulses", EncodeAlsTile({}), 0, true, false},
      {"no file: an empty tile", std::nullopt, 0, false, false},
      {"a count beyond the records", EncodeAlsTile(three, 7), 3, true, true},
      {"the last record cut short", whole.substr(0, whole.size() - 1), 2, true, true},
      {"a negative count", EncodeAlsTile(three, -1), 0, true, true},
      {"the largest count", EncodeAlsTile(three, std::numeric_limits<std::int32_t>::max()), 3, true, true},
      {"shorter than a count", std::string("\x01\x00", 2), 0, true, true},
      {"an empty file", std::string(), 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(File());
    if (c.bytes) Write(*c.bytes);
    const AlsTile tile = LoadAlsTile(File());
    EXPECT_EQ(tile.pulses,
              std::vector<AlsPulseRecord>(three.begin(), three.begin() + static_cast<long>(c.pulses)));
    EXPECT_EQ(tile.exists, c.exists);
    EXPECT_EQ(tile.damaged, c.damaged);

    // The count alone, the whole load and the pulse-by-pulse reader must agree on every case, so a
    // change to the rule has to reach all three.
    const AlsTileCount count = ReadAlsTileCount(File());
    EXPECT_EQ(count.pulses, static_cast<std::int64_t>(c.pulses));
    EXPECT_EQ(count.exists, c.exists);
    EXPECT_EQ(count.damaged, c.damaged);

    AlsPulseReader reader(File());
    std::vector<AlsPulseRecord> read;
    while (const std::optional<AlsPulseRecord> pulse = reader.Next()) read.push_back(*pulse);
    EXPECT_EQ(read, tile.pulses);
    // Asked after the reader has run to its end, when Next has returned no value.
    EXPECT_EQ(reader.Damaged(), c.damaged);
    if (!c.bytes) {
      EXPECT_FALSE(std::filesystem::exists(File()));  // no tile is made by looking for it
    }
  }
}

TEST_F(AlsTileFileTest, AFolderInPlaceOfATileIsDamaged) {
  // Creates a folder under the tile's own name. The path exists, so this is reported as damage and
  // not as a missing tile.
  std::filesystem::create_directories(File());
  const AlsTile tile = LoadAlsTile(File());
  EXPECT_TRUE(tile.exists);
  EXPECT_TRUE(tile.damaged);
  EXPECT_TRUE(tile.pulses.empty());
}

TEST_F(AlsTileFileTest, EachLoadGivesAFreshPulseList) {
  Write(EncodeAlsTile(Pulses(4)));
  ASSERT_EQ(LoadAlsTile(File()).pulses.size(), 4u);
  // An empty tile after one of four pulses: any pulse kept from the first load would show here.
  Write(EncodeAlsTile({}));
  EXPECT_TRUE(LoadAlsTile(File()).pulses.empty());
}

TEST_F(AlsTileFileTest, PulseByPulseReadingRunsAcrossTheReadBlocks) {
  // 9000 records of 207 bytes are about 1.86 MB, enough for records to straddle the reader's block
  // boundaries.
  const std::vector<AlsPulseRecord> pulses = Pulses(9000);
  Write(EncodeAlsTile(pulses));
  AlsPulseReader reader(File());
  EXPECT_EQ(reader.Count(), 9000);
  std::vector<AlsPulseRecord> read;
  while (const std::optional<AlsPulseRecord> pulse = reader.Next()) read.push_back(*pulse);
  EXPECT_EQ(read, pulses);
  EXPECT_EQ(LoadAlsTile(File()).pulses, pulses);
}

TEST_F(AlsTileFileTest, A2004PulseIsReadByItsNumber) {
  std::vector<Als2004PulseRecord> pulses(3);
  for (std::size_t k = 0; k < pulses.size(); ++k) {
    pulses[k].EchoA = {1.0 + static_cast<double>(k), 2.0, 3.0f};
    pulses[k].EchoB = {2514000.0 + static_cast<double>(k), 6855000.0, 150.5f};
  }
  // The count claims 4 pulses, but only 250 bytes of records follow, so the tile is damaged and
  // two pulses can be read.
  Write(EncodeAls2004Tile(pulses, 4).substr(0, 4 + 250));  // two and a half records
  Als2004Tile tile(File());
  EXPECT_TRUE(tile.Damaged());
  EXPECT_EQ(tile.Count(), 2);
  // Pulse numbers start at 1, so number 2 is pulses[1]. Reading 2 before 1 shows that the order of
  // the calls does not matter.
  EXPECT_EQ(tile.ReadAls2004Pulse(2), pulses[1]);
  EXPECT_EQ(tile.ReadAls2004Pulse(1), pulses[0]);
  // 0 and 3 lie just outside the valid numbers 1 to 2.
  for (const std::int64_t outside : {std::int64_t{0}, std::int64_t{3}, std::int64_t{-1}}) {
    SCOPED_TRACE(outside);
    EXPECT_EQ(tile.ReadAls2004Pulse(outside), std::nullopt);
  }
  std::vector<Als2004PulseRecord> both;
  ASSERT_TRUE(tile.ReadAls2004Pulses(1, 2, both));
  EXPECT_EQ(both, std::vector<Als2004PulseRecord>(pulses.begin(), pulses.begin() + 2));
  // Starting at 2, two pulses would need number 3, so the whole request is refused rather than
  // shortened.
  EXPECT_FALSE(tile.ReadAls2004Pulses(2, 2, both));
  // A count of any size beyond the tile is refused before memory is sized for it.
  for (const std::size_t n : {std::numeric_limits<std::size_t>::max(),
                              std::numeric_limits<std::size_t>::max() / 100, std::size_t{1} << 40}) {
    SCOPED_TRACE(n);
    // Multiplying the largest n by the 100-byte record size would wrap around, so the check must
    // not rest on that product. A refusal also leaves the output list empty.
    EXPECT_FALSE(tile.ReadAls2004Pulses(1, n, both));
    EXPECT_TRUE(both.empty());
  }
}

TEST(DamagedTilesMessageTest, NamesEveryTileOrIsEmpty) {
  EXPECT_EQ(DamagedTilesMessage({}), "");
  EXPECT_EQ(DamagedTilesMessage({"a.bin", "b.bin"}),
            "These laser tiles could not be read whole; only their whole records were used: a.bin, b.bin");
}

}  // namespace
}  // namespace quorv::laser
