/*
 * Checks how clicks on image tiles become tie points, polygon vertices and crown widths. The small
 * functions that read a reply, format a line or classify a click are tested alone; the fixtures
 * then drive whole clicks through a Click helper that fills in tile records and vertical cameras
 * with round numbers, so expected coordinates can be worked out by hand. Tie points and polygons
 * are kept in text files, which the tests read back from the c/data folder of a temporary root,
 * while crown widths stay in memory. Polygon and crown width clicks share a state object within a
 * test, so the order of the clicks matters. Drawing is compared as a list of operations, so no
 * window is needed.
 */
#include "viewer/click_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calcclient/calc_client.h"
#include "common/errors.h"
#include "photogrammetry/image_header.h"
#include "support/temp_root.h"
#include "support/vertical_camera.h"
#include "viewer/tile_layout.h"

namespace quorv::viewer {

using overlay::DrawOp;
using overlay::DrawOps;
using overlay::RgbColour;
using overlay::TileRecord;

namespace {

using photogrammetry::ImageRecord;
using photogrammetry::ImageSet;
using quorv::test::TempRoot;

// Tie points and polygon edges are red and polygon vertices green. The crown width tests spell out
// their own colours.
constexpr RgbColour kRed{255, 0, 0};
constexpr RgbColour kGreen{0, 255, 0};

using test::VerticalCamera;

// ---------------------------------------------------------------------------------------------
// Tie points.

TEST(PointIdReply, WholeNumbersOnly) {
  using Kind = PointIdReply::Kind;
  // The expected id is empty unless the reply is recorded, because a refused or abandoned reply
  // must not pass on half-read text.
  struct Case {
    const char* name;
    std::optional<std::string> reply;
    Kind kind;
    std::string id;
  };
  // Three outcomes are kept apart. No reply, a blank one or a negative whole number abandons the
  // click quietly; a whole number from 0 to 2147483647 is recorded; whatever else was typed is
  // refused. A minus sign alone does not abandon: "-" and "-a" are refused because no number
  // follows. Blanks around the number are dropped, but its digits stay as typed, so "007" is not
  // turned into "7".
  const Case cases[] = {
      {"cancelled", std::nullopt, Kind::Abandon, ""},
      {"empty", "", Kind::Abandon, ""},
      {"blanks", "   ", Kind::Abandon, ""},
      {"negative", "-3", Kind::Abandon, ""},
      {"negative with blanks", " -12 ", Kind::Abandon, ""},
      {"whole number", "12", Kind::Record, "12"},
      {"blanks around", "  12\t", Kind::Record, "12"},
      {"leading zeros kept as typed", "007", Kind::Record, "007"},
      {"zero", "0", Kind::Record, "0"},
      {"largest", "2147483647", Kind::Record, "2147483647"},
      {"too large", "2147483648", Kind::Refuse, ""},
      {"text", "tree", Kind::Refuse, ""},
      {"blank inside", "1 2", Kind::Refuse, ""},
      {"decimal", "1.5", Kind::Refuse, ""},
      {"plus sign", "+5", Kind::Refuse, ""},
      {"minus alone", "-", Kind::Refuse, ""},
      {"negative text", "-a", Kind::Refuse, ""},
      {"comma", "1,2", Kind::Refuse, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const PointIdReply reply = InterpretPointIdReply(test.reply);
    EXPECT_EQ(reply.kind, test.kind);
    EXPECT_EQ(reply.id, test.id);
  }
}

// Items start at zones 14 columns wide. A number is written with a leading blank or a minus sign
// and one trailing blank, and without a zero before the decimal point, so 0.5 becomes " .5 ". The
// id is text and gets no such blanks.
TEST(TiePointLine, ItemsInPrintZones) {
  struct Case {
    const char* name;
    std::int32_t image_id;
    const char* point_id;
    double column;
    double row;
    std::string line;
  };
  // Each padding run fills its item up to the next zone. In the plain case " 101 " takes 5 columns
  // and 9 blanks make 14, "7" and 13 blanks make 28, and " 1234.5678 " with 3 blanks makes 42. The
  // 15-character id ends in column 29, so the image column starts in 43 and the row in 57.
  const Case cases[] = {
      // " 101 " fills columns 1-5, the id starts in column 15, the column in 29, the row in 43.
      {"plain", 101, "7", 1234.5678, 987.25,
       " 101 " + std::string(9, ' ') + "7" + std::string(13, ' ') + " 1234.5678 " + std::string(3, ' ') +
           " 987.25 "},
      {"small and negative", -4, "12", 0.5, -3.25,
       "-4 " + std::string(11, ' ') + "12" + std::string(12, ' ') + " .5 " + std::string(10, ' ') + "-3.25 "},
      // An id that reaches into the next zone pushes the column one zone further.
      {"long id", 5, "123456789012345", 1.0, 2.0,
       " 5 " + std::string(11, ' ') + "123456789012345" + std::string(13, ' ') + " 1 " +
           std::string(11, ' ') + " 2 "},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(FormatTiePointLine(test.image_id, test.point_id, test.column, test.row), test.line);
  }
}

// The list accepts items parted by blanks or by commas, and a last line without a line end. A bad
// line costs only itself: the lines after it are still read.
TEST(TiePointList, BadLinesAreSkippedAndCounted) {
  const common::ListRows<TiePoint> list = ParseTiePoints(
      " 55           3             10.5          20.25 \r\n"
      "\r\n"
      "55,4,11,21\r\n"
      "55 tree 11 21\r\n"       // an id that is not a number
      "55 5 11\r\n"             // three items
      "55.5 6 11 21\r\n"        // image id not whole
      "9999999999 6 11 21\r\n"  // image id beyond 32 bits
      "66 7 12 22");
  ASSERT_EQ(list.rows.size(), 3u);
  EXPECT_EQ(list.rows[0].image_id, 55);
  EXPECT_EQ(list.rows[0].point_id, 3.0);
  EXPECT_EQ(list.rows[0].column, 10.5);
  EXPECT_EQ(list.rows[0].row_from_top, 20.25);
  EXPECT_EQ(list.rows[1].point_id, 4.0);
  EXPECT_EQ(list.rows[2].image_id, 66);
  EXPECT_EQ(list.skipped_lines, 4u);
  EXPECT_EQ(list.first_skipped_line, 4);
}

// Three tiles: tiles 0 and 1 show images with the id 55, tile 2 one with 66.
class TiePoints : public ::testing::Test {
 protected:
  // The folder must exist before the first click. The second image has the same id as the first
  // but an offset of (100, 50), so a point of image 55 has to be drawn in both tiles at different
  // places. The three zooms differ so that a mix-up of tiles shows in the coordinates.
  void SetUp() override {
    std::filesystem::create_directories(root_.Path() / "c" / "data");
    ASSERT_TRUE(photogrammetry::AppendImage(set_, VerticalCamera(55)).has_value());
    ImageRecord placed = VerticalCamera(55);
    placed.ColumnOffset = 100.0;
    placed.RowOffset = 50.0;
    ASSERT_TRUE(photogrammetry::AppendImage(set_, placed).has_value());
    ASSERT_TRUE(photogrammetry::AppendImage(set_, VerticalCamera(66)).has_value());
    // The record holds the first column and row shown, the tile's size and the two zooms, in tile
    // pixels per image pixel. A click at x in tile 0 is therefore column 100 + x / 2, and 30 gives
    // 115.
    tiles_[0] = TileRecord{100, 200, 400, 400, 2.0, 2.0};
    tiles_[1] = TileRecord{0, 0, 400, 400, 0.5, 0.5};
    tiles_[2] = TileRecord{0, 0, 400, 400, 1.0, 1.0};
  }
  // The code under test names the file c:\data\imageobs.txt; under the temporary root that is
  // c/data/imageobs.txt.
  std::filesystem::path File() const { return root_.Path() / "c" / "data" / "imageobs.txt"; }
  // The reply is handed over as a callback, as a dialog would give it, so that a test can tell
  // from questions_ whether the user was asked at all.
  TiePointClickResult Click(int tile, double x, double y, std::optional<std::string> reply) {
    return TiePointClick(
        kImageObservationFile, tile, x, y,
        [this, reply] {
          ++questions_;
          return reply;
        },
        set_, tiles_);
  }

  TempRoot root_;
  ImageSet set_;
  // There is a slot for each possible view, but only the first three have an image in set_.
  std::array<TileRecord, photogrammetry::kMaxViews> tiles_{};
  int questions_ = 0;
};

// The click at (30, 40) in tile 0 is column 115, row 220 from the top.
const std::string kFirstLine =
    " 55 " + std::string(10, ' ') + "12" + std::string(12, ' ') + " 115 " + std::string(9, ' ') + " 220 ";

// One click is stored once, in image coordinates, and drawn in each tile whose image has the same
// id. The drawn text is the id with a blank on each side.
TEST_F(TiePoints, RecordsAndMarksEveryTileOfTheImage) {
  const TiePointClickResult result = Click(0, 30.0, 40.0, "12");
  EXPECT_EQ(result.kind, TiePointClickResult::Kind::Recorded);
  EXPECT_TRUE(result.message.empty());
  EXPECT_EQ(TempRoot::Read(File()), kFirstLine + "\r\n");
  // Tile 0 at the click itself; tile 1 at ((115 - 100) / 2, (220 - 50) / 2); tile 2 shows
  // another image and gets nothing.
  const DrawOps expected = {
      DrawOp::Width(0, 3),
      DrawOp::Font(0, 12),
      DrawOp::PointAt(0, 30.0, 40.0, kRed),
      DrawOp::PrintText(0, " 12 "),
      DrawOp::Width(1, 3),
      DrawOp::Font(1, 12),
      DrawOp::PointAt(1, 7.5, 85.0, kRed),
      DrawOp::PrintText(1, " 12 "),
  };
  EXPECT_EQ(result.ops, expected);
}

// The marks come from the whole file and not just from the new click, so a second click draws the
// first point again.
TEST_F(TiePoints, MarksAccumulateAsTheFileGrows) {
  ASSERT_EQ(Click(0, 30.0, 40.0, "12").kind, TiePointClickResult::Kind::Recorded);
  // A right click in tile 2 (id 66) at (5, 6): column 5, row 6.
  const TiePointClickResult second = Click(2, 5.0, 6.0, " 3 ");
  EXPECT_EQ(second.kind, TiePointClickResult::Kind::Recorded);
  const std::string second_line =
      " 66 " + std::string(10, ' ') + "3" + std::string(13, ' ') + " 5 " + std::string(11, ' ') + " 6 ";
  EXPECT_EQ(TempRoot::Read(File()), kFirstLine + "\r\n" + second_line + "\r\n");
  // A mark takes four operations: width, font, point and text. The first point is in tiles 0 and
  // 1, which makes 8, and the second only in tile 2, which makes 12. The new point's operations
  // therefore start at index 8. The reply " 3 " was trimmed to "3" before it was stored.
  ASSERT_EQ(second.ops.size(), 12u);
  EXPECT_EQ(second.ops[8], DrawOp::Width(2, 3));
  EXPECT_EQ(second.ops[10], DrawOp::PointAt(2, 5.0, 6.0, kRed));
  EXPECT_EQ(second.ops[11], DrawOp::PrintText(2, " 3 "));
}

// Only a refused reply gives a message; an abandoned one is the user's choice and stays silent. In
// both cases the file is not even created, so an empty file left behind would fail the test.
TEST_F(TiePoints, AbandonedAndRefusedRepliesWriteNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> reply;
    TiePointClickResult::Kind kind;
    std::string message;
  };
  const Case cases[] = {
      {"cancelled", std::nullopt, TiePointClickResult::Kind::Abandoned, ""},
      {"empty", "", TiePointClickResult::Kind::Abandoned, ""},
      {"negative", "-1", TiePointClickResult::Kind::Abandoned, ""},
      {"text", "spruce 3", TiePointClickResult::Kind::Refused, "The point id must be a whole number!"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const TiePointClickResult result = Click(0, 30.0, 40.0, test.reply);
    EXPECT_EQ(result.kind, test.kind);
    EXPECT_EQ(result.message, test.message);
    EXPECT_TRUE(result.ops.empty());
    EXPECT_FALSE(std::filesystem::exists(File()));
  }
}

// Trouble in older lines does not stop a new point from being recorded: the kind is still
// Recorded, and the message only tells what was skipped.
TEST_F(TiePoints, UnknownImagesAndBadLinesInTheFile) {
  // The first line is well formed but belongs to an image that is not in the set, so it is neither
  // drawn nor counted as skipped. Only the second line is counted.
  root_.Write("c/data/imageobs.txt", " 77 1 10 10 \r\ngarbage\r\n");
  const TiePointClickResult result = Click(2, 5.0, 6.0, "3");
  EXPECT_EQ(result.kind, TiePointClickResult::Kind::Recorded);
  // The point of image 77 is in no tile; only the new point is drawn.
  ASSERT_EQ(result.ops.size(), 4u);
  EXPECT_EQ(result.ops[2], DrawOp::PointAt(2, 5.0, 6.0, kRed));
  EXPECT_EQ(result.message,
            "1 line(s) of c:\\data\\imageobs.txt could not be read and were skipped (the first is line 2)");
}

// An empty report means that the read went well. The expected text takes its ending from
// SystemText, so it does not depend on how the system words the error.
TEST_F(TiePoints, TheReportOfAReadNamesTheFile) {
  const std::string file(kImageObservationFile);
  EXPECT_EQ(TiePointReadReport(ReadTiePoints(file), file),
            "Cannot read the tie points of c:\\data\\imageobs.txt: the file cannot be opened: " +
                common::SystemText(ENOENT));
  root_.Write("c/data/imageobs.txt", " 55 1 10 10 \r\n");
  EXPECT_EQ(TiePointReadReport(ReadTiePoints(file), file), "");
}

// On Linux /dev/full can be opened but fails each write for lack of space, which tests the write
// itself and not the opening. Other systems may lack it, hence the skip.
TEST_F(TiePoints, FailedWriteIsReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const TiePointClickResult result = TiePointClick(
      "/dev/full", 0, 30.0, 40.0, [] { return std::optional<std::string>("12"); }, set_, tiles_);
  EXPECT_EQ(result.kind, TiePointClickResult::Kind::WriteFailed);
  EXPECT_EQ(result.message, "An error occurred in writing the data (record) into file /dev/full");
  // A point that was not stored must not be drawn either, or the tile would show a mark that is
  // gone at the next redraw.
  EXPECT_TRUE(result.ops.empty());
}

// Tile 3 has no image in the set, and a zoom of zero would mean a division by zero in the
// conversion. Both are found before the question is asked.
TEST_F(TiePoints, ClickOutsideTheSetOrOnAnUnshownTile) {
  EXPECT_EQ(Click(3, 1.0, 1.0, "1").kind, TiePointClickResult::Kind::NotConverted);
  tiles_[1].ZoomX = 0.0;
  EXPECT_EQ(Click(1, 1.0, 1.0, "1").kind, TiePointClickResult::Kind::NotConverted);
  EXPECT_FALSE(std::filesystem::exists(File()));
  EXPECT_EQ(questions_, 0) << "no point id is asked for a click that records nothing";
}

// ---------------------------------------------------------------------------------------------
// Polygons.

TEST(PolygonLines, Patterns) {
  EXPECT_EQ(FormatPixelPolygonLine(1234.5678, 987.5, true), "1234.57,987.50");
  EXPECT_EQ(FormatPixelPolygonLine(1234.5678, 987.5, false), "1234.568,987.500");
  EXPECT_EQ(FormatPixelPolygonLine(0.25, 0.0, true), ".25,.00");
  EXPECT_EQ(FormatCameraPolygonLine(0.0123456, -0.0345), ".012346,-.034500");
  EXPECT_EQ(FormatGroundPolygonLine(2541234.12345, -0.5, 0.0), "2541234.123,-.500,.000");
}

// Button 1 adds with any modifiers. Button 2 looks at the whole modifier mask: 0 starts, exactly 1
// closes, and other values are ignored, so 3, which contains the 1, does not close.
TEST(PolygonClicks, ButtonsAndModifiers) {
  struct Case {
    int button;
    int shift;
    PolygonClickKind kind;
  };
  const Case cases[] = {
      {2, 0, PolygonClickKind::Start},   {1, 0, PolygonClickKind::Add},     {1, 1, PolygonClickKind::Add},
      {1, 7, PolygonClickKind::Add},     {2, 1, PolygonClickKind::Close},   {2, 2, PolygonClickKind::Ignored},
      {2, 3, PolygonClickKind::Ignored}, {2, 4, PolygonClickKind::Ignored}, {4, 0, PolygonClickKind::Ignored},
      {4, 1, PolygonClickKind::Ignored},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << "button " << test.button << " shift " << test.shift);
    EXPECT_EQ(ClassifyPolygonClick(test.button, test.shift), test.kind);
  }
}

// Tile 0 shows the vertical photograph at zoom 2 from column 4900, row 4700: the click
// (200, 198) is column 5000, upward row 5200, camera (0, 2 mm), ground (0, 20) at height 0.
class Polygons : public ::testing::Test {
 protected:
  // A start click creates the record files but not their folder; with a missing folder it fails,
  // as a later test shows.
  void SetUp() override { std::filesystem::create_directories(Data()); }
  std::filesystem::path Data() const { return root_.Path() / "c" / "data"; }
  std::string Read(const char* name) const { return TempRoot::Read(Data() / name); }
  // Every tile number gets the same tile record and image, so a click in tile 1 converts to the
  // same coordinates as in tile 0. Only the tile number can then make the outcome differ.
  PolygonClickResult Click(int button, int shift, double x, double y, int tile = 0) {
    PolygonClickInput input;
    input.tile = tile;
    input.button = button;
    input.shift = shift;
    input.x = x;
    input.y = y;
    input.tile_record = &tile_;
    input.image = &image_;
    input.rotation = &rotation_;
    input.draw_xyz = draw_xyz_;
    // The ground point is where the ray meets this height, so it has to stay 0 for the ground
    // coordinates expected below.
    input.solution_z = 0.0;
    return PolygonClick(state_, input, files_);
  }

