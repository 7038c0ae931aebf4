/*
 * Checks how raw grey and colour rasters become square tiles of 3-byte pixels, how gamma tables
 * alter them, and how tiles are written as bitmap files. Each raster test writes its bytes under a
 * temporary root, opens them as a RawRaster or passes the path to RenderTile, and compares the
 * tile with hand-worked pixels or with the mapping rules coded in TileRulesTest. Outcomes travel
 * apart from the pixels: renderable, a message about outside pixels, and a status about a raster
 * or zoom that could not be fully served. The bitmap tests then compare header bytes and file
 * contents, including what an overwrite leaves in place.
 */
#include "viewer/tile_render.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_root.h"

namespace quorv::viewer {
namespace {

// A tile pixel as the bitmap stores it.
struct Bgr {
  std::uint8_t b;
  std::uint8_t g;
  std::uint8_t r;
};

constexpr int kW = 255;  // white grey value: outside pixel of a reduced view
constexpr int kK = 0;    // black grey value: no source pixel

// Writes each value three times, since even a grey tile holds three bytes a pixel: 16 values give
// the 48 bytes of a 4 x 4 tile.
TilePixels GreyTile(std::initializer_list<int> values) {
  TilePixels bytes;
  for (int v : values) bytes.insert(bytes.end(), 3, static_cast<std::uint8_t>(v));
  return bytes;
}

// Appends blue before green before red, the order of a tile pixel, whereas the raster files hold
// red first.
TilePixels ColourTile(std::initializer_list<Bgr> pixels) {
  TilePixels bytes;
  for (const Bgr& p : pixels) bytes.insert(bytes.end(), {p.b, p.g, p.r});
  return bytes;
}

// Tile memory is not cleared before rendering; freeing a tile-sized block full of a
// pattern just before a rendering lets the allocator hand that block back, so a black pixel
// the renderer forgot to write shows up as the pattern.
void DirtyTheHeap() {
  // 48 bytes is the size of a 4 x 4 tile, 3 * 4 * 4, so the freed block fits the next request for
  // such a tile.
  TilePixels pattern(48, 0xEE);
  // Storing a byte of the pattern in a volatile gives the vector a use, so the fill is not plainly
  // dead code.
  volatile std::uint8_t sink = pattern[47];
  (void)sink;
}

// Tile pixels as rows of grey values where all three bytes agree, for readable failures.
std::string Describe(const TilePixels& bytes, int edge) {
  std::string text;
  // Stops when fewer than three bytes remain, so a tile of the wrong length can still be printed
  // in a failure message.
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    // A row is 3 * edge bytes: with an edge of 4 a new line starts at bytes 0, 12, 24 and 36.
    if (i % static_cast<std::size_t>(3 * edge) == 0) text += "\n";
    text += "(" + std::to_string(bytes[i]) + "," + std::to_string(bytes[i + 1]) + "," +
            std::to_string(bytes[i + 2]) + ") ";
  }
  return text;
}

class TileRenderTest : public testing::Test {
 protected:
  // 3 x 2 grey raster:  10 20 30 / 40 50 60.
  std::filesystem::path Grey() const {
    // One byte a pixel, rows from the top: 0x0a is 10 and 0x3c is 60. The file is written anew at
    // each call.
    return root_.Write("grey.raw", std::string("\x0a\x14\x1e\x28\x32\x3c", 6));
  }
  // 2 x 2 colour raster, red, green, blue per pixel:
  // (10,20,30) (40,50,60) / (70,80,90) (100,110,120).
  std::filesystem::path Colour() const {
    return root_.Write("colour.raw", std::string("\x0a\x14\x1e\x28\x32\x3c\x46\x50\x5a\x64\x6e\x78", 12));
  }

