// The click mode's templates: one smoothing, eleven scales and their files.
#include "treematch/scaled_templates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/temp_root.h"

namespace quorv::treematch {
namespace {

// Without bytes the raster is a flat 100, enough for tests that look only at sizes or files. Given
// bytes must hold w * h values, row by row.
TemplateRaster Raster(int w, int h, int ref_col, int ref_row, std::vector<std::uint8_t> bytes = {}) {
  if (bytes.empty()) bytes.assign(static_cast<std::size_t>(w * h), 100);
  return {w, h, ref_col, ref_row, std::move(bytes)};
}

TEST(ScaledTemplateTest, SizeTableRoundsHalvesToEven) {
  // Sides and reference pixel are scaled and rounded separately: 0.4 * 13 = 5.2 gives 5 and 1.2 *
  // 13 = 15.6 gives 16.
  const std::array<ScaledSize, kScaleCount> sizes = SizeTable(Raster(20, 13, 10, 6));
  EXPECT_EQ(sizes[0], (ScaledSize{8, 5, 4, 2}));      // 0.4
  EXPECT_EQ(sizes[8], (ScaledSize{20, 13, 10, 6}));   // 1.0
  EXPECT_EQ(sizes[10], (ScaledSize{24, 16, 12, 7}));  // 1.2
  EXPECT_EQ(sizes[4].ref_row, 4);                     // 0.75 * 6 = 4.5
  // The weight is (1 - |x| / w) / w, which keeps the area under the tent at 1. For x = 0.5 and w =
  // 2 that is 0.75 / 2 = 0.375.
  EXPECT_EQ(GetTentWeight(0.25, 1.0), 0.75);
  EXPECT_EQ(GetTentWeight(-1.0, 1.0), 0.0);
  EXPECT_EQ(GetTentWeight(0.5, 2.0), 0.375);
}

TEST(ScaledTemplateTest, SmoothingReadsTheUnsmoothedValues) {
  // 16 at (1, 1) and 32 at (2, 2) of a 4 x 4 template; the inner four pixels by hand:
  // (1, 1) = (4 16 + 32) / 16 = 6, (2, 1) = (2 16 + 2 32) / 16 = 6, (1, 2) = 6,
  // (2, 2) = (4 32 + 16) / 16 = 9. The border and the padding stay.
  const TemplateRaster t = Raster(4, 4, 1, 1, {0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 32, 0, 0, 0, 0, 7});
  // Smoothing in place would give a different result: with (1, 1) already 6, pixel (2, 1) would
  // become (2 6 + 2 32) / 16 = 4.75. Pixel (2, 2) also takes in the corner 7, but 151 / 16 = 9.44
  // is still stored as 9.
  const std::vector<std::uint8_t> P = SmoothedPadded(t);
  // The 4 x 4 template lies in the top left of an 8 x 8 field of zeros, so a row step is 8 here
  // and not 4.
  const std::vector<std::uint8_t> expected = {
      0, 0, 0, 0, 0, 0, 0, 0,  //
      0, 6, 6, 0, 0, 0, 0, 0,  //
      0, 6, 9, 0, 0, 0, 0, 0,  //
      0, 0, 0, 7, 0, 0, 0, 0,  //
      0, 0, 0, 0, 0, 0, 0, 0,  //
      0, 0, 0, 0, 0, 0, 0, 0,  //
      0, 0, 0, 0, 0, 0, 0, 0,  //
      0, 0, 0, 0, 0, 0, 0, 0,  //
  };
  EXPECT_EQ(P, expected);
}

TEST(ScaledTemplateTest, ScalesInterpolateBetweenTheFirstAndLastPixels) {
  // A ramp of 20 per column (smoothing keeps it): at scale 0.7 the 11 columns become 8, column c
  // sampling source column 10 c / 7.
  std::vector<std::uint8_t> ramp;
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 11; ++c) ramp.push_back(static_cast<std::uint8_t>(20 * c));
  }
  const common::OrRefusal<std::vector<TemplateRaster>> scaled = ScaleTemplate(3, Raster(11, 5, 5, 2, ramp));
  ASSERT_TRUE(scaled) << scaled.reason();
  ASSERT_EQ(scaled->size(), 11u);
  // Index 3 is scale 0.7, where 7.7 columns round to 8.
  const TemplateRaster& s4 = (*scaled)[3];
  ASSERT_EQ(s4.width, 8);
  ASSERT_EQ(s4.height, 4);  // 3.5 to the even 4
  // The first and last columns fall exactly on source columns 0 and 10. Column 1 reads 10 / 7 =
  // 1.43, and 20 * 1.43 = 28.6 rounds to 29.
  const std::vector<int> row = {0, 29, 57, 86, 114, 143, 171, 200};
  for (int r = 0; r < s4.height; ++r) {
    for (int c = 0; c < s4.width; ++c) {
      EXPECT_EQ(s4.bytes[static_cast<std::size_t>(c + 8 * r)], row[static_cast<std::size_t>(c)])
          << c << "," << r;
    }
  }
  // Scale 1.0 is the smoothed template with its reference pixel.
  EXPECT_EQ((*scaled)[8].bytes, ramp);
  EXPECT_EQ((*scaled)[8].ref_col, 5);
}