  TempRoot root_;
  const ImageRecord image_ = VerticalCamera(55);
  // With all three angles zero the camera axes run along the ground axes, so ground distances are
  // the camera distances times one scale: 0.05 mm gives 0.5 m, a factor of 10000.
  const photogrammetry::RotationMatrix rotation_ = photogrammetry::ComputeRotationMatrix(0.0, 0.0, 0.0);
  // At zoom 2 the click (200, 198) is column 4900 + 100 = 5000 and row 4700 + 99 = 4799 from the
  // top. Rows in the polygon files count upward, and in this image the two counts add up to 9999,
  // which gives 5200.
  const TileRecord tile_{4900, 4700, 400, 400, 2.0, 2.0};
  PolygonState state_;
  // The defaults are the three names in c:\data. Tests replace a single name to make just that
  // file fail.
  PolygonFiles files_;
  bool draw_xyz_ = true;
};

// Follows one polygon through its life and checks the three files after the first clicks. They
// must always hold the same number of vertices.
TEST_F(Polygons, StartAddAndClose) {
  // A left click before any start does nothing.
  EXPECT_EQ(Click(1, 0, 200.0, 198.0).kind, PolygonClickResult::Kind::Ignored);
  EXPECT_FALSE(std::filesystem::exists(Data() / "polyline.txt"));

  const PolygonClickResult start = Click(2, 0, 200.0, 198.0);
  EXPECT_EQ(start.kind, PolygonClickResult::Kind::Started);
  EXPECT_TRUE(start.ops.empty());
  EXPECT_TRUE(state_.PolygonOpen);
  EXPECT_EQ(Read("polyline.txt"), "5000.00,5200.00\r\n");
  EXPECT_EQ(Read("IMA_polyline.txt"), ".000000,.002000\r\n");
  EXPECT_EQ(Read("XY_polyline.txt"), ".000,20.000,.000\r\n");

  // (210, 150): column 5005, upward row 5224, camera (0.05 mm, 2.24 mm), ground (0.5, 22.4).
  const PolygonClickResult second = Click(1, 0, 210.0, 150.0);
  EXPECT_EQ(second.kind, PolygonClickResult::Kind::Added);
  EXPECT_EQ(Read("polyline.txt"), "5000.00,5200.00\r\n5005.000,5224.000\r\n");
  EXPECT_EQ(Read("IMA_polyline.txt"), ".000000,.002000\r\n.000050,.002240\r\n");
  EXPECT_EQ(Read("XY_polyline.txt"), ".000,20.000,.000\r\n.500,22.400,.000\r\n");
  // An added vertex redraws the whole polyline as read from the pixel file, so the third click
  // returns both edges and not just the newest.
  EXPECT_EQ(second.ops, (DrawOps{DrawOp::Width(0, 1), DrawOp::LineBetween(0, 200, 198, 210, 150, kRed)}));

  // Any modifiers add a vertex: (220, 198) is column 5010, upward row 5200.
  const PolygonClickResult third = Click(1, 6, 220.0, 198.0);
  EXPECT_EQ(third.kind, PolygonClickResult::Kind::Added);
  EXPECT_EQ(third.ops, (DrawOps{DrawOp::Width(0, 1), DrawOp::LineBetween(0, 200, 198, 210, 150, kRed),
                                DrawOp::LineBetween(0, 210, 150, 220, 198, kRed)}));

  const std::string pixel_file = Read("polyline.txt");
  // The position of the closing click is not used: (5, 5) adds no vertex, and the pixel file stays
  // as it was.
  const PolygonClickResult close = Click(2, 1, 5.0, 5.0);
  EXPECT_EQ(close.kind, PolygonClickResult::Kind::Closed);
  EXPECT_FALSE(state_.PolygonOpen);
  // Each vertex is marked one pixel left of and above its place, so (200, 198) is marked at (199,
  // 197). From the second vertex on, an edge from the one before follows its mark. The last
  // operation joins the last vertex to the first.
  const DrawOps expected = {
      DrawOp::Width(0, 3),
      DrawOp::PointAt(0, 199, 197, kGreen),
      DrawOp::Width(0, 3),
      DrawOp::PointAt(0, 209, 149, kGreen),
      DrawOp::Width(0, 1),
      DrawOp::LineBetween(0, 200, 198, 210, 150, kRed),
      DrawOp::Width(0, 3),
      DrawOp::PointAt(0, 219, 197, kGreen),
      DrawOp::Width(0, 1),
      DrawOp::LineBetween(0, 210, 150, 220, 198, kRed),
      DrawOp::LineBetween(0, 220, 198, 200, 198, kRed),
  };
  EXPECT_EQ(close.ops, expected);
  EXPECT_EQ(Read("polyline.txt"), pixel_file);

  // After the close a left click does nothing again.
  EXPECT_EQ(Click(1, 0, 230.0, 198.0).kind, PolygonClickResult::Kind::Ignored);
  EXPECT_EQ(Read("polyline.txt"), pixel_file);
}

// With one vertex the closing edge runs from the point to itself. No edge came before it, so no
// Width(0, 1) is set and the width of 3 from the mark still holds.
TEST_F(Polygons, OneVertexClosesOnItself) {
  ASSERT_EQ(Click(2, 0, 200.0, 198.0).kind, PolygonClickResult::Kind::Started);
  const PolygonClickResult close = Click(2, 1, 0.0, 0.0);
  EXPECT_EQ(close.ops, (DrawOps{DrawOp::Width(0, 3), DrawOp::PointAt(0, 199, 197, kGreen),
                                DrawOp::LineBetween(0, 200, 198, 200, 198, kRed)}));
}

// The files hold coordinates of a single image, so a vertex from another tile would mix two images
// in one polygon.
TEST_F(Polygons, OtherTilesAreRefused) {
  ASSERT_EQ(Click(2, 0, 200.0, 198.0).kind, PolygonClickResult::Kind::Started);
  const std::string pixel_file = Read("polyline.txt");
  // The pairs are an add and a close. Both must leave the polygon open, so that the user can go on
  // in the right tile.
  for (const auto& [button, shift] : {std::pair{1, 0}, std::pair{2, 1}}) {
    SCOPED_TRACE(button);
    const PolygonClickResult refused = Click(button, shift, 210.0, 150.0, 1);
    EXPECT_EQ(refused.kind, PolygonClickResult::Kind::Refused);
    EXPECT_EQ(refused.status, "The polygon was started in another image: add and close its vertices there");
    EXPECT_TRUE(refused.ops.empty());
  }
  EXPECT_TRUE(state_.PolygonOpen);
  EXPECT_EQ(state_.vertex_count, 1u);
  EXPECT_EQ(Read("polyline.txt"), pixel_file);
  // A start click in another tile begins a new polygon there.
  EXPECT_EQ(Click(2, 0, 210.0, 150.0, 1).kind, PolygonClickResult::Kind::Started);
  EXPECT_EQ(state_.tile, 1);
  EXPECT_EQ(Read("polyline.txt"), "5005.00,5224.00\r\n");
}

// The start click counts as the first vertex, so 100 added ones reach the limit of 101.
TEST_F(Polygons, AtMost101Vertices) {
  draw_xyz_ = false;
  ASSERT_EQ(Click(2, 0, 200.0, 198.0).kind, PolygonClickResult::Kind::Started);
  for (int k = 1; k < 101; ++k) {
    ASSERT_EQ(Click(1, 0, 200.0 + k, 198.0).kind, PolygonClickResult::Kind::Added) << k;
  }
  // The refused click must not reach the files: the camera file still has 101 lines. The polygon
  // stays open and can be closed as usual.
  const PolygonClickResult refused = Click(1, 0, 10.0, 10.0);
  EXPECT_EQ(refused.kind, PolygonClickResult::Kind::Refused);
  EXPECT_EQ(refused.status, "A polygon holds at most 101 vertices: close it");
  const std::string camera = Read("IMA_polyline.txt");
  EXPECT_EQ(std::count(camera.begin(), camera.end(), '\n'), 101);
  EXPECT_EQ(Click(2, 1, 0.0, 0.0).kind, PolygonClickResult::Kind::Closed);
}

// With draw_xyz off, the ground file is neither cleared by the start nor extended by the add, so
// an older polygon in it survives while the other two files move on.
TEST_F(Polygons, GroundFileOnlyWithTheXyzItem) {
  draw_xyz_ = false;
  root_.Write("c/data/XY_polyline.txt", "1.000,2.000,3.000\r\n");
  ASSERT_EQ(Click(2, 0, 200.0, 198.0).kind, PolygonClickResult::Kind::Started);
  ASSERT_EQ(Click(1, 0, 210.0, 150.0).kind, PolygonClickResult::Kind::Added);
  EXPECT_EQ(Read("XY_polyline.txt"), "1.000,2.000,3.000\r\n");
  EXPECT_EQ(Read("polyline.txt"), "5000.00,5200.00\r\n5005.000,5224.000\r\n");
}

// A vertex goes into all the files or into none. If one kept an extra line, line n of the files
// would no longer mean the same vertex.
TEST_F(Polygons, FailedVertexLeavesTheFilesInStep) {
  ASSERT_EQ(Click(2, 0, 200.0, 198.0).kind, PolygonClickResult::Kind::Started);
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The ground line is written first, then the pixel line fails: the ground line is taken back.
  files_.pixel = "/dev/full";
  const PolygonClickResult failed = Click(1, 0, 210.0, 150.0);
  EXPECT_EQ(failed.kind, PolygonClickResult::Kind::Failed);
  EXPECT_EQ(failed.status, "An error occurred in writing the data (record) into file /dev/full");
  EXPECT_EQ(Read("XY_polyline.txt"), ".000,20.000,.000\r\n");
  EXPECT_EQ(Read("IMA_polyline.txt"), ".000000,.002000\r\n");
  EXPECT_EQ(state_.vertex_count, 1u);
  EXPECT_TRUE(state_.PolygonOpen);
}

// The left click at the end proves that nothing is open: it is ignored and not added to a polygon
// whose start was never stored.
TEST_F(Polygons, FailedStartLeavesNoOpenPolygon) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  files_.camera = "/dev/full";
  const PolygonClickResult failed = Click(2, 0, 200.0, 198.0);
  EXPECT_EQ(failed.kind, PolygonClickResult::Kind::Failed);
  EXPECT_EQ(failed.status, "An error occurred in writing the data (record) into file /dev/full");
  EXPECT_FALSE(state_.PolygonOpen);
  EXPECT_EQ(Click(1, 0, 210.0, 150.0).kind, PolygonClickResult::Kind::Ignored);
}

// The pixel and ground files could be written, the camera file cannot: none of the three
// changes, and no new file is left beside them.
TEST_F(Polygons, FailedStartLeavesTheFilesAsTheyWere) {
  ASSERT_EQ(Click(2, 0, 200.0, 198.0).kind, PolygonClickResult::Kind::Started);
  ASSERT_EQ(Click(1, 0, 210.0, 150.0).kind, PolygonClickResult::Kind::Added);
  const std::string pixel = Read("polyline.txt");
  const std::string ground = Read("XY_polyline.txt");
  const std::string camera = Read("IMA_polyline.txt");
  // The names are sorted because a directory iterator gives them in no fixed order. Comparing the
  // lists before and after shows up any helper file that was not removed.
  const auto entries = [this] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Data())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = entries();

