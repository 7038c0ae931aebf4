#include "viewer/tile_layout.h"

#include <array>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace quorv::viewer {
namespace {

TEST(ComputeTileSizeTest, EdgeFromWindowSizeAndImageCount) {
  struct Case {
    int images;
    float width;
    float height;
    int expected;
  };
  // Hand-worked: candidates, the smaller one (height on a tie), half to even, up to a
  // multiple of 4.
  const Case cases[] = {
      {1, 1016, 619, 540},  // 936 / 539 -> 539 -> 540
      {2, 1016, 619, 468},  // 468 / 539
      {3, 1016, 619, 312},  // 312 / 539
      {4, 1016, 619, 240},  // 292 / 239.5 -> 240 (even)
      {5, 1016, 619, 240}, {6, 1016, 619, 240},
      {7, 1016, 619, 140},  // 292 / 139.67 -> 140
      {8, 1016, 619, 140}, {9, 1016, 619, 140},
      {2, 1017, 619, 468},  // 468.5 -> 468 (even), already a multiple of 4
      {2, 1019, 619, 472},  // 469.5 -> 470 -> 472
      {4, 1280, 900, 380},  // 380 / 380, a tie
      {8, 800, 830, 212},   // 220 / 210 -> 212
      {4, 1016, 621, 240},  // 292 / 240.5 -> 240 (even)
      {4, 1016, 623, 244},  // 292 / 241.5 -> 242 -> 244
      {1, 90, 619, 12},     // 10 / 539 -> 10 -> 12
      {3, 1016, 85, 8},     // 312 / 5 -> 8
      {1, 1016, 82, 4},     // 936 / 2 -> 4, the smallest edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.images << " images in " << c.width << " x " << c.height);
    const std::optional<std::int16_t> edge = ComputeTileSize(c.images, c.width, c.height, 77);
    ASSERT_TRUE(edge.has_value());
    EXPECT_EQ(*edge, c.expected);
  }
}

TEST(ComputeTileSizeTest, NoImagesOrTooManyKeepThePreviousEdge) {
  EXPECT_EQ(ComputeTileSize(0, 1016, 619, 240), std::optional<std::int16_t>(240));
  EXPECT_EQ(ComputeTileSize(0, 1016, 619, 0), std::optional<std::int16_t>(0));
  EXPECT_EQ(ComputeTileSize(10, 1016, 619, 312), std::optional<std::int16_t>(312));
}

TEST(ComputeTileSizeTest, WindowTooSmallGivesNoEdge) {
  struct Case {
    int images;
    float width;
    float height;
  };
  const Case cases[] = {
      {1, 80, 619},      // width candidate 0
      {1, 1016, 80},     // height candidate 0
      {4, 100, 619},     // -13.3 -> -13, rounded up to -12
      {7, 1016, 199},    // -0.33 -> 0
      {9, 0, 0},         // -66.7 -> -67 -> -64
      {1, -50000, 619},  // beyond 16 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.images << " images in " << c.width << " x " << c.height);
    EXPECT_FALSE(ComputeTileSize(c.images, c.width, c.height, 140).has_value());
  }
}

TEST(ComputeTileSizeTest, EdgeBeyondSixteenBitsGivesNoEdge) {
  EXPECT_FALSE(ComputeTileSize(1, 200000, 200000, 140).has_value());
}

TEST(LayoutImageTilesTest, NineImagesOfEdge140) {
  const std::vector<std::int32_t> ids = {101, 102, 103, 104, 105, 106, 107, 108, 109};
  const TileLayout layout = LayoutImageTiles(9, 140, ids, 12);
  ASSERT_EQ(layout.visible.size(), 9U);
  const int lefts[] = {3, 146, 289};
  const int tops[] = {96, 282, 468};  // each row 140 + 4 below the last, and 2 + 40 for the controls
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    const TileControls& t = layout.visible[static_cast<std::size_t>(i)];
    EXPECT_EQ(t.picture, (ControlRect{lefts[i % 3], tops[i / 3], 144, 144}));
  }
  const TileControls& tile4 = layout.visible[4];
  // The design's check box of 200 pixels is wider than the tile: the caption line gives way
  // to it entirely.
  EXPECT_EQ(tile4.check, (ControlRect{151, 256, 200, 25}));
  EXPECT_EQ(tile4.check_caption, "Use: 105");
  EXPECT_EQ(tile4.label, (ControlRect{146, 260, 0, 17}));
  EXPECT_EQ(tile4.text_x, (ControlRect{146, 242, 65, 13}));
  EXPECT_EQ(tile4.text_y, (ControlRect{213, 242, 65, 13}));
  // A third box would reach into the next tile (at 289): Text12 gives way.
  EXPECT_FALSE(tile4.text12_shown);
  EXPECT_EQ(layout.measurement_caption, std::optional<std::string>("Measurement number: 12"));
}

