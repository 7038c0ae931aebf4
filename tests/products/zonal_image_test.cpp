#include "products/zonal_image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "photogrammetry/image_header.h"
#include "support/coded_raster.h"
#include "support/temp_root.h"

namespace quorv::products {
namespace {

// 0.1 m a pixel: ground (X, Y) at the plots' height 160 m lies at full column 150 + 10 (X - 1000)
// and upward row 125 + 10 (Y - 2000) of a 300 x 250 image, whose raw raster is the part from
// column 20 and row 10 (from the top), 260 x 220 pixels: full pixel (c, r) is raw pixel
// (c - 20, 239 - r).
test::PlaneCamera Camera() {
  test::PlaneCamera camera;
  camera.full_width = 300;
  camera.full_height = 250;
  camera.column_offset = 20;
  camera.row_offset = 10;
  camera.raw_width = 260;
  camera.raw_height = 220;
  camera.a0 = 150.0;
  camera.b0 = 125.0;
  camera.metres_per_pixel = 0.1;
  return camera;
}

class ZonalTest : public ::testing::Test {
 protected:
  common::OrRefusal<std::vector<std::uint8_t>> Make(const std::vector<ZonalPlot>& plots) {
    return MakeZonalRaster(0, record_, photogrammetry::ComputeRotationMatrix(record_), plots, progress_);
  }
  std::uint8_t Label(const std::vector<std::uint8_t>& raster, int column, int row_up) const {
    return raster[static_cast<std::size_t>((239 - row_up) * 260 + (column - 20))];
  }

