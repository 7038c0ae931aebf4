/*
 * Checks a map viewer from header file to finished bitmap. A header gives the raster's path, size
 * and ground position; a view record holds the picture size, the zoom and the window of map pixels
 * on show. Centring and clicking set that window, and rendering and the pointer's ground position
 * then depend on it, so the tests place the window before they draw. The test raster codes each
 * pixel with its own column and row, which lets a drawn pixel tell where it came from.
 */
#include "products/map_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/paths.h"
#include "support/coded_raster.h"
#include "support/temp_root.h"

namespace quorv::products {
namespace {

using test::SourcePixel;

// A 50 x 40 map of 2 m pixels whose pixel (c, r) is coded with its column and row.
constexpr const char* kHeader = "\"c:\\data\\map.raw\",2531000,6860000,2,2,50,40,0\r\n";

// Matches the first seven items of kHeader, so tests can skip reading a file; smaller sizes serve
// the cases where the map does not fill the view.
MapHeaderRecord Header(std::int32_t columns = 50, std::int32_t rows = 40) {
  MapHeaderRecord header;
  header.RasterPath = "c:\\data\\map.raw";
  header.OriginEast = 2531000.0;
  header.OriginNorth = 6860000.0;
  header.PixelSizeEast = header.PixelSizeNorth = 2.0;
  header.ColumnCount = columns;
  header.RowCount = rows;
  return header;
}

// Sets no window: CenterMapWindow or FirstMapView has to run before the view is drawn. At 16
// pixels a row takes 48 bytes and needs no padding.
MapViewRecord View(double zoom = 1.0) {
  MapViewRecord view;
  view.PictureWidth = 16;
  view.PictureHeight = 12;
  view.MapZoom = zoom;
  return view;
}

// Bytes of one stored row of a picture `width` pixels wide: three a pixel, padded to whole 4-byte
// units as a bitmap's rows are.
std::size_t RowBytes(std::int32_t width) { return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4; }

// The map pixel a bitmap pixel shows (the bitmap holds blue, green, red).
SourcePixel Shown(const std::vector<std::uint8_t>& bmp, const MapViewRecord& view, int i, int j) {
  // Row 0 is the top row, so j needs no flipping. With a width of 13, a row takes 40 bytes and
  // pixel (2, 3) starts at 3 * 40 + 6 = 126 after the header.
  const std::size_t at =
      static_cast<std::size_t>(j) * RowBytes(view.PictureWidth) + static_cast<std::size_t>(i) * 3;
  const std::uint8_t* p = bmp.data() + kMapBmpHeaderBytes + at;
  const std::uint8_t rgb[3] = {p[2], p[1], p[0]};
  return test::Decode(rgb);
}

std::uint32_t Field(const std::vector<std::uint8_t>& bmp, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  // Bitmap numbers are stored lowest byte first, so the loop starts at the highest: bytes 54, 0,
  // 0, 0 give 54.
  for (int k = bytes - 1; k >= 0; --k) value = value << 8 | bmp[at + static_cast<std::size_t>(k)];
  return value;
}

class MapViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file has to exist before it is opened on the next line.
    test::WriteProgramBytes("c:\\data\\map.raw", test::CodedRaster(50, 40, true));
    raster_ = OpenMapRaster(header_, common::MapPath(header_.RasterPath));
  }
  // Every picture pixel shows `expected(i, j)`.
  void ExpectPicture(const MapViewRecord& view, const std::function<SourcePixel(int, int)>& expected) {
    const std::vector<std::uint8_t> bmp = RenderMapViewToBmp(view, header_, raster_);
    const std::size_t row_bytes = RowBytes(view.PictureWidth);
    // Checked first, because the loops below index into the bytes without a bounds check. A 16 x
    // 12 picture takes 54 + 48 * 12 = 630 bytes.
    ASSERT_EQ(bmp.size(), 54u + row_bytes * static_cast<std::size_t>(view.PictureHeight));
    for (int j = 0; j < view.PictureHeight; ++j) {
      for (int i = 0; i < view.PictureWidth; ++i) {
        ASSERT_EQ(Shown(bmp, view, i, j), expected(i, j)) << i << ", " << j;
      }
      // The row's padding is zeros.
      for (std::size_t k = static_cast<std::size_t>(view.PictureWidth) * 3; k < row_bytes; ++k) {
        ASSERT_EQ(bmp[54 + static_cast<std::size_t>(j) * row_bytes + k], 0) << "row " << j;
      }
    }
  }

  // Declared before raster_, so it is destroyed after it and the raster is released while the
  // directory object still exists.
  test::TempRoot root_;
  MapHeaderRecord header_ = Header();
  viewer::RawRaster raster_;
};