  // The folder does not exist, so this file cannot be created at all, unlike /dev/full, which
  // opens and then fails on writing.
  files_.camera = "c:\\data\\missing\\IMA_polyline.txt";
  const PolygonClickResult failed = Click(2, 0, 220.0, 198.0);
  EXPECT_EQ(failed.kind, PolygonClickResult::Kind::Failed);
  EXPECT_EQ(failed.status,
            "An error occurred in writing the data (record) into file c:\\data\\missing\\IMA_polyline.txt");
  EXPECT_EQ(Read("polyline.txt"), pixel);
  EXPECT_EQ(Read("XY_polyline.txt"), ground);
  EXPECT_EQ(Read("IMA_polyline.txt"), camera);
  EXPECT_EQ(entries(), before);
  // The older polygon was still open before this click. A failed start ends it too, although its
  // lines remain in the files.
  EXPECT_FALSE(state_.PolygonOpen);

  // Written whole, the start replaces all three.
  files_ = PolygonFiles{};
  ASSERT_EQ(Click(2, 0, 220.0, 198.0).kind, PolygonClickResult::Kind::Started);
  EXPECT_EQ(Read("polyline.txt"), "5010.00,5200.00\r\n");
  EXPECT_EQ(Read("IMA_polyline.txt"), ".000100,.002000\r\n");
  EXPECT_EQ(Read("XY_polyline.txt"), "1.000,20.000,.000\r\n");
  EXPECT_EQ(entries(), before);
}