TEST(ScaledTemplateTest, ATemplateThatCannotBeScaledFailsWhole) {
  struct Case {
    const char* what;
    TemplateRaster source;
    const char* problem;
  };
  // A side of 3 shrinks to 1.2 and so to 1 at scale 0.4. Sampling divides by the side less one, so
  // a side of 1 cannot work. The larger scales would still fit, yet no raster is returned at all.
  // A reference pixel must lie within 0 to side - 1, which makes row 10 of 10 the first one too
  // far.
  const std::vector<Case> cases = {
      {"three columns", Raster(3, 10, 1, 1), "Scale 1 of image 2 would be 1 x 4"},
      {"three rows", Raster(10, 3, 1, 1), "Scale 1 of image 2 would be 4 x 1"},
      {"reference left of it", Raster(10, 10, -1, 3), "reference pixel of image 2"},
      {"reference below it", Raster(10, 10, 3, 10), "reference pixel of image 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const common::OrRefusal<std::vector<TemplateRaster>> scaled = ScaleTemplate(2, c.source);
    ASSERT_FALSE(scaled);
    EXPECT_NE(scaled.reason().find(c.problem), std::string::npos) << scaled.reason();
  }
  // Sizes of four pixels and more give a side of 2 at scale 0.4.
  EXPECT_TRUE(ScaleTemplate(2, Raster(4, 4, 1, 1)));
}

TEST(ScaledTemplateTest, ElevenPairsAreWrittenReadAndRemovedTogether) {
  test::TempRoot root;
  EXPECT_FALSE(ScaledTemplateHeadersExist(4));
  const common::OrRefusal<std::vector<TemplateRaster>> scaled = ScaleTemplate(4, Raster(20, 13, 10, 6));
  ASSERT_TRUE(scaled) << scaled.reason();
  ASSERT_TRUE(WriteScaledTemplates(4, *scaled));
  EXPECT_TRUE(ScaledTemplateHeadersExist(4));
  const common::OrRefusal<std::vector<TemplateRaster>> read = ReadScaledTemplates(4);
  ASSERT_TRUE(read) << read.reason();
  EXPECT_EQ(*read, *scaled);
  // Files are named by image and by scale counted from 1, so test_4_1 is scale 0.4. The header
  // holds width, height, reference column and reference row in fields of equal width and ends with
  // CR LF.
  EXPECT_EQ(test::TempRoot::Read(root.Path() / "c/data/test_4_1.img"),
            " 8             5             4             2 \r\n");

  // Only the pixel file of the last scale goes while its header stays. Reading must then refuse
  // the whole set and name the file, not return ten templates.
  std::filesystem::remove(root.Path() / "c/data/test_4_11.raw");
  const common::OrRefusal<std::vector<TemplateRaster>> broken = ReadScaledTemplates(4);
  ASSERT_FALSE(broken);
  EXPECT_NE(broken.reason().find("test_4_11.raw"), std::string::npos) << broken.reason();
  // One file of the set is already gone at this point, and the removal must still clear the
  // others.
  RemoveScaledTemplates(4);
  EXPECT_FALSE(ScaledTemplateHeadersExist(4));
  EXPECT_FALSE(std::filesystem::exists(root.Path() / "c/data/test_4_5.raw"));
}

}  // namespace
}  // namespace quorv::treematch