  // GoogleTest builds a new fixture object for each test, so each one gets its own root and files
  // cannot carry over between tests.
  test::TempRoot root_;
};

// Three kinds of view share this table. At 1:1 and enlarged, tile pixels without a source are
// black and no message is given; reduced, they are white and the message is set. The kind follows
// from the zoom, not the step: 0.99 steps by 1 yet counts as reduced, while 1.1 enlarges by 1 and
// looks like 1:1.
TEST_F(TileRenderTest, GreyRasterAtEveryKindOfZoom) {
  struct Case {
    const char* name;
    // First column, first row, last column, last row, with the last ones included: {0, 0, 2, 1}
    // spans the whole 3 x 2 raster.
    PanWindow window;
    double zoom;
    TilePixels expected;
    bool message;
  };
  // Worked for 1:2 over the whole raster: the tile's columns read raster columns 0, 2, 4, 6, of
  // which 0 and 2 exist (10 and 30); its second row reads raster row 2, which does not exist, so
  // everything else is white. The factors 1.5 and 2.5 both become blocks of 2, as rounding halves
  // to even gives.
  const Case cases[] = {
      {"1:1",
       {0, 0, 2, 1},
       1.0,
       GreyTile({10, 20, 30, kK, 40, 50, 60, kK, kK, kK, kK, kK, kK, kK, kK, kK}),
       false},
      {"1:1 from inside",
       {1, 1, 2, 1},
       1.0,
       GreyTile({50, 60, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK}),
       false},
      {"1.05 is 1:1",
       {0, 0, 2, 1},
       1.05,
       GreyTile({10, 20, 30, kK, 40, 50, 60, kK, kK, kK, kK, kK, kK, kK, kK, kK}),
       false},
      {"1.1 is enlarged by 1",
       {0, 0, 2, 1},
       1.1,
       GreyTile({10, 20, 30, kK, 40, 50, 60, kK, kK, kK, kK, kK, kK, kK, kK, kK}),
       false},
      {"1:2",
       {0, 0, 2, 1},
       0.5,
       GreyTile({10, 30, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW}),
       true},
      {"1:2 from column 1",
       {1, 0, 2, 1},
       0.5,
       GreyTile({20, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW}),
       true},
      {"1:2 stops at the window's last column",
       {0, 0, 1, 1},
       0.5,
       GreyTile({10, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW}),
       true},
      {"0.4 steps by 2",
       {0, 0, 2, 1},
       0.4,
       GreyTile({10, 30, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW}),
       true},
      {"1:3",
       {0, 0, 2, 1},
       1.0 / 3.0,
       GreyTile({10, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW}),
       true},
      // Step 1, but a reduced view: rows past the window's last row are still shown, columns
      // past its last column are not.
      {"0.99 reads on below the window",
       {0, 0, 1, 0},
       0.99,
       GreyTile({10, 20, kW, kW, 40, 50, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW}),
       true},
      {"0.99 left of the raster",
       {-1, 0, 2, 1},
       0.99,
       GreyTile({kW, 10, 20, 30, kW, 40, 50, 60, kW, kW, kW, kW, kW, kW, kW, kW}),
       true},
      {"2:1",
       {0, 0, 2, 1},
       2.0,
       GreyTile({10, 10, 20, 20, 10, 10, 20, 20, 40, 40, 50, 50, 40, 40, 50, 50}),
       false},
      {"2:1 from column 1",
       {1, 0, 2, 1},
       2.0,
       GreyTile({20, 20, 30, 30, 20, 20, 30, 30, 50, 50, 60, 60, 50, 50, 60, 60}),
       false},
      {"2.5 gives blocks of 2",
       {0, 0, 2, 1},
       2.5,
       GreyTile({10, 10, 20, 20, 10, 10, 20, 20, 40, 40, 50, 50, 40, 40, 50, 50}),
       false},
      {"1.5 gives blocks of 2",
       {0, 0, 2, 1},
       1.5,
       GreyTile({10, 10, 20, 20, 10, 10, 20, 20, 40, 40, 50, 50, 40, 40, 50, 50}),
       false},
      {"3:1 clipped at the tile",
       {0, 0, 2, 1},
       3.0,
       GreyTile({10, 10, 10, 20, 10, 10, 10, 20, 10, 10, 10, 20, 40, 40, 40, 50}),
       false},
      {"huge zoom",
       {1, 1, 1, 1},
       1000.0,
       GreyTile({50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50}),
       false},
      // Windows reaching outside the raster draw only what the raster has.
      {"1:1 above and left of the raster",
       {-2, -1, 1, 0},
       1.0,
       GreyTile({kK, kK, kK, kK, kK, kK, 10, 20, kK, kK, kK, kK, kK, kK, kK, kK}),
       false},
      {"2:1 left of the raster",
       {-1, 0, 2, 1},
       2.0,
       GreyTile({kK, kK, 10, 10, kK, kK, 10, 10, kK, kK, 40, 40, kK, kK, 40, 40}),
       false},
      {"1:1 right of the raster",
       {3, 0, 5, 1},
       1.0,
       GreyTile({kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK}),
       false},
      {"1:2 right of the raster",
       {3, 0, 5, 1},
       0.5,
       GreyTile({kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW}),
       true},
  };
  // One opened raster serves all cases, so a rendering must leave it fit for the next one.
  RawRaster raster;
  ASSERT_TRUE(raster.Open(Grey(), {3, 2}, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirtyTheHeap();
    const RenderedTile tile = create_bmp(raster, c.window, c.zoom, c.zoom, 4);
    EXPECT_TRUE(tile.renderable);
    EXPECT_EQ(tile.size, 4);
    EXPECT_EQ(tile.pixels, c.expected) << Describe(tile.pixels, 4);
    // Compared in both directions: an enlarged view with black pixels outside the raster must also
    // stay without a message.
    EXPECT_EQ(tile.message.has_value(), c.message);
    if (c.message) {
      // The text is compared character for character, so a change of its wording in the renderer
      // has to be made here too.
      EXPECT_EQ(*tile.message, "In create BMP: exceeding allowed indeces");
    }
    // Pixels outside the raster are an ordinary result, not a reading problem, so they set no
    // status.
    EXPECT_FALSE(tile.status.has_value());
  }
}

TEST_F(TileRenderTest, OneToOneDropsWhatLiesBeyondTheTile) {
  // 6 x 5 grey raster, pixel (c, r) = 10 * r + c; a 4 x 4 tile of the whole raster.
  std::string bytes;
  // Row and column can be read off each value, 34 being row 3, column 4, so a shifted or swapped
  // pixel shows at once in a failure.
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 6; ++c) bytes.push_back(static_cast<char>(10 * r + c));
  }
  RawRaster raster;
  ASSERT_TRUE(raster.Open(root_.Write("six.raw", bytes), {6, 5}, 1));
  // The window spans columns 1 to 5, five of them, for a tile of four: column 5 (15, 25, 35, 45)
  // must not appear, nor spill into the next tile row.
  const RenderedTile tile = create_bmp(raster, {1, 1, 5, 4}, 1.0, 1.0, 4);
  EXPECT_EQ(tile.pixels, GreyTile({11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34, 41, 42, 43, 44}))
      << Describe(tile.pixels, 4);
  // 1:4 steps through the same raster: (c0 + 4k, r0 + 4j).
  const RenderedTile reduced = create_bmp(raster, {0, 0, 5, 4}, 0.25, 0.25, 4);
  // Columns 0 and 4 and rows 0 and 4 lie in the raster, giving 0, 4, 40 and 44; the next step, to
  // 8, is outside both ways.
  EXPECT_EQ(reduced.pixels, GreyTile({0, 4, kW, kW, 40, 44, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW}))
      << Describe(reduced.pixels, 4);
}

