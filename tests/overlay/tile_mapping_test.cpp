/*
 * Takes one position in a shown tile to image pixel coordinates and back, using zoom, window
 * origin and image offsets that all differ, so a mixed-up term would show.
 */
#include "overlay/tile_mapping.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace quorv::overlay {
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
  // The way back undoes each step: upward row 759 is 999 - 759 = 240 from the top, and (240 - 20 -
  // 200) * 2 = 40.
  const photogrammetry::XyRecord back = TilePositionOfPixel(tile, image, 125.0, 759.0);
  EXPECT_EQ(back.X, 30.0);
  EXPECT_EQ(back.Y, 40.0);
  const photogrammetry::XyRecord from_top = TilePositionOfPixelFromTop(tile, image, 125.0, 240.0);
  EXPECT_EQ(from_top.X, 30.0);
  EXPECT_EQ(from_top.Y, 40.0);

  // A zoom of 0 cannot be divided by, so the result is empty.
  TileRecord never_shown = tile;
  never_shown.ZoomX = 0.0;
  EXPECT_FALSE(PixelOfTilePosition(never_shown, image, 30.0, 40.0).has_value());
}

}  // namespace
}  // namespace quorv::overlay
