#include "viewer/tile_marks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/vertical_camera.h"

namespace quorv::viewer {

using overlay::DrawOp;
using overlay::DrawOps;
using overlay::TileRecord;

namespace {

using photogrammetry::ImageRecord;
using photogrammetry::XyRecord;

constexpr overlay::RgbColour kGreen{0, 255, 0};
constexpr overlay::RgbColour kCyan{0, 255, 255};
constexpr overlay::RgbColour kWhite{255, 255, 255};

// A tile at zoom 2 from column 100, row 200 of an image whose raw raster starts at column 10,
// row 20 of a full image 1000 rows high: full pixel (125, upward row 759) lies at (30, 40).
constexpr TileRecord kZoomedTile{100, 200, 400, 400, 2.0, 2.0};
ImageRecord OffsetImage() {
  ImageRecord image;
  image.ColumnOffset = 10.0;
  image.RowOffset = 20.0;
  image.FullHeight = 1000;
  return image;
}

void ExpectPoint(const DrawOp& op, int tile, double x, double y, overlay::RgbColour colour) {
  EXPECT_EQ(op.kind, DrawOp::Kind::Point);
  EXPECT_EQ(op.tile, tile);
  EXPECT_NEAR(op.x, x, 1e-9);
  EXPECT_NEAR(op.y, y, 1e-9);
  EXPECT_EQ(op.colour, colour);
}

TEST(ClickCrossOps, FourArmsAroundAnOpenCentre) {
  constexpr overlay::RgbColour teal{5, 255, 211};
  EXPECT_EQ(ClickCrossOps(2, 10.0, 20.0),
            (DrawOps{DrawOp::Width(2, 1), DrawOp::LineBetween(2, 10.0, 15.0, 10.0, 18.0, teal),
                     DrawOp::LineBetween(2, 10.0, 22.0, 10.0, 25.0, teal),
                     DrawOp::LineBetween(2, 5.0, 20.0, 8.0, 20.0, teal),
                     DrawOp::LineBetween(2, 12.0, 20.0, 15.0, 20.0, teal)}));
}

// Two vertical photographs over the origin, from 1000 m and from 500 m. The ground point
// (10, 0, 0) lies at column 5100 and 5200 (row 4999 from the top); tile 0 shows column 5000,
// row 4900 at its corner, tile 1 column 4800, row 4999.
class IntersectionMarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(photogrammetry::AppendImage(set_, test::VerticalCamera(1)).has_value());
    ASSERT_TRUE(photogrammetry::AppendImage(set_, test::VerticalCamera(2, 0.0, 0.0, 500.0)).has_value());
    tiles_[0] = TileRecord{5000, 4900, 400, 400, 1.0, 1.0};
    tiles_[1] = TileRecord{4800, 4999, 400, 400, 1.0, 1.0};
  }
  photogrammetry::ImageSet set_;
  std::array<TileRecord, 2> tiles_{};
};

TEST_F(IntersectionMarkTest, AGreenSquareInEveryTileEndingOnItsTopLeftCorner) {
  const DrawOps ops = IntersectionMarkOps(set_, tiles_, {10.0, 0.0, 0.0});
  ASSERT_EQ(ops.size(), 20u);
  const std::array<XyRecord, 2> centre = {XyRecord{100.0, 99.0}, XyRecord{400.0, 0.0}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::size_t at = 10u * static_cast<std::size_t>(i);
    const XyRecord c = centre[static_cast<std::size_t>(i)];
    EXPECT_EQ(ops[at], DrawOp::Width(i, 1));
    ExpectPoint(ops[at + 1], i, c.X + 1.0, c.Y + 1.0, kGreen);
    ExpectPoint(ops[at + 5], i, c.X, c.Y, kGreen);
    ExpectPoint(ops[at + 9], i, c.X - 1.0, c.Y - 1.0, kGreen);
    std::set<std::pair<long, long>> covered;
    for (std::size_t k = at + 1; k < at + 10; ++k) {
      EXPECT_EQ(ops[k].colour, kGreen);
      covered.insert({std::lround(ops[k].x - c.X), std::lround(ops[k].y - c.Y)});
    }
    EXPECT_EQ(covered.size(), 9u);  // every pixel of the 3 x 3 square once
  }
}

TEST_F(IntersectionMarkTest, TilesThePointMissesAreLeftAlone) {
  EXPECT_TRUE(IntersectionMarkOps(set_, tiles_, {std::nan(""), 0.0, 0.0}).empty());
  // Only the tiles with a tile record are drawn in.
  const DrawOps first = IntersectionMarkOps(set_, std::span(tiles_).first(1), {10.0, 0.0, 0.0});
  ASSERT_EQ(first.size(), 10u);
  EXPECT_EQ(first.back().tile, 0);
}