TEST_F(TileRenderTest, ColourRasterAtEveryKindOfZoom) {
  // Red 10, green 20, blue 30 is stored blue first: 30, 20, 10.
  constexpr Bgr a{30, 20, 10};
  constexpr Bgr b{60, 50, 40};
  constexpr Bgr c{90, 80, 70};
  constexpr Bgr d{120, 110, 100};
  constexpr Bgr k{0, 0, 0};
  constexpr Bgr w{255, 255, 255};
  struct Case {
    const char* name;
    double zoom;
    TilePixels expected;
  };
  // At 1:2 and 1:3 the second step already leaves the 2 x 2 raster, so only its first pixel
  // survives. At 3:1 the tile's edge of 4 holds one whole block of 3 and one pixel of the next.
  const Case cases[] = {
      {"1:1", 1.0, ColourTile({a, b, k, k, c, d, k, k, k, k, k, k, k, k, k, k})},
      {"1:2", 0.5, ColourTile({a, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w})},
      {"1:3", 1.0 / 3.0, ColourTile({a, w, w, w, w, w, w, w, w, w, w, w, w, w, w, w})},
      {"2:1", 2.0, ColourTile({a, a, b, b, a, a, b, b, c, c, d, d, c, c, d, d})},
      {"3:1", 3.0, ColourTile({a, a, a, b, a, a, a, b, a, a, a, b, c, c, c, d})},
  };
  RawRaster raster;
  ASSERT_TRUE(raster.Open(Colour(), {2, 2}, 3));
  // The table of kNone maps values to themselves, so the expected tiles are the raster's own bytes
  // in blue, green, red order.
  const GammaTable none = MakeGammaTable(GammaItem::kNone);
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    DirtyTheHeap();
    const RenderedTile tile = CreateRgbBmp(raster, {0, 0, 1, 1}, t.zoom, t.zoom, 4, none);
    EXPECT_TRUE(tile.renderable);
    EXPECT_EQ(tile.pixels, t.expected) << Describe(tile.pixels, 4);
    EXPECT_FALSE(tile.message.has_value());  // the colour renderer reports no outside pixels
    EXPECT_FALSE(tile.status.has_value());
  }
}

TEST_F(TileRenderTest, GammaCorrectsColourTilesOnly) {
  // One colour pixel red 64, green 128, blue 200; gamma 2.0: 16, 64, 157.
  const auto colour = root_.Write("one.raw", std::string("\x40\x80\xc8", 3));
  // This item squares the value as a fraction of 255: 64 * 64 / 255 = 16.06 gives 16, 128 gives
  // 64.25 and so 64, and 200 gives 156.9 and so 157.
  const GammaTable gamma = MakeGammaTable(GammaItem::kGamma5);
  // The window {0, 0, 0, 0} is one pixel, not none, since its last column and row are included.
  // The 1 after the path is the colour flag.
  const RenderedTile tile = RenderTile(colour, 1, 1, 1, {0, 0, 0, 0}, 1.0, 1.0, 4, gamma);
  ASSERT_EQ(tile.pixels.size(), 48U);
  EXPECT_EQ(tile.pixels[0], 157);
  EXPECT_EQ(tile.pixels[1], 64);
  EXPECT_EQ(tile.pixels[2], 16);
  // The same table leaves a grey raster alone.
  const RenderedTile grey = RenderTile(Grey(), 0, 3, 2, {0, 0, 2, 1}, 1.0, 1.0, 4, gamma);
  // Were the table applied to grey as well, 40 would come out as 6 and 60 as 14.
  EXPECT_EQ(grey.pixels, GreyTile({10, 20, 30, kK, 40, 50, 60, kK, kK, kK, kK, kK, kK, kK, kK, kK}));
}

TEST_F(TileRenderTest, ShortRasterShowsItsRowsAndSaysSo) {
  // At a width of 3 the fourth byte begins a second row that is not complete.
  const auto file = root_.Write("short.raw", std::string("\x0a\x14\x1e\x28", 4));  // 1 whole row
  const GammaTable none = MakeGammaTable(GammaItem::kNone);
  DirtyTheHeap();
  const RenderedTile one = RenderTile(file, 0, 3, 2, {0, 0, 2, 1}, 1.0, 1.0, 4, none);
  EXPECT_TRUE(one.renderable);
  // The stray byte 40 is not drawn: a row counts only when it is whole, so all of the second row
  // is black.
  EXPECT_EQ(one.pixels, GreyTile({10, 20, 30, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK, kK}));
  ASSERT_TRUE(one.status.has_value());
  EXPECT_NE(one.status->find("holds only 1 of its 2 rows"), std::string::npos) << *one.status;
  EXPECT_NE(one.status->find(file.string()), std::string::npos) << *one.status;

  // Reduced: missing rows inside the raster are black, outside pixels still white.
  DirtyTheHeap();
  // 0.99 is a reduced view of step 1, which puts both fill colours into one tile.
  const RenderedTile reduced = RenderTile(file, 0, 3, 2, {0, 0, 2, 1}, 0.99, 0.99, 4, none);
  // In the second row columns 0 to 2 belong to the raster but have no data, hence black; column 3
  // is outside the raster, hence white.
  EXPECT_EQ(reduced.pixels, GreyTile({10, 20, 30, kW, kK, kK, kK, kW, kW, kW, kW, kW, kW, kW, kW, kW}));
  // Message and status are independent: the first comes from the outside pixels, the second from
  // the missing row.
  EXPECT_TRUE(reduced.message.has_value());
  EXPECT_TRUE(reduced.status.has_value());
}