// Closing does not need an open polygon: it draws what the pixel file holds. Without that file it
// fails and is not just ignored.
TEST_F(Polygons, CloseWithoutAPixelFile) {
  const PolygonClickResult close = Click(2, 1, 0.0, 0.0);
  EXPECT_EQ(close.kind, PolygonClickResult::Kind::Failed);
  EXPECT_EQ(close.status, "Cannot read the polygon c:\\data\\polyline.txt: the file cannot be opened: " +
                              common::SystemText(ENOENT));
  EXPECT_TRUE(close.ops.empty());
}

// No start click comes before the first close, so the vertices come purely from the file written
// here. Good vertices on both sides of a bad line are joined directly: columns 5000 and 5010 are
// at x 200 and 220.
TEST_F(Polygons, BadPixelLinesAreNotDrawn) {
  root_.Write("c/data/polyline.txt", "5000.00,5200.00\r\nnot a vertex\r\n\r\n5010.000,5200.000\r\n");
  const PolygonClickResult close = Click(2, 1, 0.0, 0.0);
  EXPECT_EQ(close.kind, PolygonClickResult::Kind::Closed);
  EXPECT_EQ(close.ops, (DrawOps{DrawOp::Width(0, 3), DrawOp::PointAt(0, 199, 197, kGreen),
                                DrawOp::Width(0, 3), DrawOp::PointAt(0, 219, 197, kGreen),
                                DrawOp::Width(0, 1), DrawOp::LineBetween(0, 200, 198, 220, 198, kRed),
                                DrawOp::LineBetween(0, 220, 198, 200, 198, kRed)}));
  EXPECT_EQ(close.status,
            "1 line(s) of c:\\data\\polyline.txt could not be read and were skipped (the first is line 2)");

  // An added vertex reports them as well.
  ASSERT_EQ(Click(2, 0, 200.0, 198.0).kind, PolygonClickResult::Kind::Started);
  root_.Write("c/data/polyline.txt", "5000.00,5200.00\r\n\r\n5010.000\r\nx,y\r\n");
  const PolygonClickResult added = Click(1, 0, 210.0, 150.0);
  EXPECT_EQ(added.kind, PolygonClickResult::Kind::Added);
  EXPECT_EQ(added.ops, (DrawOps{DrawOp::Width(0, 1), DrawOp::LineBetween(0, 200, 198, 210, 150, kRed)}));
  EXPECT_EQ(added.status,
            "2 line(s) of c:\\data\\polyline.txt could not be read and were skipped (the first is line 3)");
}

