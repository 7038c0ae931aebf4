/*
 * Runs the overlay builders on literal records and short parsed texts, then checks the drawing ops
 * they return by index and count, because the sequence matters: a width or colour set by one op
 * applies to the ops after it. TwoTiles supplies the cameras and tiles, and its X and Y give the
 * expected positions in closed form, so the builders' projection is compared with independent
 * arithmetic. Terrain comes in as a callback, either a constant height or NoModel. The parsers are
 * also given rows with too few fields, which must throw InputError. Fixtures are local to each
 * test, so the tests share no mutable state.
 */
#include "viewer/overlay_plots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/number_format.h"
#include "photogrammetry/camera_data.h"
#include "support/vertical_camera.h"

namespace quorv::viewer {
namespace {

using photogrammetry::XyzRecord;
using Kind = DrawOp::Kind;
using overlay::RgbColour;

constexpr RgbColour kYellow{255, 255, 0};

// Vertical cameras 1000 m up, tile k showing from column 4900 + 100 k and row 4900 at zoom 1 (tile
// 1's camera stands 10 m further east). A ground point (X, Y, Z) of camera k lies at tile
// x = 100 - 100 k + 1e4 (X - 10 k) / (1000 - Z), y = 99 - 1e4 Y / (1000 - Z).
struct TwoTiles {
  photogrammetry::ImageSet images;
  std::array<TileRecord, 2> tiles{};
  explicit TwoTiles(int count = 2) {
    // Both records and both tiles are filled whatever the count is; ImageCount alone tells the
    // builders how many tiles to draw. Tests built with 1 therefore expect ops for tile 0 only.
    images.ImageCount = static_cast<std::int16_t>(count);
    for (int k = 0; k < 2; ++k) {
      const auto i = static_cast<std::size_t>(k);
      images.ImageRecords[i] = test::VerticalCamera(100 + k, 10.0 * k);
      // The identity rotation keeps the camera axes parallel to the ground axes. That is why X
      // below needs only p.X and p.Z, and Y only p.Y and p.Z.
      images.RotationMatrices[i] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      tiles[i].FirstColumn = static_cast<std::int16_t>(4900 + 100 * k);
      tiles[i].FirstRow = 4900;
    }
  }
  // For (1, 2, 155) in tile 0, x = 100 + 1e4 / 845 = 111.83 and y = 99 - 2e4 / 845 = 75.33. In
  // tile 1 the same point has x = -1e4 * 9 / 845 = -106.51, left of the tile, and tests still
  // expect its op, so positions must not be clipped.
  static double X(int k, const XyzRecord& p) { return 100 - 100 * k + 1e4 * (p.X - 10 * k) / (1000 - p.Z); }
  static double Y(const XyzRecord& p) { return 99 - 1e4 * p.Y / (1000 - p.Z); }
};

// Stands for ground without a terrain model. The builders treat the -99 differently: the ground
// grid falls back to 142 m, while the circular plot uses -99 as an ordinary height.
double NoModel(double, double) { return -99.0; }

TEST(LineSegmentOps, RedPointAndWhiteLineAt155MetresOnePixelLeft) {
  const TwoTiles fixture;
  const std::vector<LineSegment> segments = ParseLineSegmentFile("17 1, 2, 3, -1\n", "lm.txt");
  const DrawOps ops = LineSegmentOps(segments, fixture.images, fixture.tiles);
  // One segment gives six ops a tile, with all of tile 0 before tile 1. The input row mixes a
  // blank and commas as separators, and both must be accepted.
  ASSERT_EQ(ops.size(), 12u);
  const XyzRecord p{1, 2, 155}, q{3, -1, 155};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const DrawOps tile(ops.begin() + 6 * k, ops.begin() + 6 * (k + 1));
    EXPECT_EQ(tile[0], DrawOp::Width(k, 5));
    EXPECT_EQ(tile[1], DrawOp::Fore(k, RgbColour{255, 0, 0}));
    EXPECT_EQ(tile[2].kind, Kind::Point);
    // The point carries no colour of its own, so it takes the red set by the Fore op just before
    // it. Moving that op after the point would change the picture.
    EXPECT_FALSE(tile[2].colour);
    EXPECT_NEAR(tile[2].x, TwoTiles::X(k, p) - 1, 1e-6);
    EXPECT_NEAR(tile[2].y, TwoTiles::Y(p), 1e-6);
    EXPECT_EQ(tile[3], DrawOp::Fore(k, RgbColour{255, 255, 255}));
    EXPECT_EQ(tile[4], DrawOp::Width(k, 1));
    EXPECT_NEAR(tile[5].x2, TwoTiles::X(k, q) - 1, 1e-6);
    EXPECT_NEAR(tile[5].y2, TwoTiles::Y(q), 1e-6);
  }
  // Four fields instead of five: a short row is an error and is not skipped.
  EXPECT_THROW(ParseLineSegmentFile("17,1,2,3\n", "lm.txt"), common::InputError);
}

TEST(CircularPlotOps, ThirtyThreeChordsATileTerrainPassFirst) {
  const std::vector<double> angles = CircleAngles();
  ASSERT_EQ(angles.size(), 33u);
  EXPECT_EQ(angles.front(), -3.14);
  EXPECT_NEAR(angles.back(), -3.14 + 32 * 0.19625, 1e-9);

  const TwoTiles fixture;
  const DrawOps ops = CircularPlotOps(20.0, 30.0, 15.0, NoModel, fixture.images, fixture.tiles);
  // The terrain pass opens each tile with a width op and adds 33 chords; the raised pass adds 33
  // chords and closes each tile with a width op. That makes 68 + 68 = 136 ops, with tile 1's
  // terrain pass at index 34 and the raised pass at 68.
  ASSERT_EQ(ops.size(), 2u * (1 + 33) + 2u * (33 + 1));
  EXPECT_EQ(ops[0], DrawOp::Width(0, 1));
  EXPECT_EQ(ops[34], DrawOp::Width(1, 1));
  const DrawOp& first = ops[1];  // terrain chord from -3.14 in tile 0, at -99 m, shifted (-1, -1)
  const XyzRecord p{20 + 11.28 * std::cos(-3.14), 30 + 11.28 * std::sin(-3.14), -99};
  EXPECT_EQ(first.colour, (RgbColour{120, 255, 0}));
  EXPECT_NEAR(first.x, TwoTiles::X(0, p) - 1, 1e-6);
  EXPECT_NEAR(first.y, TwoTiles::Y(p) - 1, 1e-6);
  const DrawOp& raised = ops[68];  // the raised pass begins after both terrain passes
  EXPECT_EQ(raised.tile, 0);
  EXPECT_EQ(raised.colour, kYellow);
  // The raised circle lies 15 m, the third argument, above the terrain: -99 + 15 = -84. The X of 0
  // is arbitrary, as Y ignores it.
  EXPECT_NEAR(raised.y, TwoTiles::Y({0, p.Y, -84}) - 1, 1e-6);
  EXPECT_EQ(ops.back(), DrawOp::Width(1, 1));
}

TEST(CrownDots, WidthRoundsHalvesToEvenAndDotsGoToTileZeroOnly) {
  struct Case {
    double size;
    int width;
  };
  // The width is size / 10 rounded half to even, plus 1, kept within 1 to 1000. So 25 gives 2.5,
  // 2, then 3, while 35 gives 3.5, 4, then 5. The range has to be applied before converting to
  // int, since 3e10 would give about 3e9, beyond a 32-bit int; NaN gives 1.
  const Case cases[] = {{24, 3},      {25, 3},
                        {35, 5},      {0, 1},
                        {5, 1},       {5.1, 2},
                        {-30, 1},     {9980, 999},
                        {9990, 1000}, {25000, 1000},
                        {3e10, 1000}, {1e300, 1000},
                        {-1e300, 1},  {std::numeric_limits<double>::quiet_NaN(), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(CrownDotWidth(c.size), c.width);
  }
  const TwoTiles fixture;
  const std::vector<CrownDot> dots =
      ParseRegressionResults("7, 1, 2, 35, 0, 0, 0, 0\n8 3 4 24 0 0 0 0\n", "r.txt");
  const DrawOps ops = CrownDotOps(
      dots, [](double, double) { return 100.0; }, fixture.images, fixture.tiles);
  // Two dots give a width and a point each. The fixture has two tiles, so four ops in all shows
  // that tile 1 gets none. Unlike the line overlays, the dots are not shifted by a pixel.
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[0], DrawOp::Width(0, 5));
  EXPECT_EQ(ops[1].colour, kYellow);
  EXPECT_NEAR(ops[1].x, TwoTiles::X(0, {1, 2, 100}), 1e-6);
  EXPECT_NEAR(ops[1].y, TwoTiles::Y({1, 2, 100}), 1e-6);
  EXPECT_EQ(ops[2], DrawOp::Width(0, 3));
  EXPECT_THROW(ParseRegressionResults("7, 1, 2, 35, 0, 0, 0\n", "r.txt"), common::InputError);
}

TEST(VectorBox, TruthTableIgnoringTheBoxValue) {
  struct Case {
    bool polygon, xyz;
    VectorBoxOutcome after;
  };
  // In member order, the first outcome is the inverse of polygon and the other two are the inverse
  // of xyz. With polygon on and xyz off this gives false, true, true.
  const Case cases[] = {
      {false, false, {true, true, true}},
      {true, true, {false, false, false}},
      {true, false, {false, true, true}},
      {false, true, {true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.polygon << c.xyz);
    const VectorBoxOutcome out = VectorBoxClick(c.polygon, c.xyz);
    EXPECT_EQ(out.draw_polygon, c.after.draw_polygon);
    EXPECT_EQ(out.draw_xyz_polygon, c.after.draw_xyz_polygon);
    EXPECT_EQ(out.draw, c.after.draw);
  }
}

TEST(GroundPolygonOps, OpenPolylineYellowWidthThree) {
  const TwoTiles fixture;
  const std::vector<XyzRecord> one = ParseGroundPolygon("1.000,2.000,100.000\r\n", "p.txt");
  // A single vertex has no segment, so nothing is drawn, not even a colour or width op.
  EXPECT_TRUE(GroundPolygonOps(one, fixture.images, fixture.tiles).empty());
  const std::vector<XyzRecord> three = ParseGroundPolygon("1,2,100\n5,6,110\n\n-3,2,90\n", "p.txt");
  const DrawOps ops = GroundPolygonOps(three, fixture.images, fixture.tiles);
  // Three vertices make two segments, since the last is not joined back to the first; times two
  // tiles and three ops this gives 12. The blank line in the text adds no vertex. Ops run segment
  // by segment, each in tile 0 and then tile 1, so index 5 is the first segment's line in tile 1.
  ASSERT_EQ(ops.size(), 2u * 2 * 3);
  EXPECT_EQ(ops[0], DrawOp::Fore(0, kYellow));
  EXPECT_EQ(ops[1], DrawOp::Width(0, 3));
  EXPECT_NEAR(ops[5].x, TwoTiles::X(1, {1, 2, 100}) - 1, 1e-6);
  EXPECT_NEAR(ops[5].y2, TwoTiles::Y({5, 6, 110}), 1e-6);
  EXPECT_NEAR(ops[11].x2, TwoTiles::X(1, {-3, 2, 90}) - 1, 1e-6);
  try {
    ParseGroundPolygon("1,2,3\n1,2\n", "p.txt");
    ADD_FAILURE() << "accepted";
  } catch (const common::InputError& error) {
    // Lines are counted from 1, so the short second row reports 2.
    EXPECT_EQ(error.line(), 2);
  }
}

TEST(GroundGridOps, WhiteSegmentsAt142MetresWithoutAModel) {
  const TwoTiles fixture(1);
  const DrawOps ops = GroundGridOps(400.0, 400.0, NoModel, fixture.images, fixture.tiles);
  // Three ops a segment, 4374 in all, for one tile. The line itself is the third op, hence index 2
  // below.
  ASSERT_EQ(ops.size(), 2u * 9 * 81 * 3);
  EXPECT_EQ(ops[0], DrawOp::Fore(0, RgbColour{255, 255, 255}));
  // Xa = Ya = 0: the first segment runs from (0, 0) to (0, 10) at 142 m.
  EXPECT_NEAR(ops[2].x, TwoTiles::X(0, {0, 0, 142}) - 1, 1e-6);
  EXPECT_NEAR(ops[2].y2, TwoTiles::Y({0, 10, 142}), 1e-6);
}

TEST(FieldPlotTreeOps, DrawsExportsAndCountsByTheRules) {
  const TwoTiles fixture;
  FieldPlotTreeData data;
  data.transform = {0.0, 10, 20, 95, 0, 0, 5};  // Zbase = 100 + z
  // The fifth value is the tree height h, which must exceed the limit of 10.0 passed below for the
  // tree to be drawn. Tree 11 moves by (10, 20) to (11, 22), with its base at 100.5 and its top at
  // 100.5 + 20 = 120.5.
  data.trees = {
      {1, 2, 0.5, 250, 20, 11, 1, 0},    // drawn at its top, counted
      {0, 0, 0, 200, 10, 12, 2, 0},      // h at the limit: counted, not drawn
      {0, 0, 0, 200, 20, 13, 2, -1},     // negative c3: counted, not drawn
      {3, 4, 5.01, 200, 15, 14, 21, 0},  // no dot, drawn at the terrain, not counted
  };
  const FieldPlotDisplay display = FieldPlotTreeOps(
      data, [](double, double) { return 100.0; }, 10.0, true, fixture.images, fixture.tiles);
  EXPECT_EQ(display.statistics.count, 3u);
  // Tree 11 contributes 0.5 and trees 12 and 13 contribute 0; the 5.01 of tree 14 stays out.
  EXPECT_NEAR(display.statistics.sum, 0.5, 1e-9);
  ASSERT_EQ(display.export_lines.size(), 4u);  // two drawn trees, two tiles each, in tile order
  // Tree 11 at (11, 22, 120.5): column 5000 + 1e4 (11 - 10 k) / 879.5, row from the top 9999 - upward row.
  EXPECT_EQ(display.export_lines[0], "11.00,22.00,100.50,120.50,250.00,20.00,11,1,,100," +
                                         common::FormatPattern(5000 + 1e4 * 11 / 879.5, "#.00") + "," +
                                         common::FormatPattern(4999 - 1e4 * 22 / 879.5, "#.00"));
  EXPECT_EQ(display.export_lines[1].substr(0, 49), "11.00,22.00,100.50,120.50,250.00,20.00,11,1,,101,");
  EXPECT_EQ(display.export_lines[2].substr(0, 45), "13.00,24.00,105.01,100.00,200.00,15.00,14,21,");

  // Tree 14 in tile 0: no dot, its number printed at its own position one pixel to the left.
  const XyzRecord at{13, 24, 100};
  std::vector<DrawOp> tree14;
  for (const DrawOp& op : display.ops) {
    if (op.kind == Kind::Print && op.text == "14") tree14.push_back(op);
    if (op.kind == Kind::Point) {
      EXPECT_EQ(op.colour, (RgbColour{255, 0, 0}));
    }
  }
  ASSERT_EQ(tree14.size(), 2u);
  // The position is searched for rather than indexed, so this check does not depend on how many
  // ops the earlier trees produce. The font and colour ops are then checked relative to it.
  const auto move = std::find_if(display.ops.begin(), display.ops.end(), [&](const DrawOp& op) {
    return op.kind == Kind::Position && op.tile == 0 && std::abs(op.x - (TwoTiles::X(0, at) - 1)) < 1e-6 &&
           std::abs(op.y - TwoTiles::Y(at)) < 1e-6;
  });
  EXPECT_NE(move, display.ops.end());
  ASSERT_LT(move + 1, display.ops.end());
  EXPECT_EQ(move[1], DrawOp::FontNamed(0, "Arial"));
  EXPECT_EQ(move[2], DrawOp::Font(0, 7));
  EXPECT_EQ(move[4], DrawOp::Fore(0, RgbColour{0, 255, 255}));
  EXPECT_EQ(display.ops.back(), DrawOp::Width(1, 1));

  const FieldPlotDisplay without_numbers = FieldPlotTreeOps(
      data, [](double, double) { return 100.0; }, 10.0, false, fixture.images, fixture.tiles);
  for (const DrawOp& op : without_numbers.ops) EXPECT_NE(op.kind, Kind::Print);
}

TEST(MeasuredTreeOps, OnlyFlaggedTreesAtTheirTops) {
  const TwoTiles fixture(1);
  const std::vector<MeasuredTree> trees = {{1, 2, 20, true}, {3, 4, 20, false}};
  const DrawOps ops = MeasuredTreeOps(
      trees, [](double, double) { return 100.0; }, fixture.images, fixture.tiles);
  // The unflagged tree adds nothing to the six ops. The flagged one is placed at terrain plus
  // height, 100 + 20 = 120, and the width is set back to 1 at the end.
  ASSERT_EQ(ops.size(), 6u);
  EXPECT_EQ(ops[0], DrawOp::Width(0, 4));
  EXPECT_NEAR(ops[1].x, TwoTiles::X(0, {1, 2, 120}), 1e-6);
  EXPECT_EQ(ops[2], DrawOp::Font(0, 8));
  EXPECT_EQ(ops[3], DrawOp::Bold(0, true));
  EXPECT_EQ(ops[4], DrawOp::Fore(0, RgbColour{255, 255, 255}));
  EXPECT_EQ(ops[5], DrawOp::Width(0, 1));
}

TEST(RingOps, ChordsDropLinesAndRaisedPoints) {
  const TwoTiles fixture(1);
  const XyzRecord centre{1, 2, 100};
  const DrawOps ops = RingOps(centre, -99.0, fixture.images, fixture.tiles);
  // Each of the 21 ring angles yields eight ops: colour, width and chord, then the red drop line
  // to the given ground height, then the width and the green point. The -99 is used as the ground
  // height unchanged.
  ASSERT_EQ(ops.size(), 21u * 8);
  const auto near = [](double v) { return testing::DoubleNear(v, 1e-5); };  // single precision
  const std::vector<double> angles = photogrammetry::RingAngles();
  // The last ring angle: its chord ends at 3.1584, past the first point.
  const DrawOp* last = &ops[20 * 8];
  const XyzRecord p = photogrammetry::RingPoint(centre, angles.back());
  const XyzRecord end = photogrammetry::RingPoint(centre, angles.back() + 0.3);
  EXPECT_EQ(last[0], DrawOp::Fore(0, kYellow));
  EXPECT_EQ(last[1], DrawOp::Width(0, 2));
  EXPECT_THAT(last[2].x, near(TwoTiles::X(0, p) - 1));
  EXPECT_THAT(last[2].x2, near(TwoTiles::X(0, end) - 1));
  EXPECT_EQ(last[3], DrawOp::Fore(0, RgbColour{255, 0, 0}));
  EXPECT_THAT(last[5].y2, near(TwoTiles::Y({p.X, p.Y, -99})));
  EXPECT_EQ(last[6], DrawOp::Width(0, 5));
  EXPECT_EQ(last[7].colour, (RgbColour{0, 255, 0}));
  EXPECT_THAT(last[7].y, near(TwoTiles::Y(p) - 1));
}

// The positions go to the tiles in single precision: every coordinate is the single value of
// the exact tile position, and the green point is raised by one pixel in that precision.
TEST(RingOps, PositionsAreSingleValues) {
  const TwoTiles fixture(2);
  const XyzRecord centre{1.234567, 2.345678, 100.0};
  const DrawOps ops = RingOps(centre, 91.7, fixture.images, fixture.tiles);
  ASSERT_EQ(ops.size(), 2u * 21 * 8);
  const auto single = [](double v) { return static_cast<double>(static_cast<float>(v)); };
  const std::vector<double> angles = photogrammetry::RingAngles();
  for (std::size_t n = 0; n < ops.size(); n += 8) {
    // Ops are grouped by tile, then by angle, eight at a time. For n = 168 this gives tile 1 and
    // the first angle again.
    const int k = static_cast<int>(n / (21 * 8));
    const double a = angles[(n / 8) % 21];
    SCOPED_TRACE(testing::Message() << "tile " << k << " angle " << a);
    const XyzRecord p = photogrammetry::RingPoint(centre, a);
    const XyzRecord end = photogrammetry::RingPoint(centre, a + 0.3);
    const DrawOp& chord = ops[n + 2];
    const DrawOp& drop = ops[n + 5];
    const DrawOp& point = ops[n + 7];
    const double x = TwoTiles::X(k, p) - 1;
    const double y = TwoTiles::Y(p);
    // The exact positions are not single values, so a missed reduction shows.
    ASSERT_NE(single(x), x);
    EXPECT_EQ(chord.x, single(x));
    EXPECT_EQ(chord.y, single(y));
    EXPECT_NEAR(chord.x2, TwoTiles::X(k, end) - 1, 1e-4);
    // Comparing a value with its own reduction shows that it is already single, without requiring
    // the chord's far end to match the formula to the last bit.
    EXPECT_EQ(chord.x2, single(chord.x2));
    EXPECT_EQ(chord.y2, single(chord.y2));
    EXPECT_EQ(drop.x2, single(drop.x2));
    EXPECT_EQ(drop.y2, single(TwoTiles::Y({p.X, p.Y, 91.7})));
    EXPECT_EQ(point.x, single(x));
    // Here the order of rounding matters: y is reduced first and the 1 is subtracted in single
    // precision, whereas the x shift is taken before the reduction. Rounding y - 1 instead can
    // differ in the last bit when the subtraction crosses a power of two, as from 64.5 to 63.5,
    // where single values lie closer together.
    EXPECT_EQ(point.y, static_cast<double>(static_cast<float>(y) - 1.0F));
  }
}

}  // namespace
}  // namespace quorv::viewer