TEST_F(TileRenderTest, MissingRasterGivesABlackTileAndAStatus) {
  const auto missing = root_.Path() / "gone.raw";
  const GammaTable none = MakeGammaTable(GammaItem::kNone);
  DirtyTheHeap();
  const RenderedTile tile = RenderTile(missing, 1, 2, 2, {0, 0, 1, 1}, 2.0, 2.0, 4, none);
  // A file that cannot be opened still counts as renderable, unlike a bad size or zoom, which
  // ImagesThatCannotBeRenderedGiveABlankTile covers; the status is what tells this tile from a
  // truly black image.
  EXPECT_TRUE(tile.renderable);
  EXPECT_EQ(tile.pixels, TilePixels(48, 0));
  ASSERT_TRUE(tile.status.has_value());
  EXPECT_NE(tile.status->find("cannot be opened"), std::string::npos) << *tile.status;
  EXPECT_NE(tile.status->find(missing.string()), std::string::npos) << *tile.status;
}

TEST_F(TileRenderTest, RowsCutFromTheFileAfterOpeningShowBlack) {
  // 4 x 4 grey raster, value 10 (c + 1) + r; cut to `rows` rows once opened for reading.
  std::string bytes;
  for (int r = 0; r < 4; ++r) {
    // Column 2 of row 1 holds 10 * 3 + 1 = 31: the tens give the column, the units the row.
    for (int c = 0; c < 4; ++c) bytes += static_cast<char>(10 * (c + 1) + r);
  }
  struct Case {
    const char* name;
    int rows;
    double zoom;
    PanWindow window;
    TilePixels expected;
  };
  // The cut leaves rows out, never columns. For 1:2 with one row left, the second tile row reads
  // raster row 2: black under columns 0 and 2, which the raster has, and white beyond them.
  const Case cases[] = {
      {"1:1",
       2,
       1.0,
       {0, 0, 3, 3},
       GreyTile({10, 20, 30, 40, 11, 21, 31, 41, kK, kK, kK, kK, kK, kK, kK, kK})},
      {"2:1",
       1,
       2.0,
       {0, 0, 1, 1},
       GreyTile({10, 10, 20, 20, 10, 10, 20, 20, kK, kK, kK, kK, kK, kK, kK, kK})},
      {"1:2",
       1,
       0.5,
       {0, 0, 3, 3},
       GreyTile({10, 30, kW, kW, kK, kK, kW, kW, kW, kW, kW, kW, kW, kW, kW, kW})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for each case because the previous one cut it. The raster is declared inside
    // the loop, so the earlier one is destroyed before this write.
    const auto file = root_.Write("cut.raw", bytes);
    RawRaster raster;
    // Rows are read on demand here instead of mapped: shrinking a file under a mapping can fault
    // on access or be refused by the system.
    ASSERT_TRUE(raster.Open(file, {4, 4}, 1, RasterAccess::kRead));
    // A row is 4 bytes, so 2 rows leave 8 bytes. Open has already seen the full 16, and the
    // shortfall only shows when the rows are read.
    std::filesystem::resize_file(file, static_cast<std::uintmax_t>(4 * c.rows));
    DirtyTheHeap();
    const RenderedTile tile = create_bmp(raster, c.window, c.zoom, c.zoom, 4);
    EXPECT_EQ(tile.pixels, c.expected) << Describe(tile.pixels, 4);
  }
}

TEST_F(TileRenderTest, ALargeRasterShowsRightFromTheRowsReadForItsWindow) {
  // 24 MB of grey rows, (c + 7 r) mod 251, of which a view reads only the segments it shows.
  constexpr int kWidth = 8000;
  constexpr int kHeight = 3000;
  // The values run from 0 to 250 and so never equal the white 255 of outside pixels. A
  // neighbouring column differs by 1 and a neighbouring row by 7, so a tile read from the wrong
  // place does not match.
  const auto value = [](std::int64_t c, std::int64_t r) { return static_cast<int>((c + 7 * r) % 251); };
  std::string bytes(static_cast<std::size_t>(kWidth) * kHeight, '\0');
  for (int r = 0; r < kHeight; ++r) {
    for (int c = 0; c < kWidth; ++c)
      bytes[static_cast<std::size_t>(r) * kWidth + static_cast<std::size_t>(c)] =
          static_cast<char>(value(c, r));
  }
  const auto file = root_.Write("large.raw", bytes);
  struct Case {
    const char* name;
    double zoom;
    PanWindow window;
    std::int64_t step;  // raster pixels per tile pixel
  };
  constexpr std::int16_t kEdge = 1200;
  // The 1:1 window is 1200 x 1200, exactly the tile. At 1:10 the raster fills only 800 x 300 tile
  // pixels and the rest must be white.
  const Case cases[] = {
      {"1:1", 1.0, {3000, 1700, 4199, 2899}, 1},
      {"1:10, the whole raster", 0.1, {0, 0, kWidth - 1, kHeight - 1}, 10},
  };
  const GammaTable none = MakeGammaTable(GammaItem::kNone);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RenderedTile tile = RenderTile(file, 0, kWidth, kHeight, c.window, c.zoom, c.zoom, kEdge, none);
    ASSERT_EQ(tile.pixels.size(), static_cast<std::size_t>(3 * kEdge * kEdge));
    EXPECT_FALSE(tile.status.has_value());
    // Mismatches are counted and checked once, since an expectation for each of the 1,440,000
    // pixels would be slow and could flood the output.
    std::int64_t wrong = 0;
    for (std::int64_t j = 0; j < kEdge; ++j) {
      for (std::int64_t k = 0; k < kEdge; ++k) {
        const std::int64_t col = c.window.first_column + k * c.step;
        const std::int64_t row = c.window.first_row + j * c.step;
        // At 1:10, tile column 799 reads raster column 7990, while 800 reads 8000, the first one
        // outside.
        const int expected = col < kWidth && row < kHeight ? value(col, row) : kW;
        wrong += tile.pixels[static_cast<std::size_t>(3 * (j * kEdge + k))] == expected ? 0 : 1;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(TileRenderTest, ImagesThatCannotBeRenderedGiveABlankTile) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::uint8_t flag;
    // Width and height are doubles, as RenderTile accepts them, so that a fractional size such as
    // 2.5 can reach its check.
    double width;
    double height;
    double zoom;
    const char* status;
  };
  // Each case has one bad argument. The status must quote the offending value, except for the last
  // two, where only the word is checked; the inverse of 1e-300 is far beyond what an integer step
  // can hold.
  const Case cases[] = {
      {"colour flag 2", 2, 3, 2, 1.0, "colour flag 2"},
      {"width 2.5", 0, 2.5, 2, 1.0, "2.5 x 2"},
      {"height 0", 0, 3, 0, 1.0, "3 x 0"},
      {"negative width", 1, -2, 2, 1.0, "-2 x 2"},
      {"zoom 0", 0, 3, 2, 0.0, "Zoom 0"},
      {"negative zoom", 1, 2, 2, -1.0, "Zoom -1"},
      {"zoom NaN", 0, 3, 2, nan, "Zoom"},
      {"zoom too small for a step", 0, 3, 2, 1e-300, "Zoom"},
  };
  const auto grey = Grey();
  const GammaTable none = MakeGammaTable(GammaItem::kNone);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RenderedTile tile =
        RenderTile(grey, c.flag, c.width, c.height, {0, 0, 1, 1}, c.zoom, c.zoom, 4, none);
    EXPECT_FALSE(tile.renderable);
    // The tile keeps its full size and is all zero, so its pixels alone look like those of a
    // missing raster; renderable tells the two apart.
    EXPECT_EQ(tile.pixels, TilePixels(48, 0));
    ASSERT_TRUE(tile.status.has_value());
    EXPECT_NE(tile.status->find(c.status), std::string::npos) << *tile.status;
  }
  // An edge of 0 leaves nothing to fill, so there is no blank tile either.
  const RenderedTile no_tile = RenderTile(grey, 0, 3, 2, {0, 0, 1, 1}, 1.0, 1.0, 0, none);
  EXPECT_FALSE(no_tile.renderable);
  EXPECT_TRUE(no_tile.pixels.empty());
}

// The bytes per pixel given to Open decide which renderer fits: create_bmp takes 1 and
// CreateRgbBmp takes 3.
TEST_F(TileRenderTest, RendererRefusesARasterOfTheOtherKind) {
  RawRaster colour;
  ASSERT_TRUE(colour.Open(Colour(), {2, 2}, 3));
  EXPECT_FALSE(create_bmp(colour, {0, 0, 1, 1}, 1.0, 1.0, 4).renderable);
  RawRaster grey;
  ASSERT_TRUE(grey.Open(Grey(), {3, 2}, 1));
  EXPECT_FALSE(CreateRgbBmp(grey, {0, 0, 1, 1}, 1.0, 1.0, 4, MakeGammaTable(GammaItem::kNone)).renderable);
}

// Larger tiles take the vector paths of the renderer; their pixels are checked one by one
// against the mapping rules: 1:1 and enlarged views show window pixel (c0 + x / m,
// r0 + y / m), black outside the window and the raster; reduced views show raster pixel
// (c0 + x * s, r0 + y * s), white where its column is outside the raster or past c1 or its
// row is outside the raster. The rasters fill whole memory pages, so a read past the end
// of the mapping would fault; each is rendered from its mapping and from rows read.
class TileRulesTest : public testing::Test {
 protected:
  // One image in three forms: the bytes in memory, from which Expected works, and the same file
  // opened as a mapping and for reading. The caller sets the size and bytes per pixel before Make
  // fills in the rest.
  struct Raster {
    std::int64_t width;
    std::int64_t height;
    int bpp;
    std::vector<std::uint8_t> bytes;
    RawRaster mapped;
    RawRaster read;
  };

  // Returns void because ASSERT_TRUE leaves the function with a plain return.
  void Make(Raster& raster, const char* name) {
    raster.bytes.resize(static_cast<std::size_t>(raster.width * raster.height * raster.bpp));
    std::uint32_t state = 12345;
    for (auto& byte : raster.bytes) {
      // A linear congruential step with a fixed seed: unsigned arithmetic wraps at 32 bits by
      // definition, so the same raster appears on every run.
      state = state * 1103515245U + 12345U;
      // Takes the upper bits, as the low ones of such a generator repeat after short periods. The
      // result lies in 1 to 253, so no raster byte can pass for a black or white fill.
      byte = static_cast<std::uint8_t>(1 + (state >> 16) % 253);  // never 0 or 255
    }
    const auto path = root_.Write(name, std::string(raster.bytes.begin(), raster.bytes.end()));
    ASSERT_TRUE(raster.mapped.Open(path, {raster.width, raster.height}, raster.bpp));
    ASSERT_TRUE(raster.read.Open(path, {raster.width, raster.height}, raster.bpp, RasterAccess::kRead));
  }

  // Expected tile pixel (x, y) as blue, green, red.
  static Bgr Expected(const Raster& raster, const PanWindow& w, bool reduced, std::int64_t factor,
                      std::int64_t x, std::int64_t y, const GammaTable& gamma) {
    std::int64_t c = 0;
    std::int64_t r = 0;
    if (reduced) {
      c = w.first_column + x * factor;
      r = w.first_row + y * factor;
      // The window's last row is deliberately not tested here, unlike its last column: a reduced
      // view reads on below the window. The range tests must come before the pixel is indexed.
      if (c < 0 || c >= raster.width || c > w.last_column || r < 0 || r >= raster.height) {
        return {255, 255, 255};
      }
    } else {
      // Whole division repeats a source pixel: with a factor of 3, tile columns 3, 4 and 5 all
      // give the window's column 1.
      c = w.first_column + x / factor;
      r = w.first_row + y / factor;
      if (c > w.last_column || r > w.last_row || c < 0 || r < 0 || c >= raster.width || r >= raster.height) {
        return {0, 0, 0};
      }
    }
    const std::uint8_t* p = &raster.bytes[static_cast<std::size_t>((r * raster.width + c) * raster.bpp)];
    // Grey pixels ignore the gamma table, as the grey renderer does not take one.
    if (raster.bpp == 1) return {p[0], p[0], p[0]};
    // The raster holds red, green, blue, so the indices run backwards to return blue first.
    return {gamma[p[2]], gamma[p[1]], gamma[p[0]]};
  }

  // Renders 11 zooms over 5 windows from both sources, 110 tiles, and compares every pixel with
  // Expected.
  void Check(const Raster& raster, const GammaTable& gamma) {
    struct Case {
      double zoom;
      bool reduced;
      std::int64_t factor;  // block edge when enlarged, step when reduced
    };
    const Case zooms[] = {{1.0, false, 1}, {1.2, false, 1}, {2.0, false, 2}, {3.0, false, 3},
                          {4.0, false, 4}, {7.0, false, 7}, {0.5, true, 2},  {1.0 / 3.0, true, 3},
                          {0.25, true, 4}, {0.1, true, 10}, {0.99, true, 1}};
    // An edge of 40 is no multiple of 3 or 7, so enlarged views end in a clipped block: 40 = 5 * 7
    // + 5.
    constexpr std::int16_t kEdge = 40;
    const auto w = static_cast<std::int16_t>(raster.width);
    const auto h = static_cast<std::int16_t>(raster.height);
    // Each window strains another edge. The corner window has 40 columns but only 20 rows, so half
    // of an unreduced tile stays black; the next has 7 columns inside the raster, and the last
    // begins 9 columns and 3 rows before it. With 32 rows, the second window also runs past the
    // bottom.
    const PanWindow windows[] = {
        {0, 0, static_cast<std::int16_t>(w - 1), static_cast<std::int16_t>(h - 1)},  // whole raster
        {3, 2, 42, 41},                                                              // inside
        {static_cast<std::int16_t>(w - 40), static_cast<std::int16_t>(h - 20),
         static_cast<std::int16_t>(w - 1), static_cast<std::int16_t>(h - 1)},          // bottom right corner
        {static_cast<std::int16_t>(w - 7), 5, static_cast<std::int16_t>(w + 30), 44},  // past the right edge
        {-9, -3, 30, 36},                                                              // above and left
    };
    for (const Case& zoom : zooms) {
      for (const PanWindow& window : windows) {
        // The expected pixels do not depend on how the raster was opened, so the mapping and the
        // rows read must give the same tile.
        for (const RawRaster* source : {&raster.mapped, &raster.read}) {
          SCOPED_TRACE(testing::Message()
                       << "zoom " << zoom.zoom << " window " << window.first_column << "," << window.first_row
                       << " .. " << window.last_column << "," << window.last_row
                       << (source == &raster.read ? " read" : " mapped"));
          DirtyTheHeap();
          const RenderedTile tile = raster.bpp == 1
                                        ? create_bmp(*source, window, zoom.zoom, zoom.zoom, kEdge)
                                        : CreateRgbBmp(*source, window, zoom.zoom, zoom.zoom, kEdge, gamma);
          ASSERT_EQ(tile.pixels.size(), static_cast<std::size_t>(3 * kEdge * kEdge));
          int wrong = 0;
          for (std::int64_t y = 0; y < kEdge; ++y) {
            for (std::int64_t x = 0; x < kEdge; ++x) {
              const Bgr e = Expected(raster, window, zoom.reduced, zoom.factor, x, y, gamma);
              const std::uint8_t* got = &tile.pixels[static_cast<std::size_t>(3 * (y * kEdge + x))];
              // The count rises only when a byte differs, because the comparison comes first; the
              // first three wrong pixels are printed and the total is checked after the loops.
              if ((got[0] != e.b || got[1] != e.g || got[2] != e.r) && ++wrong <= 3) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << int{got[0]} << "," << int{got[1]}
                              << "," << int{got[2]} << " expected " << int{e.b} << "," << int{e.g} << ","
                              << int{e.r};
              }
            }
          }
          EXPECT_EQ(wrong, 0);
        }
      }
    }
  }

  test::TempRoot root_;
};

