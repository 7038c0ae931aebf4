#include "viewer/measuring_click.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/number_format.h"
#include "overlay/tile_mapping.h"
#include "photogrammetry/camera_model.h"

namespace quorv::viewer {

using overlay::TilePositionOfPixel;
using overlay::TileRecord;

namespace {

using photogrammetry::ImageRecord;

// Full image 2000 x 1500 pixels of 10 um, principal point on pixel (1000, 750); the raw raster
// starts at full column 300 and row 200 (from the top).
ImageRecord Image() {
  ImageRecord image;
  image.FullWidth = 2000;
  image.FullHeight = 1500;
  image.ColumnOffset = 300.0;
  image.RowOffset = 200.0;
  image.A1 = 1e5;
  image.A0 = 1000.0;
  image.B2 = 1e5;
  image.B0 = 750.0;
  return image;
}

TEST(DispatchClick, TheFirstRuleThatAppliesDecides) {
  constexpr int kLeft = 1;
  constexpr int kRight = 2;
  constexpr int kMiddle = 4;
  struct Case {
    const char* name;
    ClickSwitches switches;
    int button;
    int shift;
    ClickAction action;
  };
  const ClickSwitches none;
  const ClickSwitches correlation{true, false, false, false};
  const ClickSwitches tie{false, true, false, false};
  const ClickSwitches polygon{false, false, true, false};
  const ClickSwitches crown{false, false, false, true};
  const ClickSwitches tie_and_polygon{false, true, true, false};
  const Case cases[] = {
      {"plain left click", none, kLeft, 0, ClickAction::Observation},
      {"plain middle click", none, kMiddle, 0, ClickAction::Observation},
      {"plain right click", none, kRight, 0, ClickAction::Nothing},
      {"Shift right click zooms in", none, kRight, 1, ClickAction::ZoomIn},
      {"Ctrl", none, kLeft, 2, ClickAction::ZoomOut},
      {"Alt", none, kLeft, 4, ClickAction::Pan},
      {"Shift+Ctrl", none, kLeft, 3, ClickAction::Observation},
      {"Shift+Alt", none, kLeft, 5, ClickAction::Observation},
      {"Ctrl+Alt right", none, kRight, 6, ClickAction::Observation},
      {"correlation tile, plain", correlation, kLeft, 0, ClickAction::Observation},
      {"correlation tile, Shift", correlation, kLeft, 1, ClickAction::Nothing},
      {"correlation tile in the tie mode, Alt", ClickSwitches{true, true, false, false}, kLeft, 4,
       ClickAction::Nothing},
      {"tie mode, right button", tie, kRight, 0, ClickAction::TieAndCp},
      {"tie mode with Shift zooms", tie, kLeft, 1, ClickAction::ZoomIn},
      {"tie mode before polygon mode", tie_and_polygon, kLeft, 0, ClickAction::TieAndCp},
      {"polygon mode takes modified clicks", tie_and_polygon, kLeft, 1, ClickAction::Polygon},
      {"polygon mode takes a plain right click", polygon, kRight, 0, ClickAction::Polygon},
      {"crown widths, left", crown, kLeft, 0, ClickAction::CrownWidth},
      {"crown widths, Shift", crown, kLeft, 1, ClickAction::CrownWidth},
      {"crown widths, plain right click", crown, kRight, 0, ClickAction::Nothing},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(DispatchClick(test.switches, test.button, test.shift), test.action);
  }
}

TEST(ZoomOfClick, StepsOfTheZoomAndPanClicks) {
  struct Case {
    ClickAction action;
    double zoom;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {ClickAction::ZoomIn, 1.0, 2.0},
      {ClickAction::ZoomIn, 0.5, 1.0},
      {ClickAction::ZoomIn, 1.0 / 3.0, 0.5},
      {ClickAction::ZoomIn, 0.25, 1.0 / 3.0},
      {ClickAction::ZoomIn, 0.995, 2.0},
      {ClickAction::ZoomIn, 0.99, 2.0},
      {ClickAction::ZoomIn, 2.5, 3.0},  // round(2.5) is 2
      {ClickAction::ZoomIn, 3.5, 5.0},
      {ClickAction::ZoomIn, 3.0, 4.0},
      {ClickAction::ZoomOut, 2.0, 1.0},
      {ClickAction::ZoomOut, 1.0, 0.5},
      {ClickAction::ZoomOut, 0.5, 1.0 / 3.0},
      {ClickAction::ZoomOut, 1.02, 1.02 - 1.0},
      {ClickAction::ZoomOut, 1.005, std::nullopt},
      {ClickAction::ZoomOut, 1.01, std::nullopt},
      {ClickAction::Pan, 0.5, 0.5},
      {ClickAction::Pan, 3.0, 3.0},
      {ClickAction::ZoomIn, 0.0, std::nullopt},  // a tile that was never given a zoom
      {ClickAction::ZoomOut, 0.0, std::nullopt},
      {ClickAction::Observation, 1.0, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(test.action)) + " at " + std::to_string(test.zoom));
    const std::optional<ZoomPair> zoom = ZoomOfClick(test.action, test.zoom, test.zoom);
    ASSERT_EQ(zoom.has_value(), test.expected.has_value());
    if (!zoom) continue;
    EXPECT_DOUBLE_EQ(zoom->x, *test.expected);
    EXPECT_DOUBLE_EQ(zoom->y, *test.expected);
  }