// Tile 0 shows an aerial image through its live records; tile 1 a correlation image, placed by
// the records saved with it (zoom 0.5 from column 50, row 60 of a raster 500 rows high); tile 2
// nothing the line is drawn on.
TEST(EpipolarLineOps, EachTileByTheRecordsOfWhatItShows) {
  const std::array<std::int16_t, 3> kinds = {photogrammetry::kAerialImageKind,
                                             photogrammetry::kCorrelationImageKind, 0};
  const std::array<TileRecord, 3> tiles = {kZoomedTile, TileRecord{0, 0, 400, 400, 1.0, 1.0}, TileRecord{}};
  ImageRecord plain;
  plain.FullHeight = 1000;
  const std::array<ImageRecord, 3> images = {OffsetImage(), plain, plain};
  ImageRecord saved_image;
  saved_image.FullHeight = 500;
  const std::array<TileRecord, 3> saved_tiles = {TileRecord{}, TileRecord{50, 60, 400, 400, 0.5, 0.5},
                                                 TileRecord{}};
  const std::array<ImageRecord, 3> saved_images = {saved_image, saved_image, saved_image};

  photogrammetry::EpipolarLine line;
  line.samples.push_back({{}, {XyRecord{125.0, 759.0}, XyRecord{150.0, 339.0}, XyRecord{1.0, 1.0}}});
  line.samples.push_back({{}, {std::nullopt, XyRecord{250.0, 439.0}}});  // no pixel in tiles 0 and 2

  EpipolarTiles shown{kinds, tiles, images, saved_tiles, saved_images};
  EXPECT_EQ(EpipolarLineOps(line, shown),
            (DrawOps{DrawOp::Width(0, 1), DrawOp::PointAt(0, 30.0, 40.0, kCyan), DrawOp::Width(1, 1),
                     DrawOp::PointAt(1, 50.0, 50.0, kGreen), DrawOp::Width(2, 1), DrawOp::Width(1, 1),
                     DrawOp::PointAt(1, 100.0, 0.0, kGreen)}));

  // Tiles beyond the shortest span are not drawn in.
  shown.kinds = std::span(kinds).first(1);
  EXPECT_EQ(EpipolarLineOps(line, shown),
            (DrawOps{DrawOp::Width(0, 1), DrawOp::PointAt(0, 30.0, 40.0, kCyan)}));
  EXPECT_TRUE(EpipolarLineOps(photogrammetry::EpipolarLine{}, shown).empty());
}

TEST(CentredSolutionOps, WhitePointThenIdAndScaleInTheCorner) {
  ImageRecord image = OffsetImage();
  image.ImageId = 1101;
  image.Z0 = 1000.0;
  image.CameraConstant = 0.153;  // 840 / 0.153 = 5490.2
  EXPECT_EQ(CentredSolutionOps(4, kZoomedTile, image, {125.0, 759.0}),
            (DrawOps{DrawOp::PointAt(4, 30.0, 40.0, kWhite), DrawOp::FontNamed(4, "Arial"),
                     DrawOp::Font(4, 20), DrawOp::Bold(4, true), DrawOp::Fore(4, kWhite),
                     DrawOp::MoveTo(4, 5.0, 5.0), DrawOp::PrintText(4, "1101    1:05490")}));

  // A point far off the image marks the column 32000 (or -32000) it is held to.
  struct Case {
    double column;
    double x;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c : {Case{1e9, (32000.0 - 110.0) * 2.0}, Case{-inf, (-32000.0 - 110.0) * 2.0}}) {
    SCOPED_TRACE(c.column);
    const DrawOps ops = CentredSolutionOps(4, kZoomedTile, image, {c.column, 759.0});
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops[0].x, c.x);
    EXPECT_EQ(ops[0].y, 40.0);
  }
}

// A caption that would reach past the tile's right edge at 20 points is printed at the largest
// whole size at which it ends inside, never below 6 points; the window measures the text.
TEST(CentredSolutionOps, ANarrowTilePrintsTheCaptionSmaller) {
  ImageRecord image = OffsetImage();
  image.ImageId = 1101;
  image.Z0 = 1000.0;
  image.CameraConstant = 0.153;
  // 0.6 of the size in pixels a character: the caption's 15 characters take 9 pixels a point.
  std::vector<std::string> measured;
  const TextWidth width = [&measured](std::string_view font, int points, bool bold, std::string_view text) {
    measured.push_back(std::string(font) + (bold ? " bold " : " ") + std::string(text));
    return 0.6 * points * static_cast<double>(text.size());
  };
  struct Case {
    std::int16_t edge;
    int points;
  };
  // Printed from x = 5: the room is the edge less 5.
  for (const Case c :
       {Case{400, 20}, Case{185, 20}, Case{184, 19}, Case{176, 19}, Case{100, 10}, Case{40, 6}}) {
    SCOPED_TRACE(c.edge);
    TileRecord tile = kZoomedTile;
    tile.TileWidth = c.edge;
    measured.clear();
    const DrawOps ops = CentredSolutionOps(4, tile, image, {125.0, 759.0}, width);
    ASSERT_EQ(ops.size(), 7u);
    EXPECT_EQ(ops[2], DrawOp::Font(4, c.points));
    EXPECT_EQ(ops[6], DrawOp::PrintText(4, "1101    1:05490"));
    ASSERT_FALSE(measured.empty());
    EXPECT_EQ(measured.front(), "Arial bold 1101    1:05490");
  }
}

TEST(PanCentreMarkOps, GreenThreeByThreeSquareOnThePixel) {
  const DrawOps ops = PanCentreMarkOps(5, kZoomedTile, OffsetImage(), {125.0, 759.0});
  ASSERT_EQ(ops.size(), 9u);
  ExpectPoint(ops.front(), 5, 29.0, 39.0, kGreen);
  ExpectPoint(ops[4], 5, 30.0, 40.0, kGreen);
  ExpectPoint(ops.back(), 5, 31.0, 41.0, kGreen);
}

}  // namespace
}  // namespace quorv::viewer