  photogrammetry::ImageRecord record_ = Camera().Record();
  common::Progress progress_;
};

// A plot marks the pixels whose ground point lies strictly within its radius: with 10 pixels a
// metre and 0.52 m, those less than 5.2 pixels from the centre pixel (150, 125), d^2 <= 27. A
// later plot wins where circles overlap.
TEST_F(ZonalTest, MarksThePixelsInsideEachCircleTheLaterPlotWinning) {
  std::vector<std::string> statuses;
  progress_.status = [&statuses](const std::string& text) { statuses.push_back(text); };
  const common::OrRefusal<std::vector<std::uint8_t>> raster =
      Make({{1000.0, 2000.0, 160.0, 7, 0.52}, {1000.3, 2000.0, 160.0, 9, 0.52}});
  ASSERT_TRUE(raster) << raster.reason();
  ASSERT_EQ(raster->size(), 260u * 220u);
  int sevens = 0;
  for (int c = 20; c < 280; ++c) {
    for (int r = 20; r < 240; ++r) {
      const int d7 = (c - 150) * (c - 150) + (r - 125) * (r - 125);
      const int d9 = (c - 153) * (c - 153) + (r - 125) * (r - 125);
      const int expected = d9 <= 27 ? 9 : d7 <= 27 ? 7 : 0;
      sevens += expected == 7;
      ASSERT_EQ(Label(*raster, c, r), expected) << c << ", " << r;
    }
  }
  EXPECT_GT(sevens, 10);
  EXPECT_EQ(statuses, (std::vector<std::string>{"1", "2"}));
}

// The window follows the circle's projection, however wide; a centre 100 pixels or less from an
// edge of the raw raster marks nothing.
TEST_F(ZonalTest, WindowFromTheProjectedRadiusAndTheBorderRule) {
  const common::OrRefusal<std::vector<std::uint8_t>> wide = Make({{1000.0, 2000.0, 160.0, 3, 3.95}});
  ASSERT_TRUE(wide);
  EXPECT_EQ(Label(*wide, 150 + 39, 125), 3);
  EXPECT_EQ(Label(*wide, 150, 125 - 39), 3);
  EXPECT_EQ(Label(*wide, 150 + 40, 125), 0);
  // Raw column 100 (full 120) is on the border; 100.5 is inside it.
  const common::OrRefusal<std::vector<std::uint8_t>> near = Make({{997.0, 2000.0, 160.0, 4, 0.2}});
  ASSERT_TRUE(near);
  EXPECT_EQ(Label(*near, 120, 125), 0);
  const common::OrRefusal<std::vector<std::uint8_t>> inside = Make({{997.05, 2000.0, 160.0, 4, 0.2}});
  ASSERT_TRUE(inside);
  EXPECT_EQ(Label(*inside, 121, 125), 4);
}

TEST_F(ZonalTest, RefusesARasterItCannotMake) {
  record_.RawWidth = 40000.0;
  EXPECT_EQ(Make({}).reason(), "Image 0 (id 1): no label raster of 40000 x 220 pixels can be made");
  record_ = Camera().Record();
  record_.A1 = 0.0;
  EXPECT_FALSE(Make({}));
}

// Every image of the set gets its file, named by its id; the first image refused ends the run,
// the files before it written, none after it.
TEST_F(ZonalTest, WritesTheFileOfEachImageUntilOneIsRefused) {
  const test::TempRoot root;
  photogrammetry::ImageSet set;
  for (const std::int32_t id : {11, 12, 13}) {
    photogrammetry::ImageRecord record = Camera().Record();
    record.ImageId = id;
    const auto slot = static_cast<std::size_t>(set.ImageCount);
    set.ImageRecords[slot] = record;
    set.RotationMatrices[slot] = photogrammetry::ComputeRotationMatrix(record);
    ++set.ImageCount;
  }
  const std::vector<ZonalPlot> plots = {{1000.0, 2000.0, 160.0, 7, 0.52}};
  ASSERT_EQ(WriteZonalImages(set, plots, progress_), std::nullopt);
  for (const char* name : {"d/11_Zonal.raw", "d/12_Zonal.raw", "d/13_Zonal.raw"}) {
    SCOPED_TRACE(name);
    const std::string bytes = test::TempRoot::Read(root.Path() / name);
    ASSERT_EQ(bytes.size(), 260u * 220u);
    EXPECT_EQ(bytes[(239 - 125) * 260 + (150 - 20)], 7);
  }

  std::filesystem::remove_all(root.Path() / "d");
  set.ImageRecords[1].RawWidth = 40000.0;
  const std::optional<common::Refusal> refused = WriteZonalImages(set, plots, progress_);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->reason, "Image 1 (id 12): no label raster of 40000 x 220 pixels can be made");
  EXPECT_TRUE(std::filesystem::exists(root.Path() / "d/11_Zonal.raw"));
  EXPECT_FALSE(std::filesystem::exists(root.Path() / "d/13_Zonal.raw"));
}

TEST(ZonalPlots, ReadsEveryPlotAndRefusesWhatALabelCannotHold) {
  test::TempRoot root;
  const std::vector<ZonalPlot> plots = ReadZonalPlots(
      root.Write("c/data/plots.txt", "1000,2000,160,7,0.5\r\n1000.3, 2000, 160, 255, 12\r\n\r\n"));
  ASSERT_EQ(plots.size(), 2u);
  EXPECT_EQ(plots[1].X, 1000.3);
  EXPECT_EQ(plots[1].id, 255);
  EXPECT_EQ(plots[1].radius, 12.0);
  EXPECT_EQ(ZonalReadMessage(plots.size()), "Luin 2 koealan tiedot!");
  EXPECT_EQ(ZonalFileName(-3), "d:\\-3_Zonal.raw");
  std::string thousand_and_one;
  for (int k = 0; k < 1001; ++k) thousand_and_one += "1,2,3,4,5\n";
  EXPECT_EQ(ReadZonalPlots(root.Write("c/data/many.txt", thousand_and_one.substr(0, 1000 * 10))).size(),
            1000u);
  for (const std::string& bad :
       {std::string("1,2,3,0,5\n"), std::string("1,2,3,256,5\n"), std::string("1,2,3,4,-5\n"),
        std::string("1,2,3,4\n"), std::string("1,2,x,4,5\n"), thousand_and_one}) {
    SCOPED_TRACE(bad.substr(0, 20));
    EXPECT_THROW(ReadZonalPlots(root.Write("c/data/bad.txt", bad)), common::InputError);
  }
}

}  // namespace
}  // namespace quorv::products
