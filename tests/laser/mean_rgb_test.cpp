// The colour probe around a point's projection, on 5 x 5 raw rasters cut from a 9 x 9 image.
#include "laser/mean_rgb.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "common/paths.h"
#include "support/temp_root.h"
#include "support/vertical_camera.h"

namespace quorv::laser {
namespace {

// The first byte of raw pixel (column c, row r from the top) is 10 r + c; colour pixels add 100
// and 200 for their second and third bytes.
std::string RasterBytes(int rows, int bytes_per_pixel) {
  std::string bytes;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < 5; ++c) {
      for (int k = 0; k < bytes_per_pixel; ++k) bytes.push_back(static_cast<char>(10 * r + c + 100 * k));
    }
  }
  return bytes;
}

// A camera 1000 m above the ground point (0, 0, 0), which it sees at the centre pixel (4, 4) of
// its 9 x 9 image; the raw raster holds 5 x 5 pixels of it from the offsets given.
photogrammetry::ImageSet OneImage(double column_offset, double row_offset, std::uint8_t colour_flag) {
  photogrammetry::ImageSet images;
  photogrammetry::ImageRecord image = quorv::test::RasterCamera("probe", 0.0, 1000.0, 0.1, 9, 9);
  image.RawWidth = 5;
  image.RawHeight = 5;
  image.ColumnOffset = column_offset;
  image.RowOffset = row_offset;
  image.ColourFlag = colour_flag;
  images.ImageRecords[0] = image;
  photogrammetry::ComputeRotationMatrix(images, 0);
  images.ImageCount = 1;
  return images;
}

TEST(GetMeanRgbAroundProjectionTest, MeansOfTheThreeByThreeWindow) {
  struct Case {
    const char* name;
    double column_offset, row_offset;
    std::uint8_t colour_flag;
    int rows_in_file;
    std::optional<std::array<double, 3>> expected;
  };
  const std::vector<Case> cases = {
      // Centre pixel (4, 4) of the image is raw pixel (2, 2): rows and columns 1 .. 3.
      {"colour", 2, 2, 1, 5, std::array{22.0, 122.0, 222.0}},
      {"grey", 2, 2, 0, 5, std::array{22.0, 22.0, 22.0}},
      // Raw pixel (3, 1): columns 2 .. 4, rows 0 .. 2.
      {"offsets apart", 1, 3, 1, 5, std::array{13.0, 113.0, 213.0}},
      {"window past the right edge", 0, 2, 1, 5, std::nullopt},
      {"window above the top row", 2, 4, 1, 5, std::nullopt},
      {"file short of the window", 2, 2, 1, 3, std::nullopt},
      {"no file", 2, 2, 1, -1, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    quorv::test::TempRoot root;
    if (c.rows_in_file >= 0) {
      root.Write("c/data/probe.raw", RasterBytes(c.rows_in_file, c.colour_flag == 1 ? 3 : 1));
    }
    const photogrammetry::ImageSet images = OneImage(c.column_offset, c.row_offset, c.colour_flag);
    const std::optional<std::array<double, 3>> mean = GetMeanRgbAroundProjection(images, 0, {0.0, 0.0, 0.0});
    ASSERT_EQ(mean.has_value(), c.expected.has_value());
    if (mean) {
      for (std::size_t k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ((*mean)[k], (*c.expected)[k]);
    }
  }
}

}  // namespace
}  // namespace quorv::laser
