#include "products/ortho_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errors.h"
#include "common/file_writing.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "photogrammetry/camera_data.h"
#include "products/sub_images.h"
#include "support/coded_raster.h"
#include "support/temp_root.h"

namespace quorv::products {
namespace {

using test::Decode;
using test::PlaneCamera;
using test::SourcePixel;

// 12 um pixels, c = 0.153 m, 2000 m up: 0.1443 m a pixel on the 160 m plane.
TEST(OrthoIndex, SamplingStepFollowsTheGroundPixel) {
  photogrammetry::ImageRecord image;
  image.A1 = 83333.33;
  image.CameraConstant = 0.153;
  image.Z0 = 2000.0;
  struct Case {
    double a1, pixel;
    int step;
  };
  for (const Case& c : {Case{83333.33, 1.0, 4}, Case{83333.33, 0.6, 1}, Case{83333.33, 2.0, 11},
                        Case{-83333.33, 2.0, 11}, Case{83333.33, 0.1, 1}, Case{83333.33, 1e12, 1 << 30}}) {
    SCOPED_TRACE(c.pixel);
    image.A1 = c.a1;
    const common::OrRefusal<int> step = SamplingStep(0, image, c.pixel);
    ASSERT_TRUE(step) << step.reason();
    EXPECT_EQ(*step, c.step);
  }
  image.Z0 = 100.0;  // below the plane: a negative ground pixel, the least step
  EXPECT_EQ(*SamplingStep(0, image, 2.0), 1);
  image.Z0 = 160.0;
  EXPECT_FALSE(SamplingStep(0, image, 1.0));
  image.Z0 = 2000.0;
  image.CameraConstant = 0.0;
  EXPECT_EQ(SamplingStep(2, image, 1.0).reason(), "Image 3 (id 0) has a camera constant of 0");
}

// The origin is the footprint's south-west corner floored to whole kilometres; the extent
// reaches the footprint's far edge in whole kilometres from there, plus the margin.
TEST(OrthoIndex, GridFromTheFootprint) {
  struct Case {
    double x0, y0;  // nadir; the 21 x 11 raster at 1 m reaches 10 m east and west, 5 m north and south
    IndexGrid expected;
  };
  for (const Case& c : {Case{2009.0, 5005.5, {1000.0, 5000.0, 2000.0 + 1500.0, 1000.0 + 1500.0}},
                        Case{3989.5, 5994.5, {3000.0, 5000.0, 1000.0 + 1500.0, 1000.0 + 1500.0}},
                        Case{3990.5, 5995.5, {3000.0, 5000.0, 2000.0 + 1500.0, 2000.0 + 1500.0}},
                        Case{-5.0, -3.0, {-1000.0, -1000.0, 2000.0 + 1500.0, 2000.0 + 1500.0}}}) {
    SCOPED_TRACE(c.x0);
    PlaneCamera camera;
    camera.full_width = camera.raw_width = 21;
    camera.full_height = camera.raw_height = 11;
    camera.a0 = 10.0;
    camera.b0 = 5.0;
    camera.x0 = c.x0;
    camera.y0 = c.y0;
    const std::vector<photogrammetry::ImageRecord> images{camera.Record()};
    const common::OrRefusal<IndexGrid> grid = IndexGridOf(images);
    ASSERT_TRUE(grid) << grid.reason();
    EXPECT_EQ(grid->Xs, c.expected.Xs);
    EXPECT_EQ(grid->Ys, c.expected.Ys);
    EXPECT_EQ(grid->Xext, c.expected.Xext);
    EXPECT_EQ(grid->Yext, c.expected.Yext);
  }
  EXPECT_FALSE(IndexGridOf({}));
}

TEST(OrthoIndex, NamesAndTexts) {
  EXPECT_EQ(IndexCameraTable(), "c:\\data\\Cam_Data_j_533.csv");
  EXPECT_EQ(IndexFileName({3501, 2501}, {2531000.0, 6860000.0, 3500.0, 2500.0}, 1.0),
            "C:\\temp\\533_3501_2501_2531000_6860000_3500_2500_1.raw");
  EXPECT_EQ(IndexFileName({7, 9}, {-1000.0, 0.0, 2500.0, 2500.0}, 0.25),
            "C:\\temp\\533_7_9_-1000_0_2500_2500_0.25.raw");
  EXPECT_EQ(IndexProgress(1, 0.0, 30.0), "Image: 1 0.00 %");
  EXPECT_EQ(IndexProgress(2, 10.0, 30.0), "Image: 2 33.33 %");
  struct Case {
    const char* answer;
    std::optional<bool> colour;
  };
  for (const Case& c : {Case{"1", true}, Case{" 0 ", false}, Case{"1.0", true}, Case{"2", std::nullopt},
                        Case{"", std::nullopt}, Case{"yes", std::nullopt}, Case{"0.5", std::nullopt}}) {
    SCOPED_TRACE(c.answer);
    EXPECT_EQ(ParseIndexMode(c.answer), c.colour);
  }
}

class OrthoIndexTest : public ::testing::Test {
 protected:
  test::TempRoot root_;
};

// A 1 m camera 6 pixels high over (3, 3): its pixel (c, upward r) lies at ground (c, r).
PlaneCamera WestCamera(int width) {
  PlaneCamera west;
  west.name = "west";
  west.full_width = west.raw_width = width;
  west.full_height = west.raw_height = 6;
  west.a0 = 3.0;
  west.b0 = 3.0;
  west.x0 = 3.0;
  west.y0 = 3.0;
  return west;
}

// Two 1 m images overlapping on a 12 x 6 grid of 1 m cells centred on whole metres (origin
// -0.5): western pixel (c, upward r) lies at ground (c, r), eastern pixel at (6 + c, r). In the
// overlap the nearer projection centre wins; at X = 6, as far from both, the first image keeps
// the cell (the test is strict). Each sampled row is read once.
TEST_F(OrthoIndexTest, EachCellKeepsTheSampleOfTheNearestCentre) {
  PlaneCamera east = WestCamera(8);
  east.name = "east";
  east.x0 = 9.0;
  const std::vector<photogrammetry::ImageRecord> images{WestCamera(8).Write(), east.Write()};
  std::vector<std::string> texts;
  common::Progress progress;
  progress.status = [&texts](const std::string& text) { texts.push_back(text); };
  const common::OrRefusal<OrthoRaster> index =
      MakeOrthoIndex(images, {-0.5, -0.5, 11.0, 5.0}, 1.0, true, progress);
  ASSERT_TRUE(index) << index.reason();
  ASSERT_EQ(index->Size(), (OrthoSize{12, 6}));
  for (int j = 0; j < 6; ++j) {
    for (int i = 0; i < 12; ++i) {
      SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
      const SourcePixel expected = i <= 6 ? SourcePixel{i, 5 - j} : SourcePixel{i - 6, 5 - j};
      EXPECT_EQ(Decode(index->Pixel(i, j)), expected);
    }
  }
  EXPECT_EQ(texts.size(), 12u);
  EXPECT_EQ(texts[6], "Image: 2 0.00 %");

  // Grey mode needs grey images; the colour images are refused by name.
  EXPECT_EQ(MakeOrthoIndex(images, {-0.5, -0.5, 11.0, 5.0}, 1.0, false, {}).reason(),
            "Image 1 (id 1) is colour (colour flag 1), and this command needs grey images");
}

// With the grid half a cell off the samples, X + 0.5 rounds halves to the even cell: cells 2, 4
// and 6 take two samples each (the one nearer the centre at X = 3 wins, the first on a tie) and
// the odd cells from 3 on none. (Sample 0 lies a rounding error from X = 0: cell 0 or 1.)
TEST_F(OrthoIndexTest, HalfwaySamplesGoToTheEvenCell) {
  const std::vector<photogrammetry::ImageRecord> images{WestCamera(8).Write()};
  const common::OrRefusal<OrthoRaster> index = MakeOrthoIndex(images, {-1.0, -0.5, 9.0, 5.0}, 1.0, true, {});
  ASSERT_TRUE(index) << index.reason();
  ASSERT_EQ(index->Size(), (OrthoSize{10, 6}));
  const std::vector<int> column_of_cell{0, -1, 2, -1, 3, -1, 5, -1, 7, -1};
  for (int j = 0; j < 6; ++j) {
    for (int i = 2; i < 10; ++i) {
      SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
      const int c = column_of_cell[static_cast<std::size_t>(i)];
      EXPECT_EQ(Decode(index->Pixel(i, j)), (c < 0 ? SourcePixel{} : SourcePixel{c, 5 - j}));
    }
  }
}

// A run in the memory an earlier run left gives what its own samples give, in the raster kept:
// the cells the earlier run took and this one does not are black again. The second image is 7
// pixels wide, an odd count of samples a row.
TEST_F(OrthoIndexTest, RunInKeptMemoryStartsFromBlack) {
  PlaneCamera east = WestCamera(8);
  east.name = "east";
  east.x0 = 9.0;
  const std::vector<photogrammetry::ImageRecord> both{WestCamera(8).Write(), east.Write()};
  const IndexGrid grid{-0.5, -0.5, 11.0, 5.0};
  OrthoIndexMemory memory;
  const common::OrRefusal<const OrthoRaster*> first = MakeOrthoIndex(both, grid, 1.0, true, {}, memory);
  ASSERT_TRUE(first) << first.reason();
  ASSERT_EQ(Decode((*first)->Pixel(9, 2)), (SourcePixel{3, 3}));
  const std::vector<photogrammetry::ImageRecord> narrow{WestCamera(7).Write()};
  const common::OrRefusal<const OrthoRaster*> again = MakeOrthoIndex(narrow, grid, 1.0, true, {}, memory);
  ASSERT_TRUE(again) << again.reason();
  EXPECT_EQ(*again, *first);
  for (int j = 0; j < 6; ++j) {
    for (int i = 0; i < 12; ++i) {
      SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
      EXPECT_EQ(Decode((*again)->Pixel(i, j)), (i <= 6 ? SourcePixel{i, 5 - j} : SourcePixel{}));
    }
  }
}

// An affine so near singular that every column but the principal one overflows: those samples'
// rays give no finite point and are passed over; the principal column lands where the ground
// under the centre is.
TEST_F(OrthoIndexTest, SamplesWithoutAFinitePointArePassedOver) {
  photogrammetry::ImageRecord image = WestCamera(8).Write();
  image.A1 = 1e-320;  // x = B2 du / (A1 B2): infinite off the principal column
  const std::vector<photogrammetry::ImageRecord> images{image};
  const common::OrRefusal<OrthoRaster> index = MakeOrthoIndex(images, {-0.5, -0.5, 11.0, 5.0}, 1.0, true, {});
  ASSERT_TRUE(index) << index.reason();
  int landed = 0;
  for (int j = 0; j < index->Rows(); ++j) {
    for (int i = 0; i < index->Columns(); ++i) {
      SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
      const SourcePixel pixel = Decode(index->Pixel(i, j));
      if (pixel == SourcePixel{}) continue;
      ++landed;
      EXPECT_EQ(i, 3);
      EXPECT_EQ(pixel.column, 3);
    }
  }
  EXPECT_GT(landed, 0);
}

// The images come from the headers the table names, in table order; a header that cannot be
// read names itself.
TEST_F(OrthoIndexTest, ReadsTheImagesTheTableNames) {
  PlaneCamera camera;
  camera.id = 41;
  ASSERT_FALSE(common::WriteProgramLines("c:\\data\\img41.hdr", ImageHeaderLines(camera.Record())));
  const std::string table = "41,0,0.1,0,0,0,1000,2000,1160,img41,\"c:\\data\\img41.hdr\",p\r\n";
  const std::vector<photogrammetry::CameraRecord> cameras =
      photogrammetry::ParseCameraDataFile(table, "t.csv");
  const std::vector<photogrammetry::ImageRecord> images = ReadIndexImages(cameras);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].ImageId, 41);
  EXPECT_EQ(images[0].Z0, 1160.0);
  const std::vector<photogrammetry::CameraRecord> missing =
      photogrammetry::ParseCameraDataFile("42,0,0.1,0,0,0,1,2,3,x,\"c:\\data\\none.hdr\",p\r\n", "t.csv");
  EXPECT_THROW(ReadIndexImages(missing), common::InputError);
}

}  // namespace
}  // namespace quorv::products