// The vertex is appended, but the pixel file cannot be read back to redraw the polyline.
TEST_F(Polygons, AddWithAnUnreadablePixelFileFails) {
  if (!std::filesystem::exists("/dev/null")) GTEST_SKIP() << "no /dev/null";
  ASSERT_EQ(Click(2, 0, 200.0, 198.0).kind, PolygonClickResult::Kind::Started);
  // Unlike /dev/full, this device takes what is written and reads back as empty, so the vertex
  // would be lost without a write error.
  files_.pixel = "/dev/null";
  const PolygonClickResult added = Click(1, 0, 210.0, 150.0);
  EXPECT_EQ(added.kind, PolygonClickResult::Kind::Failed);
  // A device is no record file: the vertex is not appended, to it or to the other files.
  EXPECT_EQ(added.status, "An error occurred in writing the data (record) into file /dev/null");
  EXPECT_TRUE(added.ops.empty());
  EXPECT_EQ(state_.vertex_count, 1u);
}

// The input is built by hand because Click passes the fixture's good image. With A1 and A2 both
// zero the affine cannot be solved for camera coordinates, and the click must be turned down
// before the state or a file is touched.
TEST_F(Polygons, SingularAffineIsRefused) {
  ImageRecord flat = image_;
  flat.A1 = 0.0;
  flat.A2 = 0.0;
  PolygonClickInput input;
  input.button = 2;
  input.x = 200.0;
  input.y = 198.0;
  input.tile_record = &tile_;
  input.image = &flat;
  input.rotation = &rotation_;
  const PolygonClickResult refused = PolygonClick(state_, input, files_);
  EXPECT_EQ(refused.kind, PolygonClickResult::Kind::Refused);
  EXPECT_EQ(refused.status, "The click cannot be turned into camera coordinates of this image");
  EXPECT_FALSE(state_.PolygonOpen);
  EXPECT_FALSE(std::filesystem::exists(Data() / "polyline.txt"));
}