  // Only the x zoom chooses the branch; the y zoom is stepped by that branch's rule.
  const std::optional<ZoomPair> in = ZoomOfClick(ClickAction::ZoomIn, 2.0, 0.5);
  ASSERT_TRUE(in.has_value());
  EXPECT_EQ(in->x, 3.0);
  EXPECT_EQ(in->y, 1.0);  // round(0.5) + 1
  const std::optional<ZoomPair> out = ZoomOfClick(ClickAction::ZoomOut, 0.5, 2.0);
  ASSERT_TRUE(out.has_value());
  EXPECT_DOUBLE_EQ(out->y, 2.0 / 3.0);

  // Zooming in from a quarter and back out again walks the steps of the table.
  double zoom = 0.25;
  const double walk_in[] = {1.0 / 3.0, 0.5, 1.0, 2.0, 3.0};
  for (const double next : walk_in) {
    zoom = ZoomOfClick(ClickAction::ZoomIn, zoom, zoom)->x;
    EXPECT_DOUBLE_EQ(zoom, next);
  }
  const double walk_out[] = {2.0, 1.0, 0.5, 1.0 / 3.0, 0.25};
  for (const double next : walk_out) {
    zoom = ZoomOfClick(ClickAction::ZoomOut, zoom, zoom)->x;
    EXPECT_DOUBLE_EQ(zoom, next);
  }
}

TEST(CameraCoordinateText, SevenDecimalsAtMostAndReadBackAsNumbers) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {0.0123456789, "0.0123457"}, {-0.05, "-0.05"}, {0.1, "0.1"}, {2.0, "2."}, {0.0, "0."},
      {-0.00000004, "0."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.text);
    EXPECT_EQ(CameraCoordinateText(test.value), test.text);
    // The boxes are read back by the intersection, the zoom and the epipolar line.
    EXPECT_TRUE(common::ParseNumber(test.text).has_value());
  }
}

TEST(ObservationOfClick, PixelTextAndCameraCoordinates) {
  const ImageRecord image = Image();
  // Zoom 0.5 from raw column 100, row 40: tile (417.28, 274.52) is raw (834.56, 549.04), full
  // column 1234.56 and row 789.04 from the top, upward row 1500 - 1 - 789.04 = 709.96.
  const TileRecord tile{100, 40, 400, 400, 0.5, 0.5};
  const std::optional<ClickObservation> click = ObservationOfClick(tile, image, tile, image, 417.28, 274.52);
  ASSERT_TRUE(click.has_value());
  EXPECT_EQ(click->pixel_text, "789.0    1234.6");
  // Camera x = (1234.56 - 1000) / 1e5, y = (709.96 - 750) / 1e5.
  EXPECT_EQ(click->x_text, "0.0023456");
  EXPECT_EQ(click->y_text, "-0.0004004");

  TileRecord never_shown = tile;
  never_shown.ZoomX = 0.0;
  never_shown.ZoomY = 0.0;
  EXPECT_FALSE(ObservationOfClick(never_shown, image, never_shown, image, 10.0, 10.0).has_value());
  ImageRecord singular = image;
  singular.B2 = 0.0;  // no camera coordinates for any pixel
  EXPECT_FALSE(ObservationOfClick(tile, singular, tile, singular, 10.0, 10.0).has_value());
}