TEST_F(MapViewTest, HeaderReadsItsEightItems) {
  const MapHeaderRecord header = ReadMapHeader(root_.Write("c/data/map.hdr", kHeader));
  EXPECT_EQ(header.RasterPath, "c:\\data\\map.raw");
  EXPECT_EQ(header.OriginNorth, 6860000.0);
  EXPECT_EQ(header.PixelSizeEast, 2.0);
  EXPECT_EQ(header.ColumnCount, 50);
  EXPECT_EQ(header.RowCount, 40);
  EXPECT_EQ(CheckedMapRaster(header), common::MapPath("c:\\data\\map.raw"));
  // In turn: no columns, negative rows, an eighth item of 256, a size that is not a number, only
  // seven items, and an origin too large for a double.
  for (const char* bad :
       {"\"m.raw\",1,2,3,4,0,40,0", "\"m.raw\",1,2,3,4,50,-1,0", "\"m.raw\",1,2,3,4,50,40,256",
        "\"m.raw\",1,2,x,4,50,40,0", "\"m.raw\",1,2,3,4,50,40", "\"m.raw\",1e400,2,3,4,50,40,0"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ReadMapHeader(root_.Write("c/data/bad.hdr", bad)), common::InputError);
  }
  // A raster one row short, or missing, is refused.
  std::vector<std::uint8_t> short_raster = test::CodedRaster(50, 39, true);
  test::WriteProgramBytes("c:\\data\\short.raw", short_raster);
  MapHeaderRecord short_header = Header();
  short_header.RasterPath = "c:\\data\\short.raw";
  EXPECT_THROW(CheckedMapRaster(short_header), common::InputError);
  short_header.RasterPath = "c:\\data\\none.raw";
  EXPECT_THROW(CheckedMapRaster(short_header), common::InputError);
}

TEST(MapPicture, FitsTheWindowWithAWidthOfFourBytesMultiples) {
  struct Case {
    double width, height;
    int picture_width, picture_height;
  };
  // Widths come out as multiples of 4, so rows of three-byte pixels fill whole 4-byte units: 104
  // pixels take 312 bytes. A window of 5 by 3 still gets a 4 by 4 picture, not an empty one.
  for (const Case& c : {Case{110, 410, 104, 406}, Case{111, 410, 108, 406}, Case{113, 413, 108, 408},
                        Case{114, 416, 108, 410}, Case{5, 3, 4, 4}}) {
    SCOPED_TRACE(c.width);
    MapViewRecord view;
    FitMapPictureToForm(view, c.width, c.height);
    EXPECT_EQ(view.PictureWidth, c.picture_width);
    EXPECT_EQ(view.PictureHeight, c.picture_height);
  }
}

TEST(MapCentre, CentresAndClampsToTheMap) {
  struct Case {
    const char* name;
    double zoom;
    std::int32_t px, py;
    MapHeaderRecord header;
    std::int32_t first_column, last_column, first_row, last_row;
  };
  // The window starts half a view before the centre: 25 - 8 = 17. Its end is the map pixel under
  // the last picture pixel, so at zoom 1/2 it is 9 + 15 * 2 = 39, not 40. For a map smaller than
  // the view the end is not clipped: 15 lies past the last column, 9.
  for (const Case& c : {
           Case{"middle", 1.0, 25, 20, Header(), 17, 32, 14, 25},
           Case{"top-left clamps at 0", 1.0, 2, 1, Header(), 0, 15, 0, 11},
           Case{"bottom-right ends at the last column and row", 1.0, 49, 39, Header(), 34, 49, 28, 39},
           Case{"zoom 2", 2.0, 25, 20, Header(), 21, 28, 17, 22},
           Case{"zoom 1/2", 0.5, 25, 20, Header(), 9, 39, 8, 30},
           Case{"a map smaller than the view starts at 0", 1.0, 5, 4, Header(10, 8), 0, 15, 0, 11},
       }) {
    SCOPED_TRACE(c.name);
    MapViewRecord view = View(c.zoom);
    CenterMapWindow(view, c.header, c.px, c.py);
    EXPECT_EQ(view.FirstColumn, c.first_column);
    EXPECT_EQ(view.LastColumn, c.last_column);
    EXPECT_EQ(view.FirstRow, c.first_row);
    EXPECT_EQ(view.LastRow, c.last_row);
    EXPECT_EQ(view.OffsetX, c.first_column);
    EXPECT_EQ(view.OffsetY, c.first_row);
  }
  // The zoom of 4 has to be replaced by 1, not kept.
  MapViewRecord first = View(4.0);
  FirstMapView(first, Header());
  EXPECT_EQ(first.MapZoom, 1.0);
  EXPECT_EQ(first.FirstColumn, 0);
  EXPECT_EQ(first.LastRow, 11);
}

