#include "viewer/point_set_plot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "photogrammetry/point_data.h"
#include "support/vertical_camera.h"

namespace quorv::viewer {

using overlay::DrawOp;
using overlay::DrawOps;
using overlay::RgbColour;
using overlay::TileRecord;

namespace {

using photogrammetry::ImageRecord;

TEST(ParsePointSet, TheFirstFourFieldsOfEachLine) {
  // A line as the point dialog writes it.
  photogrammetry::PointDataRecord record;
  record.ObservationNumber = 12;
  record.X = 6789012.345;
  record.Y = 3456789.5;
  record.Z = 151.25;
  record.ImagesUsed = 2;
  record.ImageId = {101, 102};
  const std::string saved = photogrammetry::FormatPointDataLine(record);

  const std::string long_first_field = "7," + std::string(95, ' ') + "1000,2000,300,";
  const std::string content = saved + "\r\n" +               // 1: a point
                              "Nr,X,Y,Z,\r\n" +              // 2: a header: unreadable
                              "\r\n   \n" +                  // 3, 4: empty: passed over
                              "13,1,5000,100,\r\n" +         // 5: X not above 1: passed over
                              "14,.5,5000,100,\r\n" +        // 6: X not above 1: passed over
                              "15,1001,5000\r\n" +           // 7: three fields: unreadable
                              ",16,1002,5000,100,\r\n" +     // 8: the comma in position 1 is not seen
                              long_first_field + "\r\n" +    // 9: its fourth comma lies beyond 100
                              "17,1003,5000,abc,\r\n" +      // 10: Z not a number
                              "12.5,1004,5001,101,\n" +      // 11: id to the even 12
                              "13.5, 1005 , 5002,102,x\n" +  // 12: id to the even 14, blanks around
                              "3000000000,1006,5003,103,\n"  // 13: id beyond 32 bits
                              "-2,1007,5004,104,";           // 14: no line end
  const PointSet set = ParsePointSet(content);
  ASSERT_EQ(set.points.size(), 4u);
  EXPECT_EQ(set.points[0].id, 12);
  EXPECT_EQ(set.points[0].X, 6789012.35);  // as saved, "#.00"
  EXPECT_EQ(set.points[0].Y, 3456789.5);
  EXPECT_EQ(set.points[0].Z, 151.25);
  EXPECT_EQ(set.points[1].id, 12);
  EXPECT_EQ(set.points[1].X, 1004.0);
  EXPECT_EQ(set.points[2].id, 14);
  EXPECT_EQ(set.points[2].Y, 5002.0);
  EXPECT_EQ(set.points[3].id, -2);
  EXPECT_EQ(set.points[3].Z, 104.0);
  EXPECT_EQ(set.unreadable_lines, 6u);  // lines 2, 7, 8, 9, 10, 13
  EXPECT_EQ(set.first_unreadable_line, 2);

  // A line short of fields is never completed from the line before it.
  const PointSet after_short = ParsePointSet("20,1500,2500,120,\n21,1600\n");
  ASSERT_EQ(after_short.points.size(), 1u);
  EXPECT_EQ(after_short.unreadable_lines, 1u);
  EXPECT_EQ(after_short.first_unreadable_line, 2);
}

// Two vertical photographs 100 m apart, 1000 m above ground height 0 (raw rasters placed at
// full column 100, row 50).
photogrammetry::ImageSet TwoImages() {
  photogrammetry::ImageSet set;
  for (const double x0 : {0.0, 100.0}) {
    ImageRecord image = test::VerticalCamera(static_cast<std::int32_t>(x0) + 1, x0);
    image.ColumnOffset = 100.0;
    image.RowOffset = 50.0;
    EXPECT_TRUE(photogrammetry::AppendImage(set, image).has_value());
  }
  return set;
}

// The dots of a plot, in order.
std::vector<DrawOp> Dots(const DrawOps& ops) {
  std::vector<DrawOp> dots;
  for (const DrawOp& op : ops) {
    if (op.kind == DrawOp::Kind::Point) dots.push_back(op);
  }
  return dots;
}

// A point-data file whose lines end with CR alone gives every point, as the item reader reads it.
TEST(ParsePointSet, LinesEndedByCrAlone) {
  const PointSet set = ParsePointSet("1,1001,5000,100,\r2,1002,5001,101,\r3,1003,5002,102,\r");
  ASSERT_EQ(set.points.size(), 3u);
  EXPECT_EQ(set.points[2].id, 3);
  EXPECT_EQ(set.points[2].Z, 102.0);
  EXPECT_EQ(set.unreadable_lines, 0u);
}

TEST(PlotPointSet, MarksEveryPointInEveryTileAndTracesItsHeightAboveTheGround) {
  const photogrammetry::ImageSet images = TwoImages();
  const std::vector<TileRecord> tiles = {{4800, 4900, 400, 400, 1.0, 1.0}, {3800, 4900, 400, 400, 2.0, 2.0}};
  PointSet set;
  set.points = {{12, 10.0, -20.0, 0.0}, {-3, 1234.5, 2345.25, 150.5}};
  const auto ground = [](double x, double) { return x > 1000.0 ? 148.5 : -99.0; };

  const PointSetPlot plot = PlotPointSet(set, ground, images, tiles, true);
  ASSERT_EQ(plot.trace_lines.size(), 2u);
  // Each value starts a 14-column print zone: columns 1, 15 and 29.
  const std::string ten_blanks(10, ' ');
  EXPECT_EQ(plot.trace_lines[0], " 10 " + ten_blanks + "-20 " + ten_blanks + " 99 ");
  EXPECT_EQ(plot.trace_lines[1],
            " 1234.5 " + std::string(6, ' ') + " 2345.25 " + std::string(5, ' ') + " 2 ");

  // (10, -20, 0): column 5100 and upward row 4800 in image 1, row 5199 from the top; in tile 0
  // raw (5000, 5149) - window (4800, 4900) = (200, 249). Image 2 sees it at column 4100, tile
  // 1 at (4000 - 3800) * 2 = 400 and (249) * 2. Each dot one pixel up and left of the point,
  // white, in width 3 and the font of size 10, not bold; its id printed there in white.
  const RgbColour white{255, 255, 255};
  ASSERT_GE(plot.ops.size(), 7u);
  EXPECT_EQ(std::vector<DrawOp>(plot.ops.begin(), plot.ops.begin() + 7),
            (std::vector<DrawOp>{DrawOp::Width(0, 3), DrawOp::Font(0, 10), DrawOp::Bold(0, false),
                                 DrawOp::PointAt(0, 199.0, 248.0, white), DrawOp::Fore(0, white),
                                 DrawOp::PrintText(0, " 12 "), DrawOp::Width(0, 1)}));
  const std::vector<DrawOp> dots = Dots(plot.ops);
  ASSERT_EQ(dots.size(), 4u);
  EXPECT_EQ(dots[1].tile, 1);
  EXPECT_DOUBLE_EQ(dots[1].x, 399.0);
  EXPECT_DOUBLE_EQ(dots[1].y, 497.0);
  EXPECT_EQ(dots[2].tile, 0);
  EXPECT_EQ(plot.ops[7 * 2 + 5], DrawOp::PrintText(0, "-3 "));

  // Without ids the dots stay and nothing is printed.
  const PointSetPlot unlabelled = PlotPointSet(set, ground, images, tiles, false);
  EXPECT_EQ(Dots(unlabelled.ops), dots);
  for (const DrawOp& op : unlabelled.ops) EXPECT_NE(op.kind, DrawOp::Kind::Print);

  // Only tiles of the image set are marked; with no images only the trace remains.
  photogrammetry::ImageSet one = images;
  one.ImageCount = 1;
  EXPECT_EQ(Dots(PlotPointSet(set, ground, one, tiles, true).ops).size(), 2u);
  photogrammetry::ImageSet none = images;
  none.ImageCount = 0;
  const PointSetPlot empty = PlotPointSet(set, ground, none, tiles, true);
  EXPECT_TRUE(empty.ops.empty());
  EXPECT_EQ(empty.trace_lines.size(), 2u);
}

}  // namespace
}  // namespace quorv::viewer
