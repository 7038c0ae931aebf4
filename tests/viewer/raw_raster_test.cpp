/*
 * Checks that RawRaster hands out the rows of a headerless pixel file as byte spans, whether it
 * reads or maps the file. The tests write files under root_, open them with a promised size and
 * bytes per pixel, and compare Row or RowBytes with what was written. Two outcomes are kept apart:
 * an unusable file or size makes Open return false with an Error text, while a short file opens
 * normally and gives an empty span for rows it lacks. One test also measures resident memory to
 * tell the two access modes apart.
 */
#include "viewer/raw_raster.h"

#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/fifo_trap.h"
#include "support/temp_root.h"

namespace quorv::viewer {
namespace {

// std::span has no equality operator, so rows are copied into vectors, which googletest can
// compare and print.
std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> span) { return {span.begin(), span.end()}; }

TEST(WholeRasterSizeTest, OnlyPositiveWholeNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double width;
    double height;
    bool usable;
  };
  const Case cases[] = {
      {3, 2, true},    {1, 1, true},     {40000, 1, true}, {0, 2, false},   {3, 0, false},     {-3, 2, false},
      {2.5, 2, false}, {3, 1e-9, false}, {nan, 2, false},  {3, inf, false}, {1e300, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const std::optional<RasterSize> size = WholeRasterSize(c.width, c.height);
    ASSERT_EQ(size.has_value(), c.usable);
    // The casts below run only for usable sizes, because converting NaN, infinity or 1e300 to a
    // 64-bit integer is undefined.
    if (c.usable) {
      EXPECT_EQ(size->width, static_cast<std::int64_t>(c.width));
      EXPECT_EQ(size->height, static_cast<std::int64_t>(c.height));
    }
  }
}

class RawRasterTest : public testing::Test {
 protected:
  test::TempRoot root_;
};

TEST_F(RawRasterTest, RowsOfAGreyAndAColourRaster) {
  const auto grey = root_.Write("g.raw", std::string("\x0a\x14\x1e\x28\x32\x3c", 6));
  RawRaster raster;
  ASSERT_TRUE(raster.Open(grey, {3, 2}, 1));
  EXPECT_TRUE(raster.Error().empty());
  EXPECT_EQ(raster.RowsPresent(), 2);
  EXPECT_FALSE(raster.IsShort());
  EXPECT_EQ(Bytes(raster.Row(0)), (std::vector<std::uint8_t>{10, 20, 30}));
  EXPECT_EQ(Bytes(raster.Row(1)), (std::vector<std::uint8_t>{40, 50, 60}));
  EXPECT_TRUE(raster.Row(2).empty());
  EXPECT_TRUE(raster.Row(-1).empty());

  const auto colour =
      root_.Write("c.raw", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12));
  ASSERT_TRUE(raster.Open(colour, {2, 2}, 3));
  // A row starts at row * width * bytes per pixel, here 1 * 2 * 3 = 6, so it begins with the
  // seventh byte. The same object now serves the second file.
  EXPECT_EQ(Bytes(raster.Row(1)), (std::vector<std::uint8_t>{7, 8, 9, 10, 11, 12}));
}

TEST_F(RawRasterTest, LongerFileShowsOnlyThePromisedRows) {
  const auto file = root_.Write("long.raw", std::string(10, '\x07'));
  RawRaster raster;
  ASSERT_TRUE(raster.Open(file, {3, 2}, 1));
  // Ten bytes would hold three whole rows of 3, but the promised height of 2 caps the count.
  EXPECT_EQ(raster.RowsPresent(), 2);
  EXPECT_TRUE(raster.Row(2).empty());
}

