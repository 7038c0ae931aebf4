/*
 * Checks the conversion between positions on a zoomed tile and pixels of the full image, in both
 * directions, and the text form of printed numbers. The tile record supplies window origin and
 * zoom, the image record the offsets and the full height that turns rows counted from the top into
 * upward ones. Positions meant for drawing are also rounded to single precision and refused when
 * too far out.
 */
#include "viewer/tile_drawing.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace quorv::viewer {
namespace {

using photogrammetry::ImageRecord;

TEST(ClickPosition, TilePositionToPixelAndBack) {
  const TileRecord tile{100, 200, 400, 400, 2.0, 2.0};
  ImageRecord image;
  image.ColumnOffset = 10.0;
  image.RowOffset = 20.0;
  image.FullHeight = 1000;
  // (30, 40) at zoom 2 is raw pixel (15, 20) of the window: column 15 + 100 + 10, row from the
  // top 20 + 200 + 20, upward row 999 - 240.
  const std::optional<ClickPixel> pixel = PixelOfTilePosition(tile, image, 30.0, 40.0);
  ASSERT_TRUE(pixel.has_value());
  EXPECT_EQ(pixel->column, 125.0);
  EXPECT_EQ(pixel->row_from_top, 240.0);
  EXPECT_EQ(pixel->row_up, 759.0);
  // The way back takes the upward row: 999 - 759 = 240 from the top, less 200 and 20 leaves 20,
  // times zoom 2 is 40.
  const photogrammetry::XyRecord back = TilePositionOfPixel(tile, image, 125.0, 759.0);
  EXPECT_EQ(back.X, 30.0);
  EXPECT_EQ(back.Y, 40.0);

  TileRecord never_shown = tile;
  // Going from tile to pixel divides by the zoom, so a zoom of 0 has no answer.
  never_shown.ZoomX = 0.0;
  EXPECT_FALSE(PixelOfTilePosition(never_shown, image, 30.0, 40.0).has_value());
}

TEST(ClickPosition, DrawnPositionsAreSinglePrecisionAndNearTheTile) {
  const TileRecord tile{100, 200, 400, 400, 1.0, 1.0};
  ImageRecord image;
  image.FullHeight = 1000;
  struct Case {
    const char* name;
    double column_offset;
    double column;
    double row_up;
    std::optional<photogrammetry::XyRecord> expected;
  };
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      // Column 100.1 is x 0.1, taken as the single nearest to it; upward row 699 is y 100.
      {"in the tile", 0.0, 100.1, 699.0, photogrammetry::XyRecord{static_cast<double>(0.1f), 100.0}},
      {"just inside the limit", 0.0, 100.0 + 1.0e6, 799.0, photogrammetry::XyRecord{1.0e6, 0.0}},
      {"beyond the limit", 0.0, 100.0 + 1.0e6 + 1.0, 799.0, std::nullopt},
      {"far above", 0.0, 100.0, 1.0e9, std::nullopt},
      {"header offset beyond the single range", 1.0e300, 100.0, 799.0, std::nullopt},
      {"not a number", 0.0, kNaN, 799.0, std::nullopt},
      {"infinite", 0.0, 100.0, -kInf, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    image.ColumnOffset = test.column_offset;
    const std::optional<photogrammetry::XyRecord> at =
        DrawnTilePosition(tile, image, test.column, test.row_up);
    // Presence must agree before either side is dereferenced; the refused cases then have nothing
    // more to compare.
    ASSERT_EQ(at.has_value(), test.expected.has_value());
    if (!at) continue;
    EXPECT_EQ(at->X, test.expected->X);
    EXPECT_EQ(at->Y, test.expected->Y);
  }
}

// A blank stands where a minus sign would go, another follows the number, and a fraction loses its
// leading zero.
TEST(PrintedNumber, AsAPrintStatementWritesIt) {
  EXPECT_EQ(PrintedNumber(12), " 12 ");
  EXPECT_EQ(PrintedNumber(-3), "-3 ");
  EXPECT_EQ(PrintedNumber(0.5), " .5 ");
}

}  // namespace
}  // namespace quorv::viewer