// ---------------------------------------------------------------------------------------------
// Crown widths.

// The camera 1000 m above the solution height 100 m, tile at zoom 1 from column 4900, row
// 4800: the click (100, 199) is the principal point, (130, 159) lies 0.3 mm east and 0.4 mm
// north of it, 3 m and 4 m on the ground: a width of 5 m.
class CrownWidths : public ::testing::Test {
 protected:
  // All tile numbers share one tile record and image here as well. The solution's x and y differ
  // from the camera's place on purpose: the expected points start at (1000, 2000), so only the
  // height of 100 enters them.
  CrownWidthClickResult Click(int tile, int shift, double x, double y) {
    CrownWidthClickInput input;
    input.tile = tile;
    input.shift = shift;
    input.x = x;
    input.y = y;
    input.tile_record = &tile_;
    input.image = &image_;
    input.rotation = &rotation_;
    input.solution = {1001.0, 2001.0, 100.0};
    input.solution_valid = true;
    return CrownWidthClick(state_, widths_, input, library_);
  }

  calc::CalcLibrary library_;
  // The camera stands at 1100 m, 1000 m above the solution height. On the ground 0.1 mm in the
  // image is then 1 m.
  const ImageRecord image_ = VerticalCamera(55, 1000.0, 2000.0, 1100.0);
  const photogrammetry::RotationMatrix rotation_ = photogrammetry::ComputeRotationMatrix(0.0, 0.0, 0.0);
  // The click (100, 199) is column 5000 and row 4999 from the top. (130, 159) is 30 columns right
  // and 40 rows up, which at 0.01 mm a pixel gives 0.3 mm and 0.4 mm.
  const TileRecord tile_{4900, 4800, 400, 400, 1.0, 1.0};
  CrownWidthState state_;
  photogrammetry::CrownWidthSet widths_;
};