TEST_F(RawRasterTest, ShortFilesCountTheirWholeRows) {
  struct Case {
    std::size_t bytes;
    std::int64_t rows;
  };
  // A 3 x 4 grey raster (12 bytes); a partly written row does not count.
  const Case cases[] = {{0, 0}, {2, 0}, {3, 1}, {8, 2}, {11, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const auto file = root_.Write("short.raw", std::string(c.bytes, '\x05'));
    RawRaster raster;
    ASSERT_TRUE(raster.Open(file, {3, 4}, 1));
    EXPECT_TRUE(raster.Error().empty());
    EXPECT_TRUE(raster.IsShort());
    EXPECT_EQ(raster.RowsPresent(), c.rows);
    EXPECT_TRUE(raster.Row(c.rows).empty());
    // With no whole row, c.rows - 1 would be -1, which is not a row.
    if (c.rows > 0) {
      EXPECT_EQ(raster.Row(c.rows - 1).size(), 3U);
    }
  }
}

TEST_F(RawRasterTest, MissingFileOrFolderIsAClearError) {
  RawRaster raster;
  const auto missing = root_.Path() / "no_such.raw";
  EXPECT_FALSE(raster.Open(missing, {3, 2}, 1));
  EXPECT_NE(raster.Error().find(missing.string()), std::string::npos) << raster.Error();
  EXPECT_NE(raster.Error().find("cannot be opened"), std::string::npos) << raster.Error();
  EXPECT_EQ(raster.RowsPresent(), 0);
  // The size asked for is kept even though Open failed; only the rows are missing.
  EXPECT_EQ(raster.Width(), 3);
  EXPECT_TRUE(raster.Row(0).empty());

  EXPECT_FALSE(raster.Open(root_.Path(), {3, 2}, 1));
  EXPECT_NE(raster.Error().find("not a regular file"), std::string::npos) << raster.Error();

  // A FIFO or a device named as the raster is refused, never waited on or read.
  const test::FifoTrap fifo(root_.Path() / "fifo.raw");
  for (const std::filesystem::path& special : {fifo.Path(), std::filesystem::path("/dev/zero")}) {
    for (RasterAccess access : {RasterAccess::kRead, RasterAccess::kMapped}) {
      SCOPED_TRACE(special.string());
      EXPECT_FALSE(raster.Open(special, {3, 2}, 1, access));
      EXPECT_NE(raster.Error().find("not a regular file"), std::string::npos) << raster.Error();
      EXPECT_EQ(raster.RowsPresent(), 0);
    }
  }
  // Checked after the loop, so it covers the attempts in both access modes.
  EXPECT_FALSE(fifo.ReaderSeen());
}

TEST_F(RawRasterTest, UnusableSizeOrPixelSizeIsRefused) {
  const auto file = root_.Write("g.raw", std::string(6, '\x01'));
  RawRaster raster;
  EXPECT_FALSE(raster.Open(file, {0, 2}, 1));
  EXPECT_FALSE(raster.Open(file, {3, -1}, 1));
  // The file has enough bytes; it is the pixel size that is refused. The tests open rasters with 1
  // byte for grey and 3 for colour.
  EXPECT_FALSE(raster.Open(file, {3, 2}, 2));
  EXPECT_FALSE(raster.Error().empty());
  EXPECT_TRUE(raster.Row(0).empty());
}

TEST_F(RawRasterTest, ReopeningAndMovingKeepTheRightMapping) {
  const auto first = root_.Write("a.raw", std::string("\x01\x02", 2));
  const auto second = root_.Write("b.raw", std::string("\x09\x08\x07\x06", 4));
  RawRaster raster;
  ASSERT_TRUE(raster.Open(first, {2, 1}, 1));
  ASSERT_TRUE(raster.Open(second, {2, 2}, 1));
  RawRaster moved = std::move(raster);
  EXPECT_EQ(Bytes(moved.Row(1)), (std::vector<std::uint8_t>{7, 6}));
  EXPECT_TRUE(raster.Row(0).empty());  // NOLINT(bugprone-use-after-move): moved-from is empty
  RawRaster other;
  // Move assignment is tried separately from the move construction above; the rows of the second
  // file must survive both.
  other = std::move(moved);
  EXPECT_EQ(Bytes(other.Row(0)), (std::vector<std::uint8_t>{9, 8}));
}

// The file-backed part of the program's resident set, in bytes.
std::int64_t ResidentFileBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // "RssFile:" is 8 characters long, so substr(8) starts right after the colon. stoll skips the
    // blanks before the number and stops at the unit, kB, which the factor 1024 turns into bytes.
    if (line.rfind("RssFile:", 0) == 0) return std::stoll(line.substr(8)) * 1024;
  }
  // Without such a line there is nothing to measure; the caller asserts a value of at least 0 and
  // stops there.
  return -1;
}