TEST(ObservationOfClick, ClickToCameraAndBackThroughEveryZoom) {
  const ImageRecord image = Image();
  for (const double zoom : {1.0, 2.0, 3.0, 0.5, 1.0 / 3.0, 1.0 / 6.0, 0.1}) {
    SCOPED_TRACE(zoom);
    const TileRecord tile{37, 11, 240, 240, zoom, zoom};
    for (const double x : {0.0, 17.0, 239.0}) {
      const double y = 240.0 - x / 2.0;
      const std::optional<ClickObservation> click = ObservationOfClick(tile, image, tile, image, x, y);
      ASSERT_TRUE(click.has_value());
      // Back through the affine and the tile's window: the click, within the seven decimals
      // of the boxes (0.05 um, 0.005 pixel) times the zoom.
      const auto pixel = photogrammetry::ApplyImageAffine(image, photogrammetry::AffineMode::CameraToPixel,
                                                          *common::ParseNumber(click->x_text),
                                                          *common::ParseNumber(click->y_text));
      ASSERT_TRUE(pixel.has_value());
      const photogrammetry::XyRecord back = TilePositionOfPixel(tile, image, pixel->X, pixel->Y);
      EXPECT_NEAR(back.X, x, 0.0051 * zoom);
      EXPECT_NEAR(back.Y, y, 0.0051 * zoom);
    }
  }
}

TEST(ObservationOfClick, CorrelationViewTakesItsCameraCoordinatesFromTheSavedRecords) {
  const ImageRecord image = Image();
  const TileRecord tile{100, 40, 400, 400, 0.5, 0.5};
  // The correlation patch is shown 1:1 from its own first pixel; it lies at full column 900 and
  // row 600 from the top.
  const TileRecord saved_tile{0, 0, 0, 0, 1.0, 1.0};
  ImageRecord saved_image = image;
  saved_image.ColumnOffset = 900.0;
  saved_image.RowOffset = 600.0;
  const std::optional<ClickObservation> click =
      ObservationOfClick(tile, image, saved_tile, saved_image, 150.0, 50.0);
  ASSERT_TRUE(click.has_value());
  // Pixel text from the live records: raw (300, 100) + window (100, 40) + offsets (300, 200).
  EXPECT_EQ(click->pixel_text, "340.0    700.0");
  // Camera from the patch: full column 1050, upward row 1499 - 650 = 849.
  EXPECT_EQ(click->x_text, "0.0005");
  EXPECT_EQ(click->y_text, "0.00099");
}

TEST(HoverReadout, SixValues) {
  const ImageRecord image = Image();
  const TileRecord tile{100, 40, 400, 400, 2.0, 2.0};
  // (31, 40.6) at zoom 2: column 15.5 + 100 + 300, upward row 1499 - 240 - 20.3.
  EXPECT_EQ(HoverReadout(tile, tile, image, 31.0, 40.6), "415.5 1238.7 31 41 100 40");
  // Zeros show as empty texts with "#" and as ".0" with "#.0".
  const TileRecord origin{0, 0, 400, 400, 1.0, 1.0};
  ImageRecord at_origin = image;
  at_origin.ColumnOffset = 0.0;
  at_origin.RowOffset = 0.0;
  at_origin.FullHeight = 1;
  EXPECT_EQ(HoverReadout(origin, origin, at_origin, 0.0, 0.0), ".0 .0    ");
  // The position may come from other records than the window start shown.
  const TileRecord saved{0, 0, 0, 0, 1.0, 1.0};
  EXPECT_EQ(HoverReadout(tile, saved, image, 10.0, 20.0), "310.0 1279.0 10 20 100 40");
  TileRecord never_shown = tile;
  never_shown.ZoomX = 0.0;
  EXPECT_FALSE(HoverReadout(never_shown, never_shown, image, 1.0, 1.0).has_value());
}

}  // namespace
}  // namespace quorv::viewer