// Uses tile 3 and not tile 0, so an index that was left at zero would be noticed. The first click
// stores a ground point, and the second measures from it: 3 m and 4 m give the 5 m width, shown
// with four decimals.
TEST_F(CrownWidths, TwoClicksGiveTheWidth) {
  const CrownWidthClickResult first = Click(3, 0, 100.0, 199.0);
  EXPECT_EQ(first.kind, CrownWidthClickResult::Kind::FirstPoint);
  // The line width is set back to 1 after the mark, so the line drawn by the second click is thin.
  EXPECT_EQ(first.ops, (DrawOps{DrawOp::Width(3, 3), DrawOp::PointAt(3, 100, 199, RgbColour{255, 0, 0}),
                                DrawOp::Width(3, 1)}));
  EXPECT_FALSE(first.text12.has_value());
  EXPECT_TRUE(photogrammetry::HoldsFirstPoint(widths_, 3));
  EXPECT_EQ(widths_.CrownWidths[3].ImageIndex, 3);
  EXPECT_EQ(widths_.CrownWidths[3].ImageId, 55);
  EXPECT_NEAR(widths_.CrownWidths[3].x0, 1000.0, 1e-9);
  EXPECT_NEAR(widths_.CrownWidths[3].y0, 2000.0, 1e-9);

  const CrownWidthClickResult second = Click(3, 0, 130.0, 159.0);
  EXPECT_EQ(second.kind, CrownWidthClickResult::Kind::Measured);
  EXPECT_EQ(second.ops, (DrawOps{DrawOp::Width(3, 3), DrawOp::PointAt(3, 130, 159, RgbColour{125, 255, 50}),
                                 DrawOp::Width(3, 1),
                                 DrawOp::LineBetween(3, 100, 199, 130, 159, RgbColour{255, 255, 0})}));
  EXPECT_EQ(second.text12, std::optional<std::string>("5.0000"));
  // Once the width is measured, the first point no longer counts as held although its coordinates
  // remain in the entry. This is what makes the third click start a new width and not continue
  // from the old one.
  EXPECT_FALSE(photogrammetry::HoldsFirstPoint(widths_, 3));
  EXPECT_NEAR(widths_.CrownWidths[3].x1, 1003.0, 1e-9);
  EXPECT_NEAR(widths_.CrownWidths[3].y1, 2004.0, 1e-9);
  // The distance is stored in single precision, so it is compared as a float, while the
  // coordinates allow a tolerance of 1e-9.
  EXPECT_FLOAT_EQ(widths_.CrownWidths[3].ObservedDistance, 5.0f);
  EXPECT_EQ(widths_.CrownWidths[3].Z, 100.0);
  EXPECT_TRUE(widths_.measured[3]);

  // The next click starts the next width.
  EXPECT_EQ(Click(3, 0, 10.0, 10.0).kind, CrownWidthClickResult::Kind::FirstPoint);
}