TEST_F(TileRulesTest, GreyTilesFollowTheRules) {
  // 128 * 32 = 4096 bytes, so the last pixel is the last byte of a page of that size.
  Raster raster{128, 32, 1, {}, {}, {}};  // one page
  Make(raster, "grey.raw");
  Check(raster, MakeGammaTable(GammaItem::kNone));
}

TEST_F(TileRulesTest, ColourTilesFollowTheRules) {
  Raster raster{64, 64, 3, {}, {}, {}};  // three pages
  Make(raster, "colour.raw");
  Check(raster, MakeGammaTable(GammaItem::kNone));
  // A second pass with a table that changes values shows that gamma reaches raster pixels and
  // leaves the fill colours alone.
  Check(raster, MakeGammaTable(GammaItem::kGamma1));
}

TEST(GammaTest, TablesOfTheSixItems) {
  struct Case {
    GammaItem item;
    int v;
    int corrected;
  };
  // The items raise the value, as a fraction of 255, to a power: below 1 for the first three,
  // which lighten, and above 1 for the last three, which darken. kGamma6 cubes it: 128 * 128 * 128
  // / (255 * 255) = 32.25 gives 32.
  const Case cases[] = {
      {GammaItem::kGamma1, 128, 194}, {GammaItem::kGamma1, 1, 28},    {GammaItem::kGamma2, 64, 128},
      {GammaItem::kGamma2, 128, 181}, {GammaItem::kGamma2, 254, 254}, {GammaItem::kGamma3, 128, 169},
      {GammaItem::kGamma4, 128, 97},  {GammaItem::kGamma4, 1, 0},     {GammaItem::kGamma5, 128, 64},
      {GammaItem::kGamma5, 200, 157}, {GammaItem::kGamma5, 254, 253}, {GammaItem::kGamma6, 128, 32},
      {GammaItem::kGamma6, 200, 123}, {GammaItem::kNone, 128, 128},   {GammaItem::kNone, 7, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "item " << static_cast<int>(c.item) << " value " << c.v);
    EXPECT_EQ(MakeGammaTable(c.item)[static_cast<std::size_t>(c.v)], c.corrected);
  }
  // 0 and 255 stay fixed under any such power, so black and white survive every correction.
  for (GammaItem item : {GammaItem::kNone, GammaItem::kGamma1, GammaItem::kGamma2, GammaItem::kGamma3,
                         GammaItem::kGamma4, GammaItem::kGamma5, GammaItem::kGamma6}) {
    SCOPED_TRACE(static_cast<int>(item));
    const GammaTable table = MakeGammaTable(item);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[255], 255);
  }
}

