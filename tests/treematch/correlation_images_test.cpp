// Correlation images: the patch side, the bytes and bitmap written, and one image's
// correlation of its captured template around the plot centre.
#include "treematch/correlation_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/text_items.h"
#include "support/image_files.h"
#include "support/temp_root.h"
#include "treematch/templates.h"

namespace quorv::treematch {
namespace {

TEST(CorrelationImageTest, PatchSideAndBytes) {
  struct Side {
    std::int64_t n;
    std::int64_t side;
  };
  for (const Side& c : std::vector<Side>{{0, 1},
                                         {1, 1},
                                         {2, 101},
                                         {101, 101},
                                         {102, 201},
                                         {1201, 1201},
                                         {1202, 1301},
                                         {10001, 10001},
                                         {10002, 10002}}) {
    EXPECT_EQ(PatchSide(c.n), c.side) << c.n;
  }
  struct Byte {
    double rho;
    int byte;
  };
  for (const Byte& c : std::vector<Byte>{{1.0, 255},
                                         {-1.0, 0},
                                         {0.0, 128},
                                         {0.5, 192},
                                         {-0.99609375, 0},
                                         {0.00390625, 128},
                                         {0.01171875, 130}}) {
    EXPECT_EQ(CorrelationByte(c.rho), c.byte) << c.rho;
  }
}

std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
}

TEST(CorrelationImageTest, GreyBitmapOfFiveByThree) {
  const std::vector<std::uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const std::vector<std::uint8_t> bmp = GreyBmpBytes(5, 3, pixels);
  ASSERT_EQ(bmp.size(), 1102u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(Le32(bmp, 2), 1102u);
  EXPECT_EQ(Le32(bmp, 10), 1078u);
  EXPECT_EQ(Le32(bmp, 14), 40u);
  EXPECT_EQ(Le32(bmp, 18), 5u);
  EXPECT_EQ(Le32(bmp, 22), 3u);
  EXPECT_EQ(bmp[26] | bmp[27] << 8, 1);
  EXPECT_EQ(bmp[28] | bmp[29] << 8, 8);
  EXPECT_EQ(Le32(bmp, 46), 256u);
  EXPECT_EQ(Le32(bmp, 50), 256u);
  const std::vector<std::uint8_t> entry200 = {200, 200, 200, 0};
  EXPECT_TRUE(std::equal(entry200.begin(), entry200.end(), bmp.begin() + 54 + 4 * 200));
  // The bottom row first, each row padded to eight bytes.
  const std::vector<std::uint8_t> rows = {11, 12, 13, 14, 15, 0, 0, 0, 6, 7, 8, 9,
                                          10, 0,  0,  0,  1,  2, 3, 4, 5, 0, 0, 0};
  EXPECT_TRUE(std::equal(rows.begin(), rows.end(), bmp.begin() + 1078));

  test::TempRoot root;
  ASSERT_TRUE(WriteGreyBmp(5, 3, pixels, CorrelationBmpPath(2)));
  EXPECT_EQ(test::TempRoot::Read(root.Path() / "c/data/rkuva2.bmp"), std::string(bmp.begin(), bmp.end()));
}

// A pixel buffer shorter than width x height makes no bitmap: nothing is read past its end and
// nothing is written. A longer one gives its first width x height bytes.
TEST(CorrelationImageTest, AShortPixelBufferMakesNoBitmap) {
  test::TempRoot root;
  const std::vector<std::uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::vector<std::uint8_t> whole = GreyBmpBytes(5, 3, std::span(pixels).first(15));
  EXPECT_EQ(GreyBmpBytes(5, 3, pixels), whole);
  for (const std::size_t size : {std::size_t{14}, std::size_t{5}, std::size_t{0}}) {
    SCOPED_TRACE(size);
    const std::span<const std::uint8_t> short_pixels = std::span(pixels).first(size);
    EXPECT_TRUE(GreyBmpBytes(5, 3, short_pixels).empty());
    EXPECT_FALSE(WriteGreyBmp(5, 3, short_pixels, CorrelationBmpPath(2)));
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "c/data/rkuva2.bmp"));

    CorrelationImage image;
    image.image = 1;
    image.width = 5;
    image.height = 3;
    image.patch = std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 15);
    image.bytes = std::vector<std::uint8_t>(short_pixels.begin(), short_pixels.end());
    const std::optional<common::Refusal> refusal = WriteCorrelationFiles(image);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->reason, "c:\\data\\rkuva1.bmp cannot be written.");
    EXPECT_FALSE(std::filesystem::exists(root.Path() / "c/data/ccor_ima1.raw"));
  }
}