// Ctrl halves and Shift doubles the zoom (within 1/64 .. 64); any modifier centres on the map
// pixel that was under the pointer at the old zoom; a plain click changes nothing.
TEST(MapClick, ZoomsAndCentresOnThePixelUnderThePointer) {
  const MapHeaderRecord header = Header();
  MapViewRecord view = View();
  CenterMapWindow(view, header, 25, 20);  // columns 17 .. 32, rows 14 .. 25
  EXPECT_EQ(MapZoomLabel(view.MapZoom), "Zoom 100 %");
  MapClickOutcome outcome = MapClick(view, header, 0, 4.0, 6.0);
  EXPECT_FALSE(outcome.zoom_changed || outcome.recentred);
  EXPECT_EQ(view.FirstColumn, 17);
  // The pointer is converted before the zoom changes: 17 + 4 = 21. At the new zoom it would be 17
  // + 8 = 25. The view then covers 32 x 24 map pixels, hence the halves 16 and 12 below.
  outcome = MapClick(view, header, 2, 4.0, 6.0);  // map pixel (21, 20)
  EXPECT_TRUE(outcome.zoom_changed && outcome.recentred);
  EXPECT_EQ(view.MapZoom, 0.5);
  EXPECT_EQ(view.FirstColumn, 21 - 16);
  EXPECT_EQ(view.FirstRow, 20 - 12);
  MapClick(view, header, 2, 0.0, 0.0);
  EXPECT_EQ(MapZoomLabel(view.MapZoom), "Zoom 25 %");
  // Neither 4 nor 3, which is bits 1 and 2 together, changes the zoom. At 25 % the view covers 64
  // x 48 map pixels, more than the map has, so centring leaves the first column at 0.
  for (const int shift : {4, 3}) {
    const MapViewRecord before = view;
    outcome = MapClick(view, header, shift, 8.0, 8.0);  // map pixel (first + 32, first + 32)
    EXPECT_FALSE(outcome.zoom_changed);
    EXPECT_TRUE(outcome.recentred);
    EXPECT_EQ(view.MapZoom, 0.25);
    EXPECT_EQ(view.FirstColumn, 0);
    EXPECT_EQ(view.LastColumn, before.LastColumn);
  }
  view.MapZoom = 1.0;
  MapClick(view, header, 1, 0.0, 0.0);
  EXPECT_EQ(MapZoomLabel(view.MapZoom), "Zoom 200 %");
  // At either limit a further step leaves the zoom where it is.
  view.MapZoom = kMaxMapZoom;
  MapClick(view, header, 1, 0.0, 0.0);
  EXPECT_EQ(view.MapZoom, 64.0);
  view.MapZoom = kMinMapZoom;
  MapClick(view, header, 2, 0.0, 0.0);
  EXPECT_EQ(view.MapZoom, 1.0 / 64.0);
}

TEST(MapPointer, GroundOfThePictureHeaderMapping) {
  const MapHeaderRecord header = Header();
  MapViewRecord view = View();
  CenterMapWindow(view, header, 25, 20);  // offset (17, 14)
  photogrammetry::XyRecord ground = MapPixelToGround(view, header, 0, 0);
  EXPECT_EQ(ground.X, 2531000.0 + 2.0 * 17);
  // The origin is the map's lower edge while rows count down from the top, so the row is
  // subtracted from the row count: 2 * (40 - 14) = 52 m north.
  EXPECT_EQ(ground.Y, 6860000.0 + 2.0 * (40 - 14));
  EXPECT_EQ(MapPointerText(0, 0, ground), "0 , 0    2531034.00 , 6860052.00");
  // Only the zoom changes; the offset stays (17, 14). Pointer (3, 5) is now 1.5 and 2.5 map pixels
  // in, and the fractions are kept.
  view.MapZoom = 2.0;
  ground = MapPixelToGround(view, header, 3, 5);
  EXPECT_EQ(ground.X, 2531000.0 + 2.0 * (17 + 1.5));
  EXPECT_EQ(ground.Y, 6860000.0 + 2.0 * (40 - (14 + 2.5)));
}