TEST_F(RawRasterTest, ReadRowsCostNoMemoryOfTheRaster) {
  // 40 MB of rows; byte (c, r) is (c + 7 r) mod 251.
  constexpr std::int64_t kWidth = 4000;
  constexpr std::int64_t kHeight = 10000;
  std::string bytes(static_cast<std::size_t>(kWidth * kHeight), '\0');
  for (std::int64_t r = 0; r < kHeight; ++r) {
    for (std::int64_t c = 0; c < kWidth; ++c) {
      // The pattern betrays a misplaced read: one row off changes the value by 7 modulo 251, and a
      // shift of 256 bytes changes it by 5.
      bytes[static_cast<std::size_t>(r * kWidth + c)] = static_cast<char>((c + 7 * r) % 251);
    }
  }
  const auto file = root_.Write("big.raw", bytes);
  bytes.clear();
  bytes.shrink_to_fit();
  const auto value = [](std::int64_t c, std::int64_t r) {
    return static_cast<std::uint8_t>((c + 7 * r) % 251);
  };

  // Going through every row of a mapping makes the raster resident in the program; reading
  // the rows does not. Both give the same bytes.
  for (const RasterAccess access : {RasterAccess::kMapped, RasterAccess::kRead}) {
    const bool mapped = access == RasterAccess::kMapped;
    SCOPED_TRACE(mapped ? "mapped" : "read");
    const std::int64_t before = ResidentFileBytes();
    ASSERT_GE(before, 0);
    // Declared inside the loop, so the mapped raster is destroyed before the second pass takes its
    // own baseline.
    RawRaster raster;
    ASSERT_TRUE(raster.Open(file, {kWidth, kHeight}, 1, access));
    std::int64_t wrong = 0;
    for (std::int64_t r = 0; r < kHeight; ++r) {
      const auto row = raster.Row(r);
      ASSERT_EQ(row.size(), static_cast<std::size_t>(kWidth));
      // These three columns lie at most 2000 bytes apart, also across row ends, so every 4096-byte
      // page of the file is touched without comparing all 40 million bytes.
      for (const std::int64_t c : {std::int64_t{0}, kWidth / 2, kWidth - 1}) {
        wrong += row[static_cast<std::size_t>(c)] == value(c, r) ? 0 : 1;
      }
    }
    EXPECT_EQ(wrong, 0);
    const std::int64_t grown = ResidentFileBytes() - before;
    if (mapped) {
      // The raster is 40,000,000 bytes, a little over 38 MiB, so 36 MiB of growth means nearly all
      // of it became resident.
      EXPECT_GT(grown, std::int64_t{36} << 20);
    } else {
      EXPECT_LT(grown, std::int64_t{1} << 20);
    }

    // A segment: its first `count` bytes are the row's, from first_byte on.
    const auto segment = raster.RowBytes(4321, 3990, 10);
    ASSERT_GE(segment.size(), 10u);
    for (std::int64_t k = 0; k < 10; ++k)
      EXPECT_EQ(segment[static_cast<std::size_t>(k)], value(3990 + k, 4321));
    // Segments that do not lie within a row of the file.
    EXPECT_TRUE(raster.RowBytes(4321, 3990, 11).empty());
    // The request above ends at 3990 + 11 = 4001, one byte past the row, and is refused although
    // the file goes on with the next row. The others fail on a negative start, a zero count and
    // the first row past the end.
    EXPECT_TRUE(raster.RowBytes(4321, -1, 2).empty());
    EXPECT_TRUE(raster.RowBytes(4321, 5, 0).empty());
    EXPECT_TRUE(raster.RowBytes(kHeight, 0, 1).empty());
  }
}

TEST_F(RawRasterTest, ReadRowsOfAShortOrVanishedFile) {
  const auto file = root_.Write("short.raw", std::string("\x01\x02\x03\x04\x05\x06\x07", 7));
  RawRaster raster;
  ASSERT_TRUE(raster.Open(file, {3, 4}, 1));  // read, not mapped, unless asked otherwise
  EXPECT_EQ(raster.RowsPresent(), 2);
  EXPECT_EQ(Bytes(raster.Row(1)), (std::vector<std::uint8_t>{4, 5, 6}));
  EXPECT_TRUE(raster.Row(2).empty());
  // Cut after opening: the rows now missing read as missing, not as stale bytes.
  std::filesystem::resize_file(file, 3);
  // Row 1 needs bytes 3 to 5, and the file now ends after byte 2. Row 0 is still complete and
  // stays readable.
  EXPECT_TRUE(raster.Row(1).empty());
  EXPECT_EQ(Bytes(raster.Row(0)), (std::vector<std::uint8_t>{1, 2, 3}));

  RawRaster missing;
  EXPECT_FALSE(missing.Open(root_.Path() / "none.raw", {3, 4}, 1, RasterAccess::kRead));
  EXPECT_TRUE(missing.Row(0).empty());
  RawRaster moved = std::move(raster);
  EXPECT_EQ(Bytes(moved.Row(0)), (std::vector<std::uint8_t>{1, 2, 3}));
}

}  // namespace
}  // namespace quorv::viewer
