#include "viewer/image_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/temp_root.h"

namespace quorv::viewer {
namespace {

using photogrammetry::ImageRecord;
using Bytes = std::vector<std::uint8_t>;

// The byte at offset k of a test raster file: varies with k, so a window cut at the wrong place
// shows.
std::uint8_t ByteAt(std::int64_t k) { return static_cast<std::uint8_t>((k * 37 + k / 251) % 256); }

std::string RasterBytes(std::int64_t size) {
  std::string bytes;
  for (std::int64_t k = 0; k < size; ++k) bytes.push_back(static_cast<char>(ByteAt(k)));
  return bytes;
}

// What a cut gives: its bytes, or its refusal's reason.
std::variant<Bytes, std::string> Outcome(const common::OrRefusal<Bytes>& cut) {
  if (cut) return *cut;
  return cut.reason();
}

ImageRecord Record(const std::string& path, double width, double height, std::uint8_t colour = 0) {
  ImageRecord record;
  record.RawImagePath = path;
  record.RawWidth = width;
  record.RawHeight = height;
  record.FullWidth = static_cast<std::int16_t>(width);
  record.FullHeight = static_cast<std::int16_t>(height);
  record.ColourFlag = colour;
  return record;
}

class ImageStoreTest : public ::testing::Test {
 protected:
  test::TempRoot root_;
};

TEST_F(ImageStoreTest, OriginAroundAPositionRoundsHalvesToEven) {
  struct Case {
    const char* name;
    double col, row_up;
    int size;
    std::int64_t column, row;
  };
  const Case cases[] = {
      // r0 = (39 - 12.2) - 8.5 = 18.3, c0 = 10.7 - 8.5 = 2.2
      {"17 x 17 in 40 x 40", 10.7, 12.2, 17, 2, 18},      {"row origin 2.5 goes to 2", 10.5, 28.0, 17, 2, 2},
      {"row origin 3.5 goes to 4", 11.5, 27.0, 17, 3, 4}, {"origin -2.5 goes to -2", 6.0, 32.0, 17, -2, -2},
      {"13 x 13: halves of 6.5", 20.0, 20.0, 13, 14, 12},
  };
  const ImageRecord record = Record("c:\\data\\a.raw", 40, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<WindowOrigin> origin = WindowOriginAround(record, c.col, c.row_up, c.size, c.size);
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->column, c.column);
    EXPECT_EQ(origin->row, c.row);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(WindowOriginAround(record, nan, 3.0, 17, 17));
  EXPECT_FALSE(WindowOriginAround(record, 3.0, 1e300, 17, 17));
}

TEST_F(ImageStoreTest, CutsGreyBytesAndTheMiddleByteOfColourPixels) {
  root_.Write("c/data/grey.raw", RasterBytes(40 * 40));
  root_.Write("c/data/colour.raw", RasterBytes(3 * 40 * 40));
  const ImageRecord records[] = {Record("c:\\data\\grey.raw", 40, 40, 0),
                                 Record("c:\\data\\colour.raw", 40, 40, 1)};
  const ImageStore store(records);
  for (int image = 0; image < 2; ++image) {
    SCOPED_TRACE(image == 0 ? "grey" : "colour");
    const common::OrRefusal<Bytes> cut = store.CutAround(image, 10.7, 12.2, 17, 17);
    ASSERT_TRUE(cut) << cut.reason();
    const Bytes& window = *cut;
    ASSERT_EQ(window.size(), 17u * 17u);
    for (std::int64_t k = 0; k < 17; ++k) {
      for (std::int64_t j = 0; j < 17; ++j) {
        // File rows 18 to 34, columns 2 to 18: row 0 starts at pixel 722 (byte 3 x 722 + 1 in
        // colour, then every third byte).
        const std::int64_t pixel = 40 * (18 + k) + 2 + j;
        const std::uint8_t expected = image == 0 ? ByteAt(pixel) : ByteAt(3 * pixel + 1);
        ASSERT_EQ(window[static_cast<std::size_t>(k * 17 + j)], expected) << "row " << k << " column " << j;
      }
    }
  }
}

TEST_F(ImageStoreTest, ACropWithOffsetsCutsTheSameWindowAsTheFullRaster) {
  // The full image is 40 x 40; the crop holds its rows 10 to 29 and columns 5 to 34.
  const std::string full = RasterBytes(40 * 40);
  std::string crop;
  for (int row = 10; row < 30; ++row) crop += full.substr(static_cast<std::size_t>(row * 40 + 5), 30);
  root_.Write("c/data/full.raw", full);
  root_.Write("c/data/crop.raw", crop);
  ImageRecord cropped = Record("c:\\data\\crop.raw", 30, 20);
  cropped.FullWidth = 40;
  cropped.FullHeight = 40;
  cropped.RowOffset = 10;
  cropped.ColumnOffset = 5;
  const ImageRecord records[] = {Record("c:\\data\\full.raw", 40, 40), cropped};
  const ImageStore store(records);
  const common::OrRefusal<Bytes> from_full = store.CutAround(0, 20.3, 19.6, 13, 13);
  ASSERT_TRUE(from_full) << from_full.reason();
  EXPECT_EQ(Outcome(store.CutAround(1, 20.3, 19.6, 13, 13)), Outcome(from_full));
}

TEST_F(ImageStoreTest, RefusesWindowsAndImagesItCannotCutWithItsReason) {
  root_.Write("c/data/grey.raw", RasterBytes(10 * 8));
  root_.Write("c/data/short.raw", RasterBytes(10 * 8 - 1));  // its last row is not whole
  const ImageRecord records[] = {
      Record("c:\\data\\grey.raw", 10, 8),    Record("c:\\data\\short.raw", 10, 8),
      Record("c:\\data\\missing.raw", 10, 8), Record("c:\\data\\grey.raw", 10, 8, 2),
      Record("c:\\data\\grey.raw", 0, 8),
  };
  const ImageStore store(records);
  struct Case {
    const char* name;
    int image;
    WindowOrigin origin;
    int w, h;
    const char* reason;  // a part of the message
  };
  const Case cases[] = {
      {"left edge", 0, {-1, 2}, 4, 4, "outside the raster"},
      {"right edge", 0, {7, 2}, 4, 4, "outside the raster"},
      {"top edge", 0, {2, -1}, 4, 4, "outside the raster"},
      {"bottom edge", 0, {2, 5}, 4, 4, "outside the raster"},
      {"past a short file", 1, {2, 4}, 4, 4, "past the end of the file"},
      {"in the part of a row a short file holds", 1, {0, 7}, 4, 1, "past the end of the file"},
      {"missing file", 2, {0, 0}, 2, 2, "missing.raw"},
      {"colour flag 2", 3, {0, 0}, 2, 2, "colour flag 2"},
      {"unusable size", 4, {0, 0}, 2, 2, "Raw image size 0 x 8"},
      {"image beyond the store", 5, {0, 0}, 2, 2, "Image 5 is not loaded"},
      {"negative image", -1, {0, 0}, 2, 2, "Image -1 is not loaded"},
      {"empty window", 0, {0, 0}, 0, 2, "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const common::OrRefusal<Bytes> cut = store.Cut(c.image, c.origin, c.w, c.h);
    ASSERT_FALSE(cut);
    EXPECT_NE(cut.reason().find(c.reason), std::string::npos) << cut.reason();
  }
  // The windows just inside each edge, and the short file's whole rows, are cut.
  for (const auto& [image, origin] : {std::pair{0, WindowOrigin{0, 0}}, std::pair{0, WindowOrigin{6, 4}},
                                      std::pair{1, WindowOrigin{6, 3}}}) {
    const common::OrRefusal<Bytes> cut = store.Cut(image, origin, 4, 4);
    EXPECT_TRUE(cut) << cut.reason();
  }
}

// A region cut once must hand out exactly what the store cuts window by window: the same bytes,
// and the same refusals with the same reasons, for windows inside it, across its edges and
// outside the raster or the file.
TEST_F(ImageStoreTest, RegionWindowsCutWhatTheStoreCuts) {
  root_.Write("c/data/grey.raw", RasterBytes(12 * 10));
  root_.Write("c/data/colour.raw", RasterBytes(3 * 12 * 10));
  root_.Write("c/data/short.raw", RasterBytes(12 * 6 + 5));  // rows 0 to 5, and part of row 6
  const ImageRecord records[] = {
      Record("c:\\data\\grey.raw", 12, 10, 0), Record("c:\\data\\colour.raw", 12, 10, 1),
      Record("c:\\data\\short.raw", 12, 10, 0), Record("c:\\data\\missing.raw", 12, 10, 0)};
  const ImageStore store(records);
  struct Case {
    const char* name;
    int image;
    std::vector<WindowOrigin> region;  // the trials' origins
    bool has_region;
  };
  const Case cases[] = {
      {"grey, along a row", 0, {{1, 3}, {3, 3}, {5, 4}}, true},
      {"colour, along a diagonal", 1, {{0, 0}, {2, 2}, {4, 5}}, true},
      {"origins past every edge, clipped", 0, {{-3, -2}, {10, 9}}, true},
      {"one origin", 1, {{4, 4}}, true},
      {"short file, region within its rows", 2, {{0, 0}, {6, 2}}, true},
      {"short file, region past its end", 2, {{0, 2}, {6, 5}}, false},
      {"missing file", 3, {{0, 0}, {2, 2}}, false},
      {"image beyond the store", 4, {{0, 0}}, false},
      {"no origins", 0, {}, false},
      {"origins outside the raster only", 0, {{20, 0}, {30, 3}}, false},
  };
  // Windows inside, across and outside the regions above, at every edge of the raster.
  std::vector<WindowOrigin> windows;
  for (std::int64_t row = -2; row <= 9; ++row) {
    for (std::int64_t column = -2; column <= 11; ++column) windows.push_back({column, row});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RegionWindows region(store, c.image, c.region, 4, 3);
    EXPECT_EQ(region.HasRegion(), c.has_region);
    for (const WindowOrigin& origin : windows) {
      SCOPED_TRACE("window at column " + std::to_string(origin.column) + ", row " +
                   std::to_string(origin.row));
      ASSERT_EQ(Outcome(region.Cut(origin)), Outcome(store.Cut(c.image, origin, 4, 3)));
    }
    // Positions, as a search gives them, including one no raster holds.
    for (const double col : {1.4, 2.5, 6.5, 9.7, 1e300}) {
      for (const double row_up : {0.5, 3.5, 7.2}) {
        ASSERT_EQ(Outcome(region.CutAround(col, row_up)),
                  Outcome(store.CutAround(c.image, col, row_up, 4, 3)))
            << col << ", " << row_up;
      }
    }
  }
}

TEST_F(ImageStoreTest, ARegionLargerThanTheLimitIsNotCut) {
  // 2048 x 1024 pixels: the windows at opposite corners span more than kMaxRegionPixels.
  root_.Write("c/data/large.raw", RasterBytes(2048 * 1024));
  const ImageRecord records[] = {Record("c:\\data\\large.raw", 2048, 1024)};
  const ImageStore store(records);
  const WindowOrigin corners[] = {{0, 0}, {2040, 1020}};
  const RegionWindows region(store, 0, corners, 8, 4);
  EXPECT_FALSE(region.HasRegion());
  const common::OrRefusal<Bytes> expected = store.Cut(0, corners[1], 8, 4);
  ASSERT_TRUE(expected) << expected.reason();
  EXPECT_EQ(Outcome(region.Cut(corners[1])), Outcome(expected));
  // Half the span fits.
  const WindowOrigin half[] = {{0, 0}, {1000, 1000}};
  EXPECT_TRUE(RegionWindows(store, 0, half, 8, 4).HasRegion());
}

TEST_F(ImageStoreTest, KeptRowsCutTheFilesBytesAndRefuseTheSameWindows) {
  // 30 x 20 colour pixels, the last row cut short: 19 whole rows in the file.
  root_.Write("c/data/colour.raw", RasterBytes(3 * 30 * 20 - 2));
  const ImageRecord records[] = {Record("c:\\data\\colour.raw", 30, 20, 1)};
  const ImageStore direct(records);
  ImageStore kept(records);
  kept.KeepRows(0);
  // Rows 5 .. 9 are read ahead; the windows below also reach rows outside them.
  const std::optional<common::Refusal> read = kept.ReadRows(0, 5, 9);
  ASSERT_FALSE(read) << read->reason;
  EXPECT_EQ(kept.KeptBytes(), 5 * 30);
  struct Case {
    const char* name;
    WindowOrigin origin;
    int w, h;
  };
  const Case cases[] = {
      {"inside the rows read ahead", {3, 5}, 5, 5},
      {"first row and column of the raster", {0, 0}, 4, 3},
      {"last column", {25, 8}, 5, 4},
      {"across the rows read ahead", {10, 8}, 7, 6},
      {"last whole row of the file", {0, 16}, 30, 3},
      {"past the end of the file", {0, 17}, 3, 3},
      {"left of the raster", {-1, 2}, 3, 3},
      {"right of the raster", {28, 2}, 3, 3},
      {"above the raster", {2, -1}, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Outcome(kept.Cut(0, c.origin, c.w, c.h)), Outcome(direct.Cut(0, c.origin, c.w, c.h)));
  }
  // Each row is held once, one byte per pixel: rows 0 .. 2, 5 .. 13 and 16 .. 18 were needed.
  EXPECT_EQ(kept.KeptBytes(), 15 * 30);
  // Reading every row ahead fills the gaps between the kept rows, no row twice, and the cuts stay.
  ASSERT_FALSE(kept.ReadRows(0, 0, 25));
  EXPECT_EQ(kept.KeptBytes(), 19 * 30);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("after the gaps were filled: ") + c.name);
    EXPECT_EQ(Outcome(kept.Cut(0, c.origin, c.w, c.h)), Outcome(direct.Cut(0, c.origin, c.w, c.h)));
  }

