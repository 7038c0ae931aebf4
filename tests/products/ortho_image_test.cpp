#include "products/ortho_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "photogrammetry/image_header.h"
#include "support/coded_raster.h"
#include "support/raster_files.h"
#include "support/temp_root.h"

namespace quorv::products {
namespace {

using test::Decode;
using test::PlaneCamera;
using test::SourcePixel;

// The output area of every case: 21 x 21 pixels of 1 m from (990.2, 1990.2), so pixel (i, j) has
// its centre at (990.7 + i, 1990.7 + j). At 160 m the camera (1 m a pixel, principal point at
// full column 20 and upward row 15 under (1000, 2000)) sees it at full column 10.7 + i and upward
// row 5.7 + j, that is at the pixel (11 + i, 6 + j); at 660 m, twice as near, at
// (1.4 + 2i, -3.6 + 2j), the pixel (1 + 2i, -4 + 2j).
constexpr OrthoArea kArea{990.2, 1990.2, 20.0, 20.0, 1.0};

class OrthoImageTest : public ::testing::Test {
 protected:
  void Add(const photogrammetry::ImageRecord& record) {
    const auto k = static_cast<std::size_t>(set_.ImageCount++);
    set_.ImageRecords[k] = record;
    set_.RotationMatrices[k] = photogrammetry::ComputeRotationMatrix(record);
  }
  common::OrRefusal<OrthoRaster> Make(double outside_height = 160.0, int image = 0) {
    return MakeOrthoImage(set_, models_, {image, kArea, outside_height}, progress_);
  }