TEST(GammaTest, MenuItemsAndToggling) {
  // The array counts from 0 and the captions from 1, so index 1 carries the number 2.
  EXPECT_EQ(kGammaItems[1].caption, "Gamma correct too dark (2) (Medium)");
  EXPECT_EQ(kGammaItems[5].caption, "Gamma correct too light (6) (Extreme)");
  // At most one item is active: choosing another replaces it, and choosing the active one again
  // turns correction off.
  EXPECT_EQ(ToggleGamma(GammaItem::kNone, GammaItem::kGamma2), GammaItem::kGamma2);
  EXPECT_EQ(ToggleGamma(GammaItem::kGamma5, GammaItem::kGamma2), GammaItem::kGamma2);
  EXPECT_EQ(ToggleGamma(GammaItem::kGamma2, GammaItem::kGamma2), GammaItem::kNone);
}

TEST(BmpHeaderTest, ExactBytesOfASmallBitmap) {
  // Numbers are stored low byte first. A file header of 14 bytes and an information block of 40
  // make up the 54.
  const std::array<std::uint8_t, 54> expected = {'B',  'M',  24,   0,    0, 0,  // 3 * 2 * 4 bytes of pixels
                                                 0,    0,    0,    0,           // reserved
                                                 54,   0,    0,    0,           // pixel data offset
                                                 40,   0,    0,    0,           // information block
                                                 4,    0,    0,    0,           // width
                                                 0xFE, 0xFF, 0xFF, 0xFF,        // -2: top row first
                                                 1,    0,    24,   0,           // planes, bits per pixel
                                                 0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0,
                                                 0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(BmpHeader(4, 2), expected);
}

TEST(BmpHeaderTest, SizeWidthAndHeightFields) {
  struct Case {
    std::int16_t width;
    std::int16_t height;
    std::uint32_t size_field;
  };
  // In these cases the width grows by its remainder by 4 before the product: 5 counts as 6 and 2
  // as 4, while 540 and 8 stay as they are.
  const Case cases[] = {
      {540, 540, 874800},  // a tile: the pixel bytes, not the file size
      {5, 3, 54},          // 3 * 3 * (5 + 1)
      {2, 1, 12},          // 3 * 1 * (2 + 2)
      {1, 1, 6},           // 3 * 1 * (1 + 1)
      {8, 1, 24},
  };
  const auto field = [](const std::array<std::uint8_t, 54>& h, std::size_t at) {
    // Widened to 32 unsigned bits before shifting; a byte left as int could overflow when shifted
    // by 24.
    const auto byte = [&h, at](std::size_t k) { return static_cast<std::uint32_t>(h[at + k]); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const std::array<std::uint8_t, 54> h = BmpHeader(c.width, c.height);
    EXPECT_EQ(field(h, 2), c.size_field);
    EXPECT_EQ(static_cast<std::int32_t>(field(h, 18)), c.width);
    // The height is stored negated, which in a bitmap means that the top row comes first; the cast
    // turns the raw bits back into a signed number.
    EXPECT_EQ(static_cast<std::int32_t>(field(h, 22)), -c.height);
  }
}

class BitmapFileTest : public testing::Test {
 protected:
  test::TempRoot root_;
};

TEST_F(BitmapFileTest, TileOf540) {
  RenderedTile tile;
  tile.size = 540;
  tile.pixels.assign(3 * 540 * 540, 0);
  // Marks the first and last pixel byte, to show that the pixels follow the header directly and
  // that nothing comes after them.
  tile.pixels[0] = 1;
  tile.pixels[tile.pixels.size() - 1] = 2;
  const auto path = root_.Path() / "pic0.bmp";
  const std::optional<common::Refusal> refusal = WriteTileBitmap(path, tile);
  ASSERT_FALSE(refusal) << refusal->reason;
  const std::string bytes = test::TempRoot::Read(path);
  // 54 bytes of header and 3 * 540 * 540 = 874800 of pixels.
  ASSERT_EQ(bytes.size(), 874854U);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  // The lengths are given because these strings contain zero bytes, at which a plain literal would
  // end.
  EXPECT_EQ(bytes.substr(2, 4), std::string("\x30\x59\x0d\x00", 4));   // 874800
  EXPECT_EQ(bytes.substr(18, 4), std::string("\x1c\x02\x00\x00", 4));  // 540
  EXPECT_EQ(bytes.substr(22, 4), std::string("\xe4\xfd\xff\xff", 4));  // -540
  EXPECT_EQ(bytes[54], 1);
  EXPECT_EQ(bytes.back(), 2);
}

TEST_F(BitmapFileTest, SmallerTileOverwritesTheStartAndKeepsTheTail) {
  // The old file is that of an 8 x 8 tile, 246 bytes. The new tile writes 54 + 48 = 102, and the
  // 144 after them must keep their old value.
  const auto path = root_.Write("pic3.bmp", std::string(54 + 3 * 8 * 8, '\x77'));
  RenderedTile tile;
  tile.size = 4;
  tile.pixels.assign(48, 9);
  const std::optional<common::Refusal> refusal = WriteTileBitmap(path, tile);
  ASSERT_FALSE(refusal) << refusal->reason;
  const std::string bytes = test::TempRoot::Read(path);
  ASSERT_EQ(bytes.size(), 54U + 192U);
  EXPECT_EQ(bytes.substr(0, 54), std::string(reinterpret_cast<const char*>(BmpHeader(4, 4).data()), 54));
  EXPECT_EQ(bytes.substr(54, 48), std::string(48, '\x09'));
  EXPECT_EQ(bytes.substr(102), std::string(144, '\x77'));
}

TEST_F(BitmapFileTest, HeaderAloneChangesOnlyTheFirst54Bytes) {
  // The filler differs from the header's bytes, so any write past byte 54 would show.
  const auto path = root_.Write("pic1.bmp", std::string(100, '\xaa'));
  std::optional<common::Refusal> refusal = WriteBmpHeader(path, 4, 2);
  ASSERT_FALSE(refusal) << refusal->reason;
  const std::string bytes = test::TempRoot::Read(path);
  ASSERT_EQ(bytes.size(), 100U);
  EXPECT_EQ(bytes.substr(0, 54), std::string(reinterpret_cast<const char*>(BmpHeader(4, 2).data()), 54));
  EXPECT_EQ(bytes.substr(54), std::string(46, '\xaa'));

  // A file that does not exist yet is created, holding the header and nothing else.
  const auto fresh = root_.Path() / "fresh.bmp";
  refusal = WriteBmpHeader(fresh, 540, 540);
  ASSERT_FALSE(refusal) << refusal->reason;
  EXPECT_EQ(test::TempRoot::Read(fresh).size(), 54U);
}

TEST_F(BitmapFileTest, FailuresAreReported) {
  const auto path = root_.Write("pic2.bmp", std::string(10, '\x01'));
  // 32768 is one more than a 16-bit signed number holds. The refusal must name it and come before
  // the file is touched, hence the check of the ten old bytes.
  std::optional<common::Refusal> refusal = WriteBmpHeader(path, 32768, 4);
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->reason.find("32768"), std::string::npos) << refusal->reason;
  EXPECT_EQ(test::TempRoot::Read(path), std::string(10, '\x01'));

  refusal = WriteBmpHeader(root_.Path() / "no_folder" / "x.bmp", 4, 4);
  ASSERT_TRUE(refusal);
  // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
  EXPECT_EQ(refusal->reason.rfind("Cannot write ", 0), 0u) << refusal->reason;

  RenderedTile odd;
  // The pixel bytes are complete, but rows of 18 bytes are not a multiple of the 4 that bitmap
  // rows are aligned to, and the tile is refused.
  odd.size = 6;
  odd.pixels.assign(3 * 6 * 6, 0);
  EXPECT_TRUE(WriteTileBitmap(root_.Path() / "odd.bmp", odd));
  RenderedTile empty;
  // An edge of 4 calls for 48 bytes and there are none; the refusal must come before the file is
  // created.
  empty.size = 4;
  EXPECT_TRUE(WriteTileBitmap(root_.Path() / "empty.bmp", empty));
  EXPECT_FALSE(std::filesystem::exists(root_.Path() / "empty.bmp"));
}

TEST(TileBitmapFileTest, NamesOfTheTiles) {
  // 0 and 8 are the first and last tiles of the grid of nine.
  EXPECT_EQ(TileBitmapFile(0), "c:\\data\\pic0.bmp");
  EXPECT_EQ(TileBitmapFile(8), "c:\\data\\pic8.bmp");
}

}  // namespace
}  // namespace quorv::viewer
