#include "viewer/sun_ray_plot.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "support/vertical_camera.h"
#include "viewer/tile_layout.h"

namespace quorv::viewer {

using overlay::DrawOp;
using overlay::DrawOps;
using overlay::RgbColour;
using overlay::TileRecord;

namespace {

// The sun in the east at 45 degrees over the vertical photograph from 1000 m, the solution at
// the nadir on the ground; the tile shows the image at zoom 2 from column 4900, row 4800 (from
// the top), so the nadir pixel (5000, upward row 5000, row 4999 from the top) is at (200, 398).
TEST(SunRayOps, TextsThenThreeByThreeDotsInEveryTile) {
  photogrammetry::ImageSet set;
  photogrammetry::ImageRecord image = test::VerticalCamera(55);
  image.SunAzimuth = std::numbers::pi / 2.0;
  image.SunElevation = std::numbers::pi / 4.0;
  ASSERT_TRUE(photogrammetry::AppendImage(set, image).has_value());
  std::array<TileRecord, photogrammetry::kMaxViews> tiles{};
  tiles[0] = TileRecord{4900, 4800, 400, 400, 2.0, 2.0};

  const DrawOps ops = SunRayOps(set, tiles, {0.0, 0.0, 0.0});
  ASSERT_EQ(ops.size(), 5u + 122u * 9u);
  EXPECT_EQ(ops[0], DrawOp::MoveTo(0, 1.0, 1.0));
  EXPECT_EQ(ops[1], DrawOp::Font(0, 8));
  EXPECT_EQ(ops[2], DrawOp::PrintText(0, "Elev: 45.0"));
  EXPECT_EQ(ops[3], DrawOp::PrintText(0, "Azim: 90.0"));
  EXPECT_EQ(ops[4], DrawOp::Width(0, 1));

  // k = 0 is the 61st ray dot (index 60, after 60 pairs of ray and shadow dots): red, the
  // nine pixels around the nadir; its shadow follows in yellow on the same pixels.
  const std::size_t red_centre = 5 + 2 * 30 * 9;
  for (std::size_t k = 0; k < 9; ++k) {
    const DrawOp& red = ops[red_centre + k];
    const DrawOp& yellow = ops[red_centre + 9 + k];
    EXPECT_EQ(red.colour, (RgbColour{255, 0, 0}));
    EXPECT_EQ(yellow.colour, (RgbColour{255, 255, 0}));
    EXPECT_NEAR(red.x, 200.0, 1.0 + 1e-9);
    EXPECT_NEAR(red.y, 398.0, 1.0 + 1e-9);
    EXPECT_EQ(red.x, yellow.x);
    EXPECT_EQ(red.y, yellow.y);
  }
  EXPECT_EQ(ops[red_centre].x, 199.0);
  EXPECT_EQ(ops[red_centre].y, 397.0);
  EXPECT_EQ(ops[red_centre + 8].x, 201.0);
  EXPECT_EQ(ops[red_centre + 8].y, 399.0);

  // One metre toward the sun (k = 1, green) lies sqrt(1/2) m east and up: column
  // 5000 + 1e4 * s / (1000 - s), at zoom 2 from column 4900.
  const double s = std::sqrt(0.5);
  const DrawOp& green = ops[red_centre + 18 + 4];
  EXPECT_EQ(green.colour, (RgbColour{0, 255, 0}));
  EXPECT_NEAR(green.x, (100.0 + 1e4 * s / (1000.0 - s)) * 2.0, 1e-6);
  EXPECT_NEAR(green.y, 398.0, 1e-6);
}

TEST(SunRayOps, NoImagesNothingDrawn) {
  const photogrammetry::ImageSet empty;
  const std::array<TileRecord, photogrammetry::kMaxViews> tiles{};
  EXPECT_TRUE(SunRayOps(empty, tiles, {0.0, 0.0, 0.0}).empty());
}

}  // namespace
}  // namespace quorv::viewer
