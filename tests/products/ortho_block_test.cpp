#include "products/ortho_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/paths.h"
#include "photogrammetry/image_header.h"
#include "support/coded_raster.h"
#include "support/temp_root.h"

namespace quorv::products {
namespace {

using test::Decode;
using test::PlaneCamera;
using test::SourcePixel;

class OrthoBlockTest : public ::testing::Test {
 protected:
  void Add(const photogrammetry::ImageRecord& record) {
    const auto k = static_cast<std::size_t>(set_.ImageCount++);
    set_.ImageRecords[k] = record;
    // A stale matrix: the command builds its own from the angles.
    set_.RotationMatrices[k] = photogrammetry::ComputeRotationMatrix(1.0, 2.0, 3.0);
  }
  std::vector<photogrammetry::RotationMatrix> Rotations() const {
    std::vector<photogrammetry::RotationMatrix> rotations;
    for (int k = 0; k < set_.ImageCount; ++k) {
      rotations.push_back(
          photogrammetry::ComputeRotationMatrix(set_.ImageRecords[static_cast<std::size_t>(k)]));
    }
    return rotations;
  }

  test::TempRoot root_;
  photogrammetry::ImageSet set_;
};

TEST(BlockStarts, EveryHundredPixelsUpToTheLast) {
  EXPECT_EQ(BlockStarts(1), (std::vector<int>{0}));
  EXPECT_EQ(BlockStarts(100), (std::vector<int>{0}));
  EXPECT_EQ(BlockStarts(101), (std::vector<int>{0, 100}));
  EXPECT_EQ(BlockStarts(201), (std::vector<int>{0, 100, 200}));
  EXPECT_EQ(BlockStarts(1001).size(), 11u);
  EXPECT_EQ(BlockStarts(1001).back(), 1000);
}

// Camera x of a point dX east of the projection centre at 160 m is 1e-4 dX: the frame reaches
// strictly less than 900 m from the nadir. The first image that sees the point serves, even when
// a later one sees it nearer its centre.
TEST_F(OrthoBlockTest, TheFirstImageWithinTheFrameServes) {
  PlaneCamera west;
  west.x0 = 0.0;
  PlaneCamera east = west;
  east.x0 = 1000.0;
  Add(west.Record());
  Add(east.Record());
  const std::vector<photogrammetry::RotationMatrix> rotations = Rotations();
  struct Case {
    double X, Y;
    std::optional<int> expected;
  };
  for (const Case& c : {Case{899.0, 2000.0, 0}, Case{900.0, 2000.0, 1}, Case{899.0, 2900.0, std::nullopt},
                        Case{899.0, 2899.0, 0}, Case{-899.0, 1101.0, 0}, Case{1899.0, 2000.0, 1},
                        Case{1900.0, 2000.0, std::nullopt}}) {
    SCOPED_TRACE(c.X);
    EXPECT_EQ(BlockImage(set_, rotations, c.X, c.Y), c.expected);
  }
}

// A 201 x 101 mosaic of 1 m pixels from (0.25, 0.25), blocks starting at columns 0, 100, 200 and
// rows 0, 100. Two cameras 100 m above the plane, whose frames reach 90 m from their nadirs:
// the western one sees only the first block column's reference points, the eastern one the
// others. Column 100 is written by both, the eastern image last; column 200 lies beyond the
// eastern raster and keeps its black.
TEST_F(OrthoBlockTest, FillsEachBlockFromItsImageAndKeepsWhatNoImageGives) {
  // Pixel (i, j) has its centre at (0.75 + i, 0.75 + j). West: nadir (0.75, 50.75) at full column
  // 100 and upward row 100 of a 220 x 200 raster, so pixel (i, j) lies at column 100 + i and
  // upward row 50 + j. East: nadir (150.75, 50.75), a 150 x 200 raster: column i - 50.
  PlaneCamera west;
  west.name = "west";
  west.full_width = west.raw_width = 220;
  west.full_height = west.raw_height = 200;
  west.a0 = 100.0;
  west.b0 = 100.0;
  west.x0 = 0.75;
  west.y0 = 50.75;
  west.height = 100.0;
  PlaneCamera east = west;
  east.name = "east";
  east.x0 = 150.75;
  east.full_width = east.raw_width = 150;
  Add(west.Write());
  Add(east.Write());
  std::vector<std::string> texts;
  common::Progress progress;
  progress.status = [&texts](const std::string& text) { texts.push_back(text); };
  const common::OrRefusal<OrthoRaster> mosaic =
      MakeOrthoBlock(set_, {0.25, 0.25, 200.0, 100.0, 1.0}, progress);
  ASSERT_TRUE(mosaic) << mosaic.reason();
  EXPECT_EQ(mosaic->Bytes().size(), 60903u);
  const auto west_pixel = [](int i, int j) { return SourcePixel{100 + i, 199 - (50 + j)}; };
  const auto east_pixel = [](int i, int j) { return SourcePixel{i - 50, 199 - (50 + j)}; };
  struct Case {
    int i, j;
    SourcePixel expected;
  };
  for (const Case& c : {Case{0, 0, west_pixel(0, 0)}, Case{99, 100, west_pixel(99, 100)},
                        Case{100, 0, east_pixel(100, 0)}, Case{100, 100, east_pixel(100, 100)},
                        Case{199, 50, east_pixel(199, 50)}, Case{200, 50, SourcePixel{}}}) {
    SCOPED_TRACE(std::to_string(c.i) + ", " + std::to_string(c.j));
    EXPECT_EQ(Decode(mosaic->Pixel(c.i, c.j)), c.expected);
  }
  // Blocks done over all blocks: 3 x 2 blocks.
  EXPECT_EQ(texts,
            (std::vector<std::string>{"0.00 %", "16.67 %", "33.33 %", "50.00 %", "66.67 %", "83.33 %"}));
}

// A block whose reference point no image sees keeps its pixels, except the column the
// neighbouring block writes.
TEST_F(OrthoBlockTest, BlockWithoutAnImageStaysBlack) {
  // 1000 m up, 5 m a pixel: the frame reaches 900 m, the 400 x 400 raster 1000 m from (0, 0).
  PlaneCamera camera;
  camera.full_width = camera.raw_width = 400;
  camera.full_height = camera.raw_height = 400;
  camera.a0 = 200.0;
  camera.b0 = 200.0;
  camera.x0 = 0.0;
  camera.y0 = 0.0;
  camera.metres_per_pixel = 5.0;
  Add(camera.Write());
  // Pixel centres at X = -999.5 + i: the block at column 0 (reference -999.5) is not seen, those
  // at 100 and 200 (-899.5, -799.5) are; X lies at column 200 + X / 5.
  const common::OrRefusal<OrthoRaster> mosaic = MakeOrthoBlock(set_, {-1000.0, -50.0, 200.0, 100.0, 1.0}, {});
  ASSERT_TRUE(mosaic);
  EXPECT_EQ(Decode(mosaic->Pixel(0, 0)), SourcePixel{});
  EXPECT_EQ(Decode(mosaic->Pixel(99, 0)), SourcePixel{});
  EXPECT_EQ(Decode(mosaic->Pixel(100, 0)).column, 20);
  EXPECT_EQ(Decode(mosaic->Pixel(150, 0)).column, 30);
}

TEST_F(OrthoBlockTest, RefusesAGreyImageOrAnEmptySet) {
  EXPECT_EQ(MakeOrthoBlock(set_, {0, 0, 10, 10, 1}, {}).reason(), "There has to be an image, one at least!");
  PlaneCamera colour;
  PlaneCamera grey;
  grey.name = "grey";
  grey.colour = false;
  grey.id = 7;
  Add(colour.Write());
  Add(grey.Write());
  EXPECT_EQ(MakeOrthoBlock(set_, {0, 0, 10, 10, 1}, {}).reason(),
            "Image 1 (id 7) is grey (colour flag 0), and this command needs colour images");
}

}  // namespace
}  // namespace quorv::products