TEST(LayoutImageTilesTest, EightImagesFitTheWindow) {
  const std::vector<std::int32_t> ids(8, 7);
  const TileLayout layout = LayoutImageTiles(8, 212, ids, 1);
  ASSERT_EQ(layout.visible.size(), 8U);
  const ControlRect& last = layout.visible[7].picture;
  EXPECT_EQ(last.left, 218);
  EXPECT_EQ(last.top, 612);
  EXPECT_EQ(last.top + last.height, 828);  // inside an 800 x 830 client area
}

TEST(LayoutImageTilesTest, SixImagesLeaveTheThirdRowHidden) {
  const std::vector<std::int32_t> ids = {5, 6, 7, 8, 9, 10, 11};
  const TileLayout layout = LayoutImageTiles(6, 240, ids, 3);
  ASSERT_EQ(layout.visible.size(), 6U);
  EXPECT_EQ(layout.visible[5].picture, (ControlRect{489, 382, 244, 244}));
  EXPECT_EQ(layout.visible[5].check_caption, "Use: 10");
}

TEST(LayoutImageTilesTest, NoImagesHideEverythingAndKeepTheCaption) {
  const TileLayout layout = LayoutImageTiles(0, 240, {}, 3);
  EXPECT_TRUE(layout.visible.empty());
  EXPECT_FALSE(layout.measurement_caption.has_value());
}

TEST(LayoutImageTilesTest, NegativeIdAndNeverMoreThanTheGridOrTheIds) {
  const std::vector<std::int32_t> ids(12, -4);
  EXPECT_EQ(LayoutImageTiles(12, 140, ids, 1).visible.size(), 9U);
  EXPECT_EQ(LayoutImageTiles(12, 140, ids, 1).visible[0].check_caption, "Use: -4");
  EXPECT_EQ(LayoutImageTiles(3, 140, std::span(ids).first(2), 1).visible.size(), 2U);
}

TEST(FitTileSizeTest, EveryTileInsideTheClientArea) {
  // A header as measured at a larger font: boxes 22 high, check box 20, grid from 130.
  TileHeader measured;
  measured.box_height = 22;
  measured.check_height = 20;
  measured.grid_top = 130;
  struct Case {
    const char* name;
    int images;
    int edge;
    int width;
    int height;
    TileHeader header;
    int expected;
  };
  // Hand-worked: the width limit is (W - 3 - 3 (columns - 1) - 4) / columns; the height limit
  // (H - top - 4 - (rows - 1) (4 + 2 + header)) / rows, with a header of 40 (design) or 44.
  const Case cases[] = {
      {"one image runs past the bottom", 1, 540, 1016, 619, {}, 516},      // 519 -> 516
      {"two images fit", 2, 468, 1016, 619, {}, 468},                      // 503 and 519
      {"four images, second row too low", 4, 240, 1016, 619, {}, 236},     // 473 / 2
      {"nine images fit", 9, 140, 1016, 619, {}, 140},                     // 427 / 3 = 142
      {"eight images, just", 8, 212, 800, 830, {}, 212},                   // 638 / 3
      {"three images, too narrow", 3, 312, 700, 619, {}, 228},             // 687 / 3 = 229
      {"a larger header", 1, 920, 1600, 1000, measured, 864},              // 866
      {"a larger header, three rows", 7, 300, 1600, 1000, measured, 252},  // (866 - 100) / 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::int16_t> edge =
        FitTileSize(static_cast<std::int16_t>(c.edge), c.images, c.width, c.height, c.header);
    ASSERT_TRUE(edge.has_value());
    EXPECT_EQ(*edge, c.expected);
    // The laid-out tiles end inside the area.
    const std::vector<std::int32_t> ids(9, 1);
    for (const TileControls& t : LayoutImageTiles(c.images, *edge, ids, 1, c.header).visible) {
      EXPECT_LE(t.picture.left + t.picture.width, c.width);
      EXPECT_LE(t.picture.top + t.picture.height, c.height);
    }
  }
  EXPECT_FALSE(FitTileSize(540, 1, 100, 100, {}).has_value());
  EXPECT_FALSE(FitTileSize(540, 3, 20, 619, {}).has_value());
}

