/*
 * Checks how key presses and check boxes become commands, a moved solution and lists of drawing
 * operations. Nothing is painted: the functions return their operations, and the tests compare
 * kind, tile, position and order. The tests that draw share the TwoTiles fixture, whose images and
 * tiles are matched by index, so one ground point appears at a different place in each tile. A
 * drawing width stays in force until the next one is set, which makes the order of operations part
 * of the result.
 */
#include "viewer/key_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "photogrammetry/image_header.h"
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
using photogrammetry::XyzRecord;
using Kind = KeyCommand::Kind;

// The shift value is a sum of 1 for Shift, 2 for Ctrl and 4 for Alt. Shift alone and Ctrl alone
// block a key, but the sums 3, 4 and 5 let it through, so testing single bits in place of the
// whole value would change the outcome.
TEST(KeyCommandFor, KeyTableWithModifiers) {
  struct Case {
    const char* name;
    int key;
    int shift;
    bool text_focus;
    std::optional<KeyCommand> expected;
  };
  // A digit ticks the box one below it, so 3 gives box 2, and only 1 to 4 have a box. A move
  // carries its letter and has -1 for the box. Focus in a text box suppresses letters and digits
  // alike, so that typing does not trigger commands.
  const Case cases[] = {
      {"M saves the tree", 'M', 0, false, KeyCommand{Kind::SaveLkTree}},
      {"P plots the trees", 'P', 0, false, KeyCommand{Kind::PlotLkTrees}},
      {"L saves the snapshot", 'L', 0, false, KeyCommand{Kind::SaveSnapshot}},
      {"U moves up", 'U', 0, false, KeyCommand{Kind::MoveSolution, -1, 'U'}},
      {"S moves south", 'S', 0, false, KeyCommand{Kind::MoveSolution, -1, 'S'}},
      {"Shift+U does nothing", 'U', 1, false, std::nullopt},
      {"Ctrl+U does nothing", 'U', 2, false, std::nullopt},
      {"Ctrl+M does nothing", 'M', 2, false, std::nullopt},
      {"Shift+Ctrl+U still moves", 'U', 3, false, KeyCommand{Kind::MoveSolution, -1, 'U'}},
      {"Alt+D still moves", 'D', 4, false, KeyCommand{Kind::MoveSolution, -1, 'D'}},
      {"Shift+Alt+P still plots", 'P', 5, false, KeyCommand{Kind::PlotLkTrees}},
      {"digit 1", '1', 0, false, KeyCommand{Kind::TickSpecies, 0}},
      {"digit 3", '3', 0, false, KeyCommand{Kind::TickSpecies, 2}},
      {"keypad 1", 0x61, 0, false, KeyCommand{Kind::TickSpecies, 0}},
      // The keypad's codes are those of the lower-case letters: keypad 4 is not D.
      {"keypad 4 ticks box 3 and moves nothing", 0x64, 0, false, KeyCommand{Kind::TickSpecies, 3}},
      {"Shift+3 does nothing", '3', 1, false, std::nullopt},
      {"digit 0", '0', 0, false, std::nullopt},
      {"digit 5", '5', 0, false, std::nullopt},
      {"keypad 0", 0x60, 0, false, std::nullopt},
      {"keypad 5", 0x65, 0, false, std::nullopt},
      {"other letter", 'A', 0, false, std::nullopt},
      {"a text box has the focus", 'U', 0, true, std::nullopt},
      {"digit while typing", '2', 0, true, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(KeyCommandFor(test.key, test.shift, test.text_focus), test.expected);
  }
}

TEST(TileSnapshotFile, PlotNumberWithFourDigits) {
  EXPECT_EQ(TileSnapshotFile(12), "c:\\data\\0012.bmp");
  EXPECT_EQ(TileSnapshotFile(7), "c:\\data\\0007.bmp");
  EXPECT_EQ(TileSnapshotFile(0), "c:\\data\\0000.bmp");
  // Four digits are the least, not the most: a longer number is written in full.
  EXPECT_EQ(TileSnapshotFile(123456), "c:\\data\\123456.bmp");
}

using test::VerticalCamera;

// Two images: tile 0 at zoom 2 from column 4900, row 4700; tile 1 shows a raw raster placed at
// column 100, row 50 of its image, at zoom 0.5 from column 4800, row 4800.
class TwoTiles : public ::testing::Test {
 protected:
  // The order of appending decides the index: the first image goes with tile 0, the second with
  // tile 1. The offsets are set before the second record is handed over. That camera stands at
  // (10, 20), so a point with these coordinates lies at its nadir whatever its height.
  void SetUp() override {
    ASSERT_TRUE(photogrammetry::AppendImage(set_, VerticalCamera(55, 0.0, 0.0)).has_value());
    ImageRecord second = VerticalCamera(66, 10.0, 20.0);
    second.ColumnOffset = 100.0;
    second.RowOffset = 50.0;
    ASSERT_TRUE(photogrammetry::AppendImage(set_, second).has_value());
    tiles_[0] = TileRecord{4900, 4700, 400, 400, 2.0, 2.0};
    tiles_[1] = TileRecord{4800, 4800, 400, 400, 0.5, 0.5};
  }

  ImageSet set_;
  std::array<TileRecord, photogrammetry::kMaxViews> tiles_{};
};

// Positions come from a projection and get a small tolerance; everything else must match exactly.
// The colour is optional, so its presence is asserted before it is read. A failed assertion leaves
// only this helper, and the calling test goes on.
void ExpectPoint(const DrawOp& op, int tile, double x, double y, RgbColour colour) {
  EXPECT_EQ(op.kind, DrawOp::Kind::Point);
  EXPECT_EQ(op.tile, tile);
  EXPECT_NEAR(op.x, x, 1e-6);
  EXPECT_NEAR(op.y, y, 1e-6);
  ASSERT_TRUE(op.colour.has_value());
  EXPECT_EQ(*op.colour, colour);
}

TEST_F(TwoTiles, MoveSolutionStepsAndMarks) {
  // E adds the step to X, 9 + 1 = 10; the marks are then computed from the moved position, not
  // from the one passed in.
  const MoveSolutionResult moved = MoveSolution("E", {9.0, 20.0, 0.0}, 1.0, set_, tiles_);
  EXPECT_EQ(moved.solution.X, 10.0);
  EXPECT_EQ(moved.solution.Y, 20.0);
  // The labels have two decimals and no leading zero, so a height of 0 reads .00. The step in the
  // message is printed as short as it can be, 1 and not 1.00.
  EXPECT_EQ(moved.label4, (std::array<std::string, 3>{"10.00", "20.00", ".00"}));
  EXPECT_EQ(moved.label10, "Solution moved as E pressed by 1 meters");
  // (10, 20, 0) is column 5100, upward row 5200 in image 0: tile (400, 198), the dot one pixel
  // up and left. Image 1 sees it at its nadir, column 5000, upward row 5000: tile (50, 74.5).
  ASSERT_EQ(moved.ops.size(), 6u);
  // Each tile gets three operations: width 3, the dot, then width 1 again, so that later drawing
  // in that tile is not thick.
  EXPECT_EQ(moved.ops[0], DrawOp::Width(0, 3));
  ExpectPoint(moved.ops[1], 0, 399.0, 197.0, RgbColour{255, 255, 255});
  EXPECT_EQ(moved.ops[2], DrawOp::Width(0, 1));
  EXPECT_EQ(moved.ops[3], DrawOp::Width(1, 3));
  // The raster's offset comes off before the tile's origin and zoom: (5000 - 100 - 4800) * 0.5 is
  // 50, and the dot is drawn one pixel to the left at 49.
  ExpectPoint(moved.ops[4], 1, 49.0, 73.5, RgbColour{255, 255, 255});
  EXPECT_EQ(moved.ops[5], DrawOp::Width(1, 1));
}

TEST_F(TwoTiles, MoveSolutionInEveryDirection) {
  struct Case {
    const char* key;
    XyzRecord expected;
  };
  // E and W change X, N and S change Y, U and D change Z, and the other two coordinates stay as
  // they were. Steps of 0.5 are exact in binary, so the results can be compared without a
  // tolerance.
  const Case cases[] = {
      {"E", {10.5, 20.0, 180.0}}, {"W", {9.5, 20.0, 180.0}},  {"N", {10.0, 20.5, 180.0}},
      {"S", {10.0, 19.5, 180.0}}, {"U", {10.0, 20.0, 180.5}}, {"D", {10.0, 20.0, 179.5}},
      {"Q", {10.0, 20.0, 180.0}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.key);
    const MoveSolutionResult moved = MoveSolution(test.key, {10.0, 20.0, 180.0}, 0.5, set_, tiles_);
    EXPECT_EQ(moved.solution.X, test.expected.X);
    EXPECT_EQ(moved.solution.Y, test.expected.Y);
    EXPECT_EQ(moved.solution.Z, test.expected.Z);
    // An unknown key moves nothing but still shows and marks.
    EXPECT_EQ(moved.label10, std::string("Solution moved as ") + test.key + " pressed by 0.5 meters");
    EXPECT_EQ(moved.ops.size(), 6u);
  }
}

TEST_F(TwoTiles, TwoStepsDownByHalfAMetre) {
  XyzRecord solution{10.0, 20.0, 180.0};
  MoveSolutionResult moved = MoveSolution("D", solution, 0.5, set_, tiles_);
  // The second step starts from the solution the first one returned; steps add up only when the
  // caller passes the result back in, here 180, 179.5, 179.
  moved = MoveSolution("D", moved.solution, 0.5, set_, tiles_);
  EXPECT_EQ(moved.label4[2], "179.00");
  EXPECT_EQ(moved.label10, "Solution moved as D pressed by 0.5 meters");
}

TEST(MoveSolution, NoImagesNoMarks) {
  const ImageSet empty;
  const std::array<TileRecord, photogrammetry::kMaxViews> tiles{};
  // Marks are made per image, so an empty set gives none, while the solution still moves.
  const MoveSolutionResult moved = MoveSolution("N", {0.0, 0.0, 0.0}, 2.0, empty, tiles);
  EXPECT_EQ(moved.solution.Y, 2.0);
  EXPECT_TRUE(moved.ops.empty());
}

TEST(SpeciesBoxes, OneOfFour) {
  struct Case {
    const char* name;
    SpeciesBoxes before;
    int box;
    bool by_key;  // the key ticks the box; a click has already given it its new value
    SpeciesBoxes after;
    std::uint8_t species;
  };
  // Ticking a box clears the other three, and the species is the box's index plus one. A click
  // that has just unticked its box leaves none ticked, which is species 0. A key differs here:
  // pressed on a box already ticked, it keeps the tick rather than toggling it.
  const Case cases[] = {
      {"key 3 with box 0 ticked", {1, 0, 0, 0}, 2, true, {0, 0, 1, 0}, 3},
      {"key on the ticked box keeps it", {0, 1, 0, 0}, 1, true, {0, 1, 0, 0}, 2},
      {"click ticks box 3", {0, 1, 0, 1}, 3, false, {0, 0, 0, 1}, 4},
      {"click unticks the ticked box", {0, 0, 0, 0}, 2, false, {0, 0, 0, 0}, 0},
      {"click on an unticked box from none", {1, 0, 0, 0}, 0, false, {1, 0, 0, 0}, 1},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    SpeciesBoxes boxes = test.before;
    if (test.by_key) {
      TickSpeciesBox(boxes, test.box);
    } else {
      Check2_Click(boxes, test.box);
    }
    EXPECT_EQ(boxes, test.after);
    EXPECT_EQ(GetSpeciesFromCheckBoxes(boxes), test.species);
  }
}

TEST(SpeciesBoxes, SpeciesOfTheLastTickedBox) {
  // With several boxes ticked the highest one wins, so {1, 0, 0, 1} gives 4. No ticked box gives
  // 0.
  EXPECT_EQ(GetSpeciesFromCheckBoxes({0, 0, 0, 0}), 0);
  EXPECT_EQ(GetSpeciesFromCheckBoxes({1, 0, 0, 1}), 4);
  EXPECT_EQ(GetSpeciesFromCheckBoxes({1, 1, 0, 0}), 2);
  EXPECT_EQ(GetSpeciesFromCheckBoxes({0, 2, 0, 0}), 0);  // a greyed box is not ticked
}

TEST(Check5, MirrorsIntoTheTreeTopItem) {
  EXPECT_EQ(TreeTopItemFromCheck5(1), std::optional<bool>(true));
  EXPECT_EQ(TreeTopItemFromCheck5(0), std::optional<bool>(false));
  // The greyed state maps to no value, which is not the same as false.
  EXPECT_EQ(TreeTopItemFromCheck5(2), std::nullopt);
}

// Fields not set here keep their defaults. The label positions expected below are those of a
// height of zero.
photogrammetry::LkTreeRow Row(std::int32_t tag, std::int32_t species, double x, double y) {
  photogrammetry::LkTreeRow row;
  row.RecordTag = tag;
  row.Species = species;
  row.X = x;
  row.Y = y;
  return row;
}

TEST_F(TwoTiles, TreePlotColoursAndGroupLabels) {
  // A label comes before a tree whose tag differs from the one before it. The comparison starts at
  // 0, so the first two trees get none, and the changes to 5 and to 6 give two labels.
  const std::vector<photogrammetry::LkTreeRow> trees = {
      Row(0, 2, 10, 20), Row(0, 7, 10, 20), Row(5, 1, 10, 20), Row(5, 9, 10, 20), Row(6, 4, 10, 20)};
  const DrawOps ops = PlotLkTreeOps(trees, set_, tiles_);

  constexpr RgbColour kGreen{0, 255, 0};
  constexpr RgbColour kRed{255, 0, 0};
  constexpr RgbColour kYellow{225, 225, 25};
  std::vector<DrawOp> labels;
  std::vector<RgbColour> tree_dots;  // tile 0's dots of width 4, in order
  // Tells the two sorts of dot apart: a tree's dot follows a width of 4, a label's dot does not.
  // It is cleared after each tree dot, so another dot without a width of its own would count as a
  // label.
  int width = 0;
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(ops[0], DrawOp::ClearTile(0));
  EXPECT_EQ(ops[1], DrawOp::ClearTile(1));
  for (std::size_t k = 2; k < ops.size(); ++k) {
    const DrawOp& op = ops[k];
    if (op.kind == DrawOp::Kind::DrawWidth && op.tile == 0) width = op.size;
    if (op.kind == DrawOp::Kind::Point && op.tile == 0) {
      if (width == 4) {
        tree_dots.push_back(*op.colour);
        width = 0;
      } else {
        labels.push_back(op);
        // A label is a dot, a font and a text in a row; the check comes first because the next two
        // operations are read by index.
        ASSERT_LT(k + 2, ops.size());
        EXPECT_EQ(ops[k + 1], DrawOp::Font(0, 15));
        EXPECT_EQ(ops[k + 2].kind, DrawOp::Kind::Print);
        labels.push_back(ops[k + 2]);
      }
    }
    EXPECT_NE(op.kind == DrawOp::Kind::Print && op.tile != 0, true) << "labels go to tile 0 only";
  }
  // Species 7 and 9 keep the colour of the tree before them.
  EXPECT_EQ(tree_dots, (std::vector<RgbColour>{kGreen, kGreen, kRed, kRed, kYellow}));
  // Labels before the third and the fifth tree, each in the colour of the tree before it, 35 m
  // east of the tree: column 5000 + 10 * 45 -> tile x (5450 - 4900) * 2 - 1.
  ASSERT_EQ(labels.size(), 4u);
  ExpectPoint(labels[0], 0, 1099.0, 197.0, kGreen);
  EXPECT_EQ(labels[1].text, " 5 ");
  ExpectPoint(labels[2], 0, 1099.0, 197.0, kRed);
  EXPECT_EQ(labels[3].text, " 6 ");
  // Each tree: width 4, dot, font 10, width 1 in each of the two tiles.
  EXPECT_EQ(ops.size(), 2u + 5u * 2u * 4u + 2u * 3u);
}

TEST_F(TwoTiles, FirstGroupLabelIsBlack) {
  const std::vector<photogrammetry::LkTreeRow> trees = {Row(-3, 1, 10, 20)};
  const DrawOps ops = PlotLkTreeOps(trees, set_, tiles_);
  ASSERT_GE(ops.size(), 5u);
  // The tag -3 differs from the starting 0, so even the first tree gets a label. No tree has set a
  // colour yet, and the label takes the initial black.
  ExpectPoint(ops[2], 0, 1099.0, 197.0, RgbColour{0, 0, 0});
  // The minus sign takes the place of the blank that leads a positive number such as " 5 ".
  EXPECT_EQ(ops[4], DrawOp::PrintText(0, "-3 "));
}

TEST_F(TwoTiles, AnEmptyTreeListClearsTheTiles) {
  // Clearing does not depend on having trees: an empty list must still remove what an earlier plot
  // drew, with one clear for each image.
  EXPECT_EQ(PlotLkTreeOps({}, set_, tiles_), (DrawOps{DrawOp::ClearTile(0), DrawOp::ClearTile(1)}));
}

}  // namespace
}  // namespace quorv::viewer