// A refused click must not use up the first point: after four refusals the plain click still
// completes the width of 5 m.
TEST_F(CrownWidths, ModifierKeysAreRefusedAndKeepTheFirstPoint) {
  ASSERT_EQ(Click(0, 0, 100.0, 199.0).kind, CrownWidthClickResult::Kind::FirstPoint);
  for (int shift : {1, 2, 4, 3}) {
    SCOPED_TRACE(shift);
    const CrownWidthClickResult refused = Click(0, shift, 130.0, 159.0);
    EXPECT_EQ(refused.kind, CrownWidthClickResult::Kind::Refused);
    EXPECT_EQ(refused.message, "Cannot Zoom or Pan in the Measure Crown Widths Mode");
    EXPECT_TRUE(refused.ops.empty());
  }
  EXPECT_TRUE(photogrammetry::HoldsFirstPoint(widths_, 0));
  EXPECT_EQ(Click(0, 0, 130.0, 159.0).text12, std::optional<std::string>("5.0000"));
}

// A width is measured within one tile. The click in tile 1 does not complete the one begun in tile
// 0, whose entry stays unmeasured with a distance of 0, but becomes a first point of its own.
TEST_F(CrownWidths, SecondClickInAnotherTileStartsThere) {
  ASSERT_EQ(Click(0, 0, 100.0, 199.0).kind, CrownWidthClickResult::Kind::FirstPoint);
  const CrownWidthClickResult moved = Click(1, 0, 130.0, 159.0);
  EXPECT_EQ(moved.kind, CrownWidthClickResult::Kind::FirstPoint);
  EXPECT_EQ(moved.ops.size(), 3u);
  EXPECT_TRUE(photogrammetry::HoldsFirstPoint(widths_, 1));
  EXPECT_NEAR(widths_.CrownWidths[1].x0, 1003.0, 1e-9);
  EXPECT_FALSE(widths_.measured[0]);
  EXPECT_EQ(widths_.CrownWidths[0].ObservedDistance, 0.0f);
  // Completed in tile 1: 3 m west and 4 m south of the first click there.
  const CrownWidthClickResult done = Click(1, 0, 100.0, 199.0);
  EXPECT_EQ(done.kind, CrownWidthClickResult::Kind::Measured);
  EXPECT_EQ(done.text12, std::optional<std::string>("5.0000"));
  EXPECT_EQ(done.ops[3], DrawOp::LineBetween(1, 130, 159, 100, 199, RgbColour{255, 255, 0}));
}

TEST_F(CrownWidths, AFirstPointThatIsGoneIsNotMeasuredFrom) {
  // Whatever clears the stored first point (a reset or save of the record, a new image in the
  // view) makes the next click a first point again, never a width from a point that is gone.
  ASSERT_EQ(Click(0, 0, 100.0, 199.0).kind, CrownWidthClickResult::Kind::FirstPoint);
  // The reset changes only widths_ and leaves state_ as the first click set it. The next click
  // must therefore check the stored point and not rely on the state alone.
  photogrammetry::ResetCrownWidthRecord(widths_);
  const CrownWidthClickResult after_reset = Click(0, 0, 130.0, 159.0);
  EXPECT_EQ(after_reset.kind, CrownWidthClickResult::Kind::FirstPoint);
  EXPECT_FALSE(after_reset.text12.has_value());
  EXPECT_FALSE(widths_.measured[0]);
  EXPECT_NEAR(widths_.CrownWidths[0].x0, 1003.0, 1e-9);

  // Clears the entry of a single view, where the reset above takes the whole record. The result
  // for the next click has to be the same.
  photogrammetry::ClearCrownWidthEntry(widths_, 0);
  EXPECT_EQ(Click(0, 0, 100.0, 199.0).kind, CrownWidthClickResult::Kind::FirstPoint);
  // The point that is stored is completed as usual.
  EXPECT_EQ(Click(0, 0, 130.0, 159.0).text12, std::optional<std::string>("5.0000"));
}

}  // namespace
}  // namespace quorv::viewer
