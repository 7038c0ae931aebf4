/*
 * Checks the arithmetic that decides which rectangle of a raster a tile shows. A full-image pixel
 * becomes a raw position by taking off the placement's offsets and counting the upward row from
 * the top; rounded, that is the centre. The tile size divided by the zoom gives the window size,
 * and ComputePanWindow shifts a window of that size to stay on the raster. ComputeZoomView is held
 * to the same numbers as the separate steps. Window bounds are inclusive and 16-bit, hence the
 * cases around 32767 and -32768.
 */
#include "viewer/pan_window.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

namespace quorv::viewer {
namespace {

// The first column is centre - (size - 1) / 2 in whole numbers, so an even window has its extra
// column after the centre: 500 - 199 = 301, and 301 + 399 = 700. A window that would leave the
// raster is shifted, not cut: centre 900 gives 701 to 1100, which moves back by 101 to 600 to 999.
TEST(ComputePanWindowTest, ColumnsAboutTheCentre) {
  struct Case {
    std::int32_t centre;
    std::int32_t size;
    std::int16_t first;
    std::int16_t last;
  };
  // A raster 1000 columns wide; rows are kept trivially inside (centre 50, height 1).
  const Case cases[] = {
      {500, 400, 301, 700},  // even: the centre is the 200th column
      {100, 400, 0, 399},    // against the left edge
      {900, 400, 600, 999},  // against the right edge
      {500, 133, 434, 566},  // odd
      {990, 133, 867, 999},   {30, 133, 0, 132},     {66, 133, 0, 132},  // first column exactly 0
      {933, 133, 867, 999},                                              // last column exactly 999
      {934, 133, 867, 999},   {500, 1000, 0, 999},                       // as wide as the raster
      {0, 1000, 0, 999},      {999, 1000, 0, 999},   {500, 1, 500, 500},
      {500, 2, 500, 501},    // even 2: centre first
      {-5000, 133, 0, 132},  // far outside: against the nearer edge, size kept
      {32767, 133, 867, 999}, {-32768, 400, 0, 399},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "centre " << c.centre << " size " << c.size);
    const PanWindowResult r = ComputePanWindow({1000, 500}, c.centre, 50, c.size, 1);
    EXPECT_FALSE(r.too_large);
    EXPECT_EQ(r.window, (PanWindow{c.first, 50, c.last, 50}));
  }
}

TEST(ComputePanWindowTest, RowsFollowTheSameRulesWithTheirOwnSize) {
  // 300 columns x 200 rows; a window 100 wide and 51 high.
  EXPECT_EQ(ComputePanWindow({300, 200}, 150, 100, 100, 51).window, (PanWindow{101, 75, 200, 125}));
  // Row 10 would start the window at 10 - 25 = -15, so it moves down to 0 and keeps its 51 rows.
  EXPECT_EQ(ComputePanWindow({300, 200}, 150, 10, 100, 51).window, (PanWindow{101, 0, 200, 50}));
  EXPECT_EQ(ComputePanWindow({300, 200}, 150, 190, 100, 50).window, (PanWindow{101, 150, 200, 199}));
}

TEST(ComputePanWindowTest, TooLargeGivesTheWholeRaster) {
  struct Case {
    std::int32_t width;
    std::int32_t height;
  };
  // One oversized side is enough: 1001 x 10 fits in height, yet rows as well as columns come back
  // whole. A side equal to the raster's is still accepted.
  const Case cases[] = {{1001, 10}, {10, 501}, {4000, 4000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const PanWindowResult r = ComputePanWindow({1000, 500}, 500, 250, c.width, c.height);
    EXPECT_TRUE(r.too_large);
    EXPECT_EQ(r.window, (PanWindow{0, 0, 999, 499}));
  }
}

TEST(ComputePanWindowTest, RasterBeyondSixteenBitsEndsAtTheLastAddressableColumn) {
  // Columns 32718 to 32817 exist in a raster 40000 wide, but the bounds are 16-bit, so the window
  // moves back by 50 to end at 32767.
  const PanWindowResult r = ComputePanWindow({40000, 50000}, 32767, 100, 100, 33);
  EXPECT_FALSE(r.too_large);
  EXPECT_EQ(r.window, (PanWindow{32668, 84, 32767, 116}));
  const PanWindowResult whole = ComputePanWindow({40000, 1}, 0, 0, 10, 2);
  EXPECT_TRUE(whole.too_large);
  EXPECT_EQ(whole.window, (PanWindow{0, 0, 32767, 0}));
}

TEST(WindowSizeFromZoomTest, ZoomMenuFactorsOnATileOf400) {
  struct Case {
    double zoom;
    std::int16_t size;
  };
  // The size is the tile size divided by the zoom, so a zoom below 1 covers more raw pixels than
  // the tile has: 400 / (1/6) = 2400.
  const Case cases[] = {
      {1.0, 400},      {1.0 / 2, 800},   {1.0 / 3, 1200}, {1.0 / 4, 1600},
      {1.0 / 6, 2400}, {1.0 / 10, 4000}, {2.0, 200},      {3.0, 133},  // 133.33
      {4.0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zoom);
    EXPECT_EQ(WindowSizeFromZoom(400, c.zoom), std::optional<std::int16_t>(c.size));
  }
  // The two ties together pin down rounding to even: rounding halves up would give 51 here, and
  // truncating would give 51 for the next one.
  EXPECT_EQ(WindowSizeFromZoom(404, 8.0), std::optional<std::int16_t>(50));  // 50.5 -> even
  EXPECT_EQ(WindowSizeFromZoom(412, 8.0), std::optional<std::int16_t>(52));  // 51.5 -> even
}

TEST(WindowSizeFromZoomTest, UnusableZooms) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 400 / (400 / 32768) is 32768, one more than 16 bits hold. Zoom 800 gives 0.5, which rounds to
  // the even 0, and 1000 gives 0.4, so neither leaves a pixel to show.
  for (double zoom : {0.0, -1.0, nan, inf, 400.0 / 32768.0, 800.0, 1000.0}) {
    SCOPED_TRACE(zoom);
    EXPECT_FALSE(WindowSizeFromZoom(400, zoom).has_value());
  }
  // The limits themselves: 32767 raw pixels, and a window of exactly one.
  EXPECT_EQ(WindowSizeFromZoom(400, 400.0 / 32767.0), std::optional<std::int16_t>(32767));
  EXPECT_EQ(WindowSizeFromZoom(400, 400.0), std::optional<std::int16_t>(1));
  EXPECT_EQ(WindowSizeFromZoom(400, 799.0), std::optional<std::int16_t>(1));
  EXPECT_FALSE(WindowSizeFromZoom(0, 1.0).has_value());
}

TEST(CentreOnProjectionTest, CentresAndFarPoints) {
  const RasterPlacement placement{100.0, 50.0, 2200};
  struct Case {
    const char* name;
    double column;
    double row_up;
    // When set, the full column is held to -32000 to 32000 before the offset comes off (32000 -
    // 100 = 31900), and a far row becomes 0. When clear, both coordinates are only clamped to 16
    // bits.
    bool limit;
    std::int32_t centre_column;
    std::int32_t centre_row;
  };
  const Case cases[] = {
      // row = 2199 - 1149.6 - 50 = 999.4
      {"inside", 1600.4, 1149.6, true, 1500, 999},
      {"halves to even", 1600.5, 1149.5, true, 1500, 1000},  // 1500.5, 999.5
      {"column limited first", 50000.0, 1149.6, true, 31900, 999},
      {"column limited below", -50000.0, 1149.6, true, -32100, 999},
      {"far row becomes 0", 1600.4, -40000.0, true, 1500, 0},
      {"far row the other way", 1600.4, 40000.0, true, 1500, 0},
      {"no limits: clamped", 50000.0, -40000.0, false, 32767, 32767},
      {"no limits: clamped below", -50000.0, 40000.0, false, -32768, -32768},
      {"no limits: inside", 1600.4, 1149.6, false, 1500, 999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PanCentre centre = CentreOnProjection(c.column, c.row_up, placement, c.limit);
    EXPECT_EQ(centre.column, c.centre_column);
    EXPECT_EQ(centre.row, c.centre_row);
  }
  // A limited column from which a large offset is taken would leave 16 bits: clamped.
  const PanCentre far = CentreOnProjection(-50000.0, 1149.6, {1000.0, 50.0, 2200}, true);
  // -32000 - 1000 = -33000 does not fit, so the lowest 16-bit value takes its place.
  EXPECT_EQ(far.column, -32768);
  EXPECT_EQ(ComputePanWindow({3000, 2000}, far.column, far.row, 400, 400).window,
            (PanWindow{0, 800, 399, 1199}));
}

TEST(PanCentreOfPixelTest, RoundsHalvesToEvenAndRefusesWhatSixteenBitsCannotHold) {
  // Full column 1600.5 is raw column 1500.5 -> 1500; upward row 1149.5 is row 2199 - 1149.5 - 50
  // = 999.5 from the top -> 1000.
  const RasterPlacement placement{100.0, 50.0, 2200};
  const RasterPoint point = RasterPointOfPixel(1600.5, 1149.5, placement);
  EXPECT_EQ(point.column, 1500.5);
  EXPECT_EQ(point.row, 999.5);
  const std::optional<PanCentre> centre = PanCentreOfPixel(1600.5, 1149.5, placement);
  ASSERT_TRUE(centre.has_value());
  EXPECT_EQ(centre->column, 1500);
  EXPECT_EQ(centre->row, 1000);
  EXPECT_FALSE(PanCentreOfPixel(32867.5, 1149.5, placement).has_value());   // column 32767.5 -> 32768
  EXPECT_TRUE(PanCentreOfPixel(32866.5, 1149.5, placement).has_value());    // column 32766.5 -> 32766
  // The row would be 2199 + 40000 - 50 = 42149. CentreOnProjection turns this same upward row into
  // 0 or a clamped value; here there is no centre at all.
  EXPECT_FALSE(PanCentreOfPixel(1600.0, -40000.0, placement).has_value());  // row
  EXPECT_FALSE(PanCentreOfPixel(std::nan(""), 1149.5, placement).has_value());
}

// The number after "1:" is (z0 - 160) / c, rounded and padded with zeros to five digits. A minus
// sign stands before the padding: (100 - 160) / 0.15 = -400 gives -00400. With c at 0 there is no
// quotient, and the caption is the id alone.
TEST(CentringCaptionTest, IdAndPhotoScaleAtAGroundHeightOf160) {
  struct Case {
    const char* name;
    std::int32_t id;
    double z0;
    double c;
    const char* caption;
  };
  const Case cases[] = {
      // 840 / 0.153 = 5490.196
      {"five digits, leading zero kept", 1101, 1000.0, 0.153, "1101    1:05490"},
      {"halves away from zero", 7, 163.125, 0.25, "7    1:00013"},  // 12.5
      {"more than five digits", 42, 3160.0, 0.1, "42    1:30000"},
      {"projection centre below 160 m", 3, 100.0, 0.15, "3    1:-00400"},
      {"negative id", -12, 1000.0, 0.2, "-12    1:04200"},
      {"camera constant 0: no scale", 1101, 1000.0, 0.0, "1101"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CentringCaption(c.id, c.z0, c.c), c.caption);
  }
}

TEST(ComputeZoomViewTest, WindowAboutTheObservation) {
  const RasterPlacement placement{100.0, 50.0, 2200};
  // Observation at full column 1600.4, upward row 1149.6: raw centre (1500, 999).
  const std::optional<ZoomView> one = ComputeZoomView(1600.4, 1149.6, placement, {3000, 2000}, 400, 1.0);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->zoom, 1.0);
  EXPECT_EQ(one->tile_size, 400);
  EXPECT_FALSE(one->too_large);
  EXPECT_EQ(one->window, (PanWindow{1301, 800, 1700, 1199}));

  const std::optional<ZoomView> three = ComputeZoomView(1600.4, 1149.6, placement, {3000, 2000}, 400, 3.0);
  ASSERT_TRUE(three.has_value());
  // 400 / 3 rounds to 133, which reaches 66 pixels to each side of the centre (1500, 999).
  EXPECT_EQ(three->window, (PanWindow{1434, 933, 1566, 1065}));  // 133 wide, odd

  const std::optional<ZoomView> half = ComputeZoomView(1600.4, 1149.6, placement, {3000, 2000}, 400, 0.5);
  ASSERT_TRUE(half.has_value());
  EXPECT_EQ(half->window, (PanWindow{1101, 600, 1900, 1399}));
}

TEST(ComputeZoomViewTest, WindowTooLargeShowsTheWholeRasterAtTheNewZoom) {
  const std::optional<ZoomView> view =
      ComputeZoomView(1600.4, 1149.6, {100.0, 50.0, 2200}, {3000, 2000}, 400, 0.1);
  ASSERT_TRUE(view.has_value());
  EXPECT_TRUE(view->too_large);
  // 400 / 0.1 = 4000 raw pixels exceed both sides of the raster, yet this is a result, not a
  // failure, and it carries the new zoom.
  EXPECT_EQ(view->zoom, 0.1);
  EXPECT_EQ(view->window, (PanWindow{0, 0, 2999, 1999}));
}

TEST(ComputeZoomViewTest, FailuresCommitNothing) {
  const RasterPlacement placement{100.0, 50.0, 2200};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(ComputeZoomView(40000.0, 1149.6, placement, {3000, 2000}, 400, 1.0));   // centre column
  EXPECT_FALSE(ComputeZoomView(1600.0, -40000.0, placement, {3000, 2000}, 400, 1.0));  // centre row
  EXPECT_FALSE(ComputeZoomView(nan, 1149.6, placement, {3000, 2000}, 400, 1.0));
  // This size overflows 16 bits, so unlike zoom 0.1 above it gives no view instead of the whole
  // raster.
  EXPECT_FALSE(ComputeZoomView(1600.0, 1149.6, placement, {3000, 2000}, 400, 0.01));  // 40000 raw
  EXPECT_FALSE(ComputeZoomView(1600.0, 1149.6, placement, {3000, 2000}, 400, 0.0));
}

}  // namespace
}  // namespace quorv::viewer