TEST_F(MapViewTest, RendersOneToOneEnlargedAndReduced) {
  MapViewRecord view = View();
  CenterMapWindow(view, header_, 25, 20);
  ExpectPicture(view, [](int i, int j) { return SourcePixel{17 + i, 14 + j}; });
  view = View(2.0);
  CenterMapWindow(view, header_, 25, 20);  // columns 21 .. 28, rows 17 .. 22
  // Integer division repeats each map pixel over a 2 x 2 block.
  ExpectPicture(view, [](int i, int j) { return SourcePixel{21 + i / 2, 17 + j / 2}; });
  view = View(0.5);
  CenterMapWindow(view, header_, 25, 20);  // columns 9 .., rows 8 ..
  ExpectPicture(view, [](int i, int j) { return SourcePixel{9 + 2 * i, 8 + 2 * j}; });
  view = View(0.25);
  CenterMapWindow(view, header_, 25, 20);  // 64 x 48 map pixels: from column 0, row 0, to the map's end
  ExpectPicture(view, [](int i, int j) {
    // Columns up to i = 12 (map column 48) and rows up to j = 9 (map row 36) lie on the map; the
    // rest must decode as the default pixel.
    return 4 * i < 50 && 4 * j < 40 ? SourcePixel{4 * i, 4 * j} : SourcePixel{};
  });

  const std::vector<std::uint8_t> bmp = RenderMapViewToBmp(view, header_, raster_);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(Field(bmp, 2, 4), bmp.size());
  EXPECT_EQ(Field(bmp, 10, 4), 54u);
  EXPECT_EQ(Field(bmp, 14, 4), 40u);
  EXPECT_EQ(Field(bmp, 18, 4), 16u);
  // A negative height marks a bitmap stored top row first, which is the order Shown relies on.
  EXPECT_EQ(static_cast<std::int32_t>(Field(bmp, 22, 4)), -12);
  EXPECT_EQ(Field(bmp, 26, 2), 1u);
  EXPECT_EQ(Field(bmp, 28, 2), 24u);
  EXPECT_EQ(Field(bmp, 30, 4), 0u);
}

// A picture whose rows are not whole 4-byte units: each row is padded to them, as the header's
// width and size say, and every pixel still lands where a bitmap reader looks for it.
TEST_F(MapViewTest, RowsArePaddedToWholeFourByteUnits) {
  // These widths need 1, 2, 3 and 0 padding bytes: 13 pixels take 39 bytes, stored as 40.
  for (const std::int32_t width : {13, 14, 15, 16}) {
    for (const double zoom : {1.0, 2.0, 0.5}) {
      SCOPED_TRACE(std::to_string(width) + " pixels wide at zoom " + std::to_string(zoom));
      MapViewRecord view = View(zoom);
      view.PictureWidth = width;
      CenterMapWindow(view, header_, 25, 20);
      // Taken from the view because the start column shifts with the picture width; the centring
      // itself is tested above.
      const std::int32_t column = view.FirstColumn, row = view.FirstRow;
      ExpectPicture(view, [&](int i, int j) {
        if (zoom > 1.0) return SourcePixel{column + i / 2, row + j / 2};
        if (zoom < 1.0) return SourcePixel{column + 2 * i, row + 2 * j};
        return SourcePixel{column + i, row + j};
      });
      const std::vector<std::uint8_t> bmp = RenderMapViewToBmp(view, header_, raster_);
      EXPECT_EQ(Field(bmp, 2, 4), bmp.size());
      EXPECT_EQ(Field(bmp, 18, 4), static_cast<std::uint32_t>(width));
      EXPECT_EQ(static_cast<std::int32_t>(Field(bmp, 22, 4)), -12);
    }
  }
}

// What lies beyond the map, and rows the raster no longer holds, is black.
TEST_F(MapViewTest, BeyondTheMapIsBlack) {
  // The larger raster from SetUp is replaced: header first, then the file, then the reopening that
  // uses both.
  header_ = Header(10, 8);
  test::WriteProgramBytes("c:\\data\\map.raw", test::CodedRaster(10, 8, true));
  raster_ = OpenMapRaster(header_, common::MapPath(header_.RasterPath));
  MapViewRecord view = View();
  FirstMapView(view, header_);
  ExpectPicture(view, [](int i, int j) { return i < 10 && j < 8 ? SourcePixel{i, j} : SourcePixel{}; });
  // Cuts the file to 5 rows of 30 bytes while the header still says 8. The raster is not reopened,
  // so drawing has to cope with rows that vanished after opening.
  std::filesystem::resize_file(common::MapPath(header_.RasterPath), 10 * 3 * 5);
  ExpectPicture(view, [](int i, int j) { return i < 10 && j < 5 ? SourcePixel{i, j} : SourcePixel{}; });
}

}  // namespace
}  // namespace quorv::products