  test::TempRoot root_;
  photogrammetry::ImageSet set_;
  heightmodels::RasterHeightModels models_;
  common::Progress progress_;
};

// A cropped colour raster (full image 40 x 30, raw raster from column 5, row 3, 30 x 20 pixels):
// output pixel (i, j) comes from raw pixel (11 + i - 5, (29 - (6 + j)) - 3); the southern row
// falls below the raw raster and stays black.
TEST_F(OrthoImageTest, EveryPixelComesFromTheNearestRawPixelThroughTheCrop) {
  PlaneCamera camera;
  camera.column_offset = 5;
  camera.row_offset = 3;
  camera.raw_width = 30;
  camera.raw_height = 20;
  Add(camera.Write());
  const common::OrRefusal<OrthoRaster> ortho = Make();
  ASSERT_TRUE(ortho) << ortho.reason();
  ASSERT_EQ(ortho->Size(), (OrthoSize{21, 21}));
  ASSERT_EQ(ortho->Bytes().size(), 21u * 21u * 3u);
  for (int j = 0; j < 21; ++j) {
    for (int i = 0; i < 21; ++i) {
      SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
      const SourcePixel expected = j == 0 ? SourcePixel{} : SourcePixel{6 + i, 20 - j};
      EXPECT_EQ(Decode(ortho->Pixel(i, j)), expected);
    }
  }
}

// Where the elevation model has a height (660 m over its western column) the ground is there;
// where it has none (no-data, outside its grid) the outside height stands in.
TEST_F(OrthoImageTest, ProjectsAtTheModelHeightOrTheOutsideHeight) {
  // 3 x 3 cells of 10 m, column 0 centred on X = 990 (985 .. 995): 660 m, the rest no-data.
  heightmodels::InstallRasterDem(
      models_, heightmodels::ReadRasterModel(
                   test::WriteRasterModel("dem", 3, 3, "990", "1990", "10",
                                          {660, -9999, -9999, 660, -9999, -9999, 660, -9999, -9999}),
                   0.0f));
  PlaneCamera camera;
  camera.colour = false;
  const photogrammetry::ImageRecord record = camera.Write();
  Add(record);
  const common::OrRefusal<OrthoRaster> ortho = Make();
  ASSERT_TRUE(ortho) << ortho.reason();
  EXPECT_EQ(ortho->Bytes().size(), 21u * 21u);
  struct Case {
    int i, j;
    int column, row;  // raw pixel, -1 for black
  };
  for (const Case& c : {Case{0, 5, 1, 33 - 10}, Case{4, 10, 9, 13}, Case{5, 10, 16, 13}, Case{20, 20, 31, 3},
                        Case{3, 1, -1, -1}}) {
    SCOPED_TRACE(std::to_string(c.i) + ", " + std::to_string(c.j));
    EXPECT_EQ(*ortho->Pixel(c.i, c.j), c.column < 0 ? 0 : test::CodedGrey(c.column, c.row));
  }
  // Without a model every pixel lies at the outside height.
  models_ = {};
  const common::OrRefusal<OrthoRaster> high = Make(660.0);
  ASSERT_TRUE(high);
  EXPECT_EQ(*high->Pixel(10, 10), test::CodedGrey(21, 13));
  EXPECT_EQ(*high->Pixel(20, 20), 0);  // column 41 lies beyond the image
}

// A run in the memory an earlier run left gives what a run of its own gives, in the raster kept:
// pixels the earlier run filled and this one does not reach are black again.
TEST_F(OrthoImageTest, RunInKeptMemoryGivesWhatAFreshRunGives) {
  PlaneCamera camera;
  Add(camera.Write());
  OrthoImageMemory memory;
  const common::OrRefusal<const OrthoRaster*> first =
      MakeOrthoImage(set_, models_, {0, kArea, 160.0}, progress_, memory);
  ASSERT_TRUE(first) << first.reason();
  ASSERT_NE((*first)->Pixel(0, 0)[0] | (*first)->Pixel(0, 0)[1] | (*first)->Pixel(0, 0)[2], 0);
  const common::OrRefusal<const OrthoRaster*> again =
      MakeOrthoImage(set_, models_, {0, kArea, 660.0}, progress_, memory);
  ASSERT_TRUE(again) << again.reason();
  EXPECT_EQ(*again, *first);
  const common::OrRefusal<OrthoRaster> fresh = Make(660.0);
  ASSERT_TRUE(fresh);
  ASSERT_EQ(Decode(fresh->Pixel(0, 0)), SourcePixel{});
  EXPECT_TRUE(std::ranges::equal((*again)->Bytes(), fresh->Bytes()));
}

TEST_F(OrthoImageTest, ShowsProgressBeforeEachColumn) {
  PlaneCamera camera;
  Add(camera.Write());
  std::vector<std::string> texts;
  std::vector<std::int64_t> done;
  progress_.status = [&texts](const std::string& text) { texts.push_back(text); };
  progress_.advanced = [&done](std::int64_t d, std::int64_t total) {
    EXPECT_EQ(total, 21);
    done.push_back(d);
  };
  ASSERT_TRUE(Make());
  ASSERT_EQ(texts.size(), 21u);
  EXPECT_EQ(texts.front(), "0000.0000 %");
  EXPECT_EQ(texts[1], "0004.7619 %");
  EXPECT_EQ(texts.back(), "0095.2381 %");
  EXPECT_EQ(done.back(), 20);
}

TEST_F(OrthoImageTest, RefusesBeforeMakingAnything) {
  EXPECT_EQ(Make().reason(), "There are :0 photographs, numbered : 0--1");
  PlaneCamera missing;
  missing.name = "missing";
  Add(missing.Record());
  EXPECT_EQ(Make(160.0, 1).reason(), "There are :1 photographs, numbered : 0-0");
  EXPECT_EQ(Make(160.0, -1).reason(), "There are :1 photographs, numbered : 0-0");
  const common::OrRefusal<OrthoRaster> no_raster = Make();
  ASSERT_FALSE(no_raster);
  EXPECT_NE(no_raster.reason().find("Image 0 (id 1): Raw image"), std::string::npos) << no_raster.reason();
  EXPECT_EQ(MakeOrthoImage(set_, models_, {0, {0, 0, 10, 10, 0}, 160}, progress_).reason(),
            "The pixel size must be above 0 m.");
}

}  // namespace
}  // namespace quorv::products