TEST(LayoutImageTilesTest, AMeasuredHeaderKeepsControlsOffTheTiles) {
  TileHeader header;
  header.box_width = 80;
  header.box_height = 22;
  header.text12_width = 130;
  header.check_width = 58;
  header.check_height = 20;
  header.grid_top = 130;
  const std::vector<std::int32_t> ids(9, 1);
  const TileLayout layout = LayoutImageTiles(9, 300, ids, 1, header);
  ASSERT_EQ(layout.visible.size(), 9U);
  const TileControls& t = layout.visible[4];
  EXPECT_EQ(t.picture, (ControlRect{306, 130 + 350, 304, 304}));  // pitch 300 + 4 + 2 + 44
  EXPECT_EQ(t.text_x, (ControlRect{306, 436, 80, 22}));
  EXPECT_EQ(t.text_y, (ControlRect{388, 436, 80, 22}));
  EXPECT_EQ(t.text12, (ControlRect{470, 436, 130, 22}));
  // Label1 and Check1 side by side, Check1 ending where the next tile begins (306 + 303).
  EXPECT_EQ(t.label, (ControlRect{306, 460, 240, 17}));
  EXPECT_EQ(t.check, (ControlRect{551, 459, 58, 20}));
  // A wider check box narrows the caption line rather than run into the next tile.
  header.check_width = 136;
  const TileControls wider = LayoutImageTiles(9, 300, ids, 1, header).visible[4];
  EXPECT_EQ(wider.label, (ControlRect{306, 460, 162, 17}));
  EXPECT_EQ(wider.check, (ControlRect{473, 459, 136, 20}));
  // The boxes of the second row start below the first row's tiles.
  EXPECT_GT(t.text_x.top, layout.visible[1].picture.top + layout.visible[1].picture.height);
}

// The boxes above a tile end before the next tile begins: where the tile is too narrow for
// all three at their widths, Text12 is narrowed down to the least width a box takes and then
// left out, and only then the observation boxes are narrowed, evenly.
TEST(LayoutImageTilesTest, TheBoxesOfANarrowTileGiveWay) {
  const TileHeader header{.box_width = 79,
                          .box_height = 22,
                          .text12_width = 124,
                          .min_box_width = 67,
                          .check_width = 85,
                          .check_height = 20,
                          .grid_top = 130};
  struct Case {
    int edge;
    int observation_width;  // Text1, each of the two
    int text12_width;       // 0: not shown
  };
  // The room is the edge and the gap to the next tile; three boxes with two gaps of 2 take 286.
  const Case cases[] = {
      {300, 79, 124},  // 303: all three at their widths
      {284, 79, 124},  // 287
      {240, 79, 81},   // 243: Text12 takes the 81 the observation boxes leave
      {226, 79, 67},   // 229: just the least width
      {224, 79, 0},    // 227: 65 left, too few
      {176, 79, 0},    // 179
      {140, 70, 0},    // 143: (143 - 2) / 2
      {100, 50, 0},    // 103: both kept, narrower than the least width
  };
  const std::vector<std::int32_t> ids(9, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "edge " << c.edge);
    const TileLayout layout = LayoutImageTiles(9, static_cast<std::int16_t>(c.edge), ids, 1, header);
    ASSERT_EQ(layout.visible.size(), 9U);
    for (std::size_t i = 0; i < 9; ++i) {
      SCOPED_TRACE(testing::Message() << "tile " << i);
      const TileControls& t = layout.visible[i];
      EXPECT_EQ(t.text_x, (ControlRect{t.picture.left, t.text_x.top, c.observation_width, 22}));
      EXPECT_EQ(t.text_y, (ControlRect{t.picture.left + c.observation_width + 2, t.text_x.top,
                                       c.observation_width, 22}));
      EXPECT_EQ(t.text12_shown, c.text12_width > 0);
      std::vector<ControlRect> shown = {t.text_x, t.text_y, t.label, t.check};
      if (t.text12_shown) {
        EXPECT_EQ(t.text12, (ControlRect{t.picture.left + 2 * (c.observation_width + 2), t.text_x.top,
                                         c.text12_width, 22}));
        shown.push_back(t.text12);
      }
      // Every control of the tile from its left edge to the next tile's, none over another.
      const int next_tile = t.picture.left + c.edge + 3;
      for (std::size_t a = 0; a < shown.size(); ++a) {
        EXPECT_GE(shown[a].left, t.picture.left) << a;
        EXPECT_LE(shown[a].left + shown[a].width, next_tile) << a;
        for (std::size_t b = a + 1; b < shown.size(); ++b) {
          const bool apart = shown[a].left + shown[a].width <= shown[b].left ||
                             shown[b].left + shown[b].width <= shown[a].left ||
                             shown[a].top + shown[a].height <= shown[b].top ||
                             shown[b].top + shown[b].height <= shown[a].top;
          EXPECT_TRUE(apart) << a << " and " << b;
        }
      }
    }
  }
}

}  // namespace
}  // namespace quorv::viewer
