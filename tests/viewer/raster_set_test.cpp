#include "viewer/raster_set.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_root.h"
#include "viewer/tile_render.h"

namespace quorv::viewer {
namespace {

std::vector<std::uint8_t> Bytes(std::span<const std::uint8_t> span) { return {span.begin(), span.end()}; }

class RasterSetTest : public testing::Test {
 protected:
  test::TempRoot root_;
  RasterSet set_;
};

TEST_F(RasterSetTest, AViewKeepsItsMappingUntilItsFileOrImageChanges) {
  // A 3 x 2 grey raster.
  const auto file = root_.Write("a.raw", std::string("\x01\x02\x03\x04\x05\x06", 6));
  const RawRaster& first = set_.Raster(0, file, {3, 2}, 1);
  const std::uint8_t* const mapped = first.Row(1).data();
  EXPECT_EQ(Bytes(first.Row(1)), (std::vector<std::uint8_t>{4, 5, 6}));
  // Drawn again: the same mapping.
  EXPECT_EQ(set_.Raster(0, file, {3, 2}, 1).Row(1).data(), mapped);

  struct Case {
    const char* change;
    std::string content;  // written over the file first, when not empty
    RasterSize size;
    int bytes_per_pixel;
    std::vector<std::uint8_t> last_row;  // row size.height - 1 as read afterwards
    std::int64_t rows_present;
  };
  const Case cases[] = {
      {"another size", "", {2, 3}, 1, {5, 6}, 3},
      {"colour", "", {1, 2}, 3, {4, 5, 6}, 2},
      {"the file cut short", std::string("\x07\x08\x09", 3), {3, 2}, 1, {}, 1},
      {"the file replaced", std::string("\x0a\x0b\x0c\x0d\x0e\x0f", 6), {3, 2}, 1, {13, 14, 15}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    if (!c.content.empty()) {
      // Written to a new file renamed over the old one, as a program saving it would.
      root_.Write("next.raw", c.content);
      std::filesystem::rename(root_.Path() / "next.raw", file);
    }
    const RawRaster& raster = set_.Raster(0, file, c.size, c.bytes_per_pixel);
    EXPECT_TRUE(raster.Error().empty()) << raster.Error();
    EXPECT_EQ(raster.RowsPresent(), c.rows_present);
    EXPECT_EQ(Bytes(raster.Row(c.size.height - 1)), c.last_row);
  }
}

TEST_F(RasterSetTest, AFileCutShortInPlaceIsMappedAfreshBeforeTheNextDraw) {
  // 256 x 64 grey, then cut to 10 rows where it stands: the kept mapping would fault past them.
  const auto file = root_.Write("cut.raw", std::string(256 * 64, '\x2a'));
  const PanWindow window{0, 0, 63, 63};
  const GammaTable none = MakeGammaTable(GammaItem::kNone);
  RenderedTile tile = RenderTile(set_, 2, file, 0, 256, 64, window, 1.0, 1.0, 64, none);
  ASSERT_TRUE(tile.renderable);
  ASSERT_EQ(::truncate(file.c_str(), 256 * 10), 0);
  tile = RenderTile(set_, 2, file, 0, 256, 64, window, 1.0, 1.0, 64, none);
  // Rows 0..9 grey 42, the rest black (three bytes a pixel).
  EXPECT_EQ(tile.pixels[3 * (9 * 64 + 5)], 42);
  EXPECT_EQ(tile.pixels[3 * (10 * 64 + 5)], 0);
  EXPECT_TRUE(tile.status.has_value());
}

TEST_F(RasterSetTest, AMissingFileIsLookedForAgainAndAReleasedViewHoldsNothing) {
  const auto file = root_.Path() / "late.raw";
  EXPECT_FALSE(set_.Raster(4, file, {2, 1}, 1).Error().empty());
  root_.Write("late.raw", std::string("\x03\x04", 2));
  EXPECT_EQ(Bytes(set_.Raster(4, file, {2, 1}, 1).Row(0)), (std::vector<std::uint8_t>{3, 4}));
  EXPECT_TRUE(set_.Holds(4));
  set_.Release(4);
  EXPECT_FALSE(set_.Holds(4));
}

}  // namespace
}  // namespace quorv::viewer