// The support files' test image (see image_files.h): a ground point dx east and dy north of the
// projection centre at Z = 150 lies at raw column 300 + 5 dx and raw row 299 - 5 dy; a ground
// pixel is 0.2 m. Its template is captured at the tree top 4 m east and 2 m north.
class CorrelationImageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TestImage image;
    const auto header = test::WriteTestImage(root_.Path(), image, "t");
    common::TextItemReader reader = common::TextItemReader::FromFile(header);
    std::vector<std::int16_t> kinds(photogrammetry::kImageEntries, 0);
    ASSERT_TRUE(photogrammetry::AppendImageFromHeader(images_, reader, kinds));
    const auto g =
        ComputeTemplateGeometry(images_.ImageRecords[0], images_.RotationMatrices[0], kTop, {1.5, 3.0, 0.0},
                                [](double y, double x) { return std::atan2(y, x); });
    ASSERT_TRUE(g);
    const common::OrRefusal<TemplateRaster> t =
        CaptureEllipticTemplate(0, g->record, images_.ImageRecords[0], Store());
    ASSERT_TRUE(t) << t.reason();
    ASSERT_TRUE(WriteTemplate(TemplateHeaderPath(0), TemplateHeaderText(*t), TemplateRasterPath(0), *t));
  }
  viewer::ImageStore Store() const { return viewer::ImageStore(std::span(images_.ImageRecords.data(), 1)); }
  common::OrRefusal<CorrelationImage> Compute(double extent, PlotCentreRecord centre = {"T1  ", 0.0, 1000.0,
                                                                                        2000.0, 150.0}) {
    return ComputeCorrelationImage(0, images_, Store(), centre, extent, library_);
  }

  static constexpr photogrammetry::XyzRecord kTop{1004.0, 2002.0, 150.0};
  test::TempRoot root_;
  photogrammetry::ImageSet images_;
  calc::CalcLibrary library_;
};

TEST_F(CorrelationImageFixture, TheTemplateCorrelatesFullyAtTheTreeTop) {
  // 80.5 m at 0.2 m: a wanted side of 402 (402.5 to the even), so 501 pixels about raw (300, 299).
  const common::OrRefusal<CorrelationImage> outcome = Compute(80.5);
  ASSERT_TRUE(outcome) << outcome.reason();
  const CorrelationImage& c = *outcome;
  EXPECT_EQ(c.width, 501);
  EXPECT_EQ(c.height, 501);
  EXPECT_EQ(c.window.first_column, 50);
  EXPECT_EQ(c.window.first_row, 49);
  // The top at raw (320, 289) is patch cell (270, 240).
  const std::size_t top = 270 + 501 * 240;
  EXPECT_NEAR(c.coefficients[top], 1.0, 1e-9);
  EXPECT_EQ(c.bytes[top], 255);
  EXPECT_EQ(c.patch[top], test::GreyValue(320, 289));
  // The saved record places patch pixel (0, 0) at full column 400 + 50 and full row 400 + 49
  // from the top.
  EXPECT_EQ(c.saved_record.ColumnOffset, 450.0);
  EXPECT_EQ(c.saved_record.RowOffset, 449.0);
  EXPECT_EQ(c.saved_record.RawWidth, 501.0);
  EXPECT_EQ(c.saved_record.RawImagePath, "c:\\data\\ccor_ima0.raw");
  EXPECT_EQ(c.saved_record.ColourFlag, 0);
  EXPECT_EQ(c.saved_record.X0, images_.ImageRecords[0].X0);

  ASSERT_FALSE(WriteCorrelationFiles(c));
  EXPECT_EQ(test::TempRoot::Read(root_.Path() / "c/data/ccor_ima0.img"), " 501 \r\n 501 \r\n");
  EXPECT_EQ(std::filesystem::file_size(root_.Path() / "c/data/corimage0.raw"), 501u * 501u);
  EXPECT_EQ(std::filesystem::file_size(root_.Path() / "c/data/rkuva0.bmp"), 1078u + 504u * 501u);
}

TEST_F(CorrelationImageFixture, ImagesThatCannotBeCorrelatedAreRefused) {
  struct Case {
    const char* what;
    double extent;
    double centre_z;
    const char* problem;
  };
  const std::vector<Case> cases = {
      // 241 m at 0.2 m wants 1205 pixels: a side of 1301.
      {"side above 1201", 241.0, 150.0, "There's a problem defining the size of the corr-image-patch: 0"},
      {"centre at the camera's height", 80.5, 450.0, "ground sample distance"},
      {"centre above the camera", 80.5, 500.0, "ground sample distance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const common::OrRefusal<CorrelationImage> outcome =
        Compute(c.extent, {"T1  ", 0.0, 1000.0, 2000.0, c.centre_z});
    ASSERT_FALSE(outcome);
    EXPECT_NE(outcome.reason().find(c.problem), std::string::npos) << outcome.reason();
  }
  // 240 m wants 1200: the largest side the store holds, larger than the raster, which is taken
  // whole.
  const common::OrRefusal<CorrelationImage> whole = Compute(240.0);
  ASSERT_TRUE(whole) << whole.reason();
  EXPECT_TRUE(whole->window_too_large);
  EXPECT_EQ(whole->width, 600);

  images_.ImageRecords[0].A1 = 0.0;
  const common::OrRefusal<CorrelationImage> singular = Compute(80.5);
  ASSERT_FALSE(singular);
  EXPECT_NE(singular.reason().find("singular"), std::string::npos);
  images_.ImageRecords[0].A1 = 10000.0;
  std::filesystem::remove(root_.Path() / "c/data/temp0.raw");
  const common::OrRefusal<CorrelationImage> no_template = Compute(80.5);
  ASSERT_FALSE(no_template);
  EXPECT_NE(no_template.reason().find("Image 0 has no template"), std::string::npos);
}

}  // namespace
}  // namespace quorv::treematch