  // A colour band larger than the buffer it passes through (a few megabytes) reads whole: windows
  // on either side of each of its chunks' seams cut as without kept rows.
  root_.Write("c/data/wide.raw", RasterBytes(3 * 4000 * 1200));
  const ImageRecord wide[] = {Record("c:\\data\\wide.raw", 4000, 1200, 1)};
  const ImageStore wide_direct(wide);
  ImageStore wide_kept(wide);
  wide_kept.KeepRows(0);
  ASSERT_FALSE(wide_kept.ReadRows(0, 0, 1199));
  EXPECT_EQ(wide_kept.KeptBytes(), 4000 * 1200);
  for (const std::int64_t row : {0L, 346L, 347L, 695L, 1045L, 1196L}) {
    SCOPED_TRACE("row " + std::to_string(row));
    const WindowOrigin origin{3990, row};
    EXPECT_EQ(Outcome(wide_kept.Cut(0, origin, 10, 4)), Outcome(wide_direct.Cut(0, origin, 10, 4)));
  }

  // A raster that cannot be opened refuses the read ahead, naming its file.
  const ImageRecord missing[] = {Record("c:\\data\\missing.raw", 30, 20, 1)};
  ImageStore none(missing);
  none.KeepRows(0);
  const std::optional<common::Refusal> refused = none.ReadRows(0, 0, 3);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->reason.find("missing.raw"), std::string::npos) << refused->reason;
}

}  // namespace
}  // namespace quorv::viewer
