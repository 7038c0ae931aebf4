#include "products/ortho_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

#include "common/errors.h"
#include "support/coded_raster.h"
#include "support/temp_root.h"

namespace quorv::products {
namespace {

using test::Decode;
using test::PlaneCamera;
using test::SourcePixel;

TEST(NearestRawPixel, TakesTheCropOffsetsAndRoundsHalvesToEven) {
  PlaneCamera whole;  // 40 x 30, the raw raster is the full image
  PlaneCamera cropped;
  cropped.column_offset = 5;
  cropped.row_offset = 3;
  cropped.raw_width = 30;
  cropped.raw_height = 20;
  struct Case {
    const char* name;
    photogrammetry::ImageRecord record;
    double col, row_up;
    std::optional<RawPixel> expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c : {
           Case{"whole: row counted from the top", whole.Record(), 0.0, 0.0, RawPixel{0, 29}},
           Case{"whole: top-left pixel", whole.Record(), 0.4, 29.4, RawPixel{0, 0}},
           Case{"halves go to even", whole.Record(), 2.5, 3.5, RawPixel{2, 25}},
           Case{"odd halves", whole.Record(), 3.5, 2.5, RawPixel{4, 27}},
           Case{"crop: offsets come off", cropped.Record(), 5.0, 26.0, RawPixel{0, 0}},
           Case{"crop: outside to the left is negative", cropped.Record(), 4.0, 6.0, RawPixel{-1, 20}},
           Case{"not finite", whole.Record(), inf, 0.0, std::nullopt},
           Case{"NaN", whole.Record(), 1.0, std::nan(""), std::nullopt},
           Case{"beyond addressing", whole.Record(), 1e300, 0.0, std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NearestRawPixel(c.record, c.col, c.row_up), c.expected);
    if (c.expected) {
      const photogrammetry::XyRecord back = FullImagePosition(
          c.record, static_cast<double>(c.expected->column), static_cast<double>(c.expected->row));
      EXPECT_EQ(NearestRawPixel(c.record, back.X, back.Y), c.expected);
    }
  }
}

class SourcePixelsTest : public ::testing::Test {
 protected:
  test::TempRoot root_;
};

// Every pixel of a row comes from one read of the row, whatever order the pixels are asked in;
// a pixel outside the raster is nullptr and costs nothing.
TEST_F(SourcePixelsTest, ReadsEachRowOnceAndGivesThePixelsBytes) {
  PlaneCamera camera;
  camera.raw_width = 7;
  camera.raw_height = 5;
  const std::vector<photogrammetry::ImageRecord> records{camera.Write()};
  SourcePixels source(records);
  ASSERT_EQ(source.Open(0), std::nullopt);
  EXPECT_EQ(source.BytesPerPixel(0), 3);
  for (int pass = 0; pass < 2; ++pass) {
    for (int c = 6; c >= 0; --c) {
      for (int r = 0; r < 5; ++r) {
        const std::uint8_t* pixel = source.At(0, {c, r});
        ASSERT_NE(pixel, nullptr);
        EXPECT_EQ(Decode(pixel), (SourcePixel{c, r}));
      }
    }
  }
  EXPECT_EQ(source.RowsRead(), 5);
  EXPECT_EQ(source.KeptBytes(), 5 * 7 * 3);
  for (const RawPixel outside : {RawPixel{-1, 0}, RawPixel{7, 0}, RawPixel{0, -1}, RawPixel{0, 5}}) {
    EXPECT_EQ(source.At(0, outside), nullptr);
  }
  EXPECT_EQ(source.RowsRead(), 5);
}

// In groups, the first row asked for in a group brings the group's unread rows with it (the last
// group cut short by the raster's end), and rows read before are not read again; in rows lent
// by the caller, a second reader finds the pixels at the same place.
TEST_F(SourcePixelsTest, ReadsRowsInGroupsIntoLentRows) {
  PlaneCamera camera;
  camera.raw_width = 6;
  camera.raw_height = 11;
  const std::vector<photogrammetry::ImageRecord> records{camera.Write()};
  RowMemory rows;
  SourcePixels source(records);
  source.KeepRowsIn(0, rows);
  source.ReadInGroupsOf(0, 4);
  ASSERT_EQ(source.Open(0), std::nullopt);
  struct Step {
    int row;
    std::int64_t rows_read;  // after asking for a pixel of the row
  };
  // Row 6 brings the group 4..7, row 9 the group 8..10 (cut short), row 3 the group 0..3.
  for (const Step step :
       {Step{6, 4}, Step{5, 4}, Step{9, 7}, Step{10, 7}, Step{3, 11}, Step{0, 11}, Step{7, 11}}) {
    SCOPED_TRACE(step.row);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(Decode(source.At(0, {c, step.row})), (SourcePixel{c, step.row}));
    EXPECT_EQ(source.RowsRead(), step.rows_read);
  }
  EXPECT_EQ(source.KeptBytes(), 11 * 6 * 3);
  ASSERT_NE(rows.Data(), nullptr);
  EXPECT_EQ(source.At(0, {2, 9}), rows.Data() + (9 * 6 + 2) * 3);

  // A row kept before ends the read: row 2 alone, then in groups of 4 rows 0 and 1 together,
  // and row 3 alone.
  SourcePixels again(records);
  ASSERT_EQ(again.Open(0), std::nullopt);
  again.At(0, {0, 2});
  again.ReadInGroupsOf(0, 4);
  for (const Step step : {Step{0, 3}, Step{1, 3}, Step{3, 4}, Step{2, 4}}) {
    SCOPED_TRACE(step.row);
    EXPECT_EQ(Decode(again.At(0, {1, step.row})), (SourcePixel{1, step.row}));
    EXPECT_EQ(again.RowsRead(), step.rows_read);
  }
}

// Over the budget the rows of the other images go first, then the image's own; the pixels are
// the same either way.
TEST_F(SourcePixelsTest, BudgetBoundsTheKeptRows) {
  PlaneCamera first;
  first.name = "first";
  first.raw_width = 10;
  first.raw_height = 8;
  PlaneCamera second = first;
  second.name = "second";
  const std::vector<photogrammetry::ImageRecord> records{first.Write(), second.Write()};
  const std::int64_t row_bytes = 30;
  SourcePixels source(records, 3 * row_bytes);
  ASSERT_EQ(source.Open(0), std::nullopt);
  ASSERT_EQ(source.Open(1), std::nullopt);
  for (int r = 0; r < 8; ++r) {
    EXPECT_EQ(Decode(source.At(0, {r, r})), (SourcePixel{r, r}));
    EXPECT_EQ(Decode(source.At(1, {9 - r, r})), (SourcePixel{9 - r, r}));
    EXPECT_LE(source.KeptBytes(), 3 * row_bytes);
  }
  EXPECT_EQ(source.PeakKeptBytes(), 3 * row_bytes);
}

TEST_F(SourcePixelsTest, OpenRefusesWhatCannotServeNamingTheImage) {
  PlaneCamera grey;
  grey.name = "grey";
  grey.colour = false;
  grey.id = 77;
  PlaneCamera short_file;
  short_file.name = "short";
  PlaneCamera missing;
  missing.name = "missing";
  photogrammetry::ImageRecord odd_flag = grey.Record();
  odd_flag.ColourFlag = 2;
  const std::vector<photogrammetry::ImageRecord> records{grey.Write(), short_file.Record(), missing.Record(),
                                                         odd_flag};
  std::vector<std::uint8_t> rows = test::CodedRaster(40, 29, true);
  test::WriteProgramBytes("c:\\data\\short.raw", rows);
  SourcePixels source(records);
  struct Case {
    int image;
    std::optional<bool> colour;
    std::string expected_part;
  };
  for (const Case& c :
       {Case{0, true, "Image 0 (id 77) is grey (colour flag 0), and this command needs colour"},
        Case{1, std::nullopt, "holds 29 of its 30 rows"}, Case{2, std::nullopt, "Image 2 (id 1): Raw image"},
        Case{3, std::nullopt, "colour flag 2"}, Case{4, std::nullopt, "not in the set"}}) {
    SCOPED_TRACE(c.image);
    const std::optional<common::Refusal> refused = source.Open(c.image, c.colour);
    ASSERT_TRUE(refused.has_value());
    EXPECT_NE(refused->reason.find(c.expected_part), std::string::npos) << refused->reason;
  }
  EXPECT_EQ(source.Open(0, false), std::nullopt);
  EXPECT_EQ(source.At(1, {0, 0}), nullptr);  // never opened
}

TEST_F(SourcePixelsTest, RowLostAfterOpeningIsAnInputError) {
  PlaneCamera camera;
  const std::vector<photogrammetry::ImageRecord> records{camera.Write()};
  SourcePixels source(records);
  ASSERT_EQ(source.Open(0), std::nullopt);
  std::filesystem::resize_file(common::MapPath(camera.Record().RawImagePath), 40 * 3 * 10);
  EXPECT_NE(source.At(0, {0, 9}), nullptr);
  EXPECT_THROW(source.At(0, {0, 10}), common::InputError);
}

}  // namespace
}  // namespace quorv::products
