#include "products/sub_images.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "photogrammetry/image_header.h"
#include "products/ortho_source.h"
#include "support/coded_raster.h"
#include "support/temp_root.h"

namespace quorv::products {
namespace {

using test::Decode;
using test::PlaneCamera;
using test::SourcePixel;

// The camera: 1 m a pixel, ground (X, Y) at full column 20 + X - 1000 and upward row
// 15 + Y - 2000 of a 40 x 30 image. The box of 6 x 4 m about (1000, 2000) covers columns 17 .. 23
// and upward rows 13 .. 17: 7 x 5 pixels from column 17, row 12 (from the top).
constexpr SubImageRequest kRequest{1000.0, 2000.0, 160.0, 3.0, 2.0, "unused"};

PlaneCamera Cropped() {
  PlaneCamera camera;
  camera.name = "cropped";
  camera.id = 2;
  camera.column_offset = 5;
  camera.row_offset = 3;
  camera.raw_width = 30;
  camera.raw_height = 20;
  return camera;
}

TEST(SubImageBox, ShiftsABoxThatReachesPastAnEdgeBackInside) {
  struct Case {
    const char* name;
    PlaneCamera camera;
    double X, Y, buff_ew;
    SubImageBox expected;
  };
  for (const Case& c : {
           Case{"inside", PlaneCamera{}, 1000.0, 2000.0, 3.0, {17, 12, 7, 5}},
           Case{"past the left edge", PlaneCamera{}, 981.0, 2000.0, 3.0, {0, 12, 7, 5}},
           Case{"past the bottom", PlaneCamera{}, 1000.0, 1985.0, 3.0, {17, 25, 7, 5}},
           Case{"past the right edge", PlaneCamera{}, 1018.0, 2000.0, 3.0, {33, 12, 7, 5}},
           Case{"past the top", PlaneCamera{}, 1000.0, 2013.0, 3.0, {17, 0, 7, 5}},
           Case{"cropped, inside", Cropped(), 1000.0, 2000.0, 3.0, {17, 12, 7, 5}},
           Case{"cropped, past its left edge", Cropped(), 981.0, 2000.0, 3.0, {5, 12, 7, 5}},
           Case{"cropped, past its top", Cropped(), 1000.0, 2013.0, 3.0, {17, 3, 7, 5}},
       }) {
    SCOPED_TRACE(c.name);
    const photogrammetry::ImageRecord image = c.camera.Record();
    const common::OrRefusal<SubImageBox> box = SubImageBoxOf(
        0, image, photogrammetry::ComputeRotationMatrix(image), {c.X, c.Y, 160.0, c.buff_ew, 2.0, ""});
    ASSERT_TRUE(box) << box.reason();
    EXPECT_EQ(*box, c.expected);
  }
  const photogrammetry::ImageRecord image = Cropped().Record();
  EXPECT_EQ(SubImageBoxOf(3, image, photogrammetry::ComputeRotationMatrix(image),
                          {1000.0, 2000.0, 160.0, 15.0, 2.0, ""})
                .reason(),
            "Image 3 (id 2): the box of 31 x 5 pixels is larger than the image");
}

class SubImagesTest : public ::testing::Test {
 protected:
  void Add(const photogrammetry::ImageRecord& record) {
    const auto k = static_cast<std::size_t>(set_.ImageCount++);
    set_.ImageRecords[k] = record;
    set_.RotationMatrices[k] = photogrammetry::ComputeRotationMatrix(record);
  }
  test::TempRoot root_;
  photogrammetry::ImageSet set_;
};

// Each image gives a grey cut-out (the first byte of every pixel) and a colour one, and headers
// that load into the image set and place the cut-out in its full image: the box centre projects
// onto the same source pixel through the cut-out as through the whole raster.
TEST_F(SubImagesTest, CutOutsLoadAsImagesOfTheirOwn) {
  PlaneCamera whole;
  Add(whole.Write());
  Add(Cropped().Write());
  ASSERT_EQ(WriteSubImages(set_, kRequest), std::nullopt);
  struct Case {
    std::int32_t id;
    SourcePixel first;  // the raw pixel at the cut-out's top-left
  };
  for (const Case& c : {Case{1, {17, 12}}, Case{2, {12, 9}}}) {
    SCOPED_TRACE(c.id);
    const std::string grey = test::TempRoot::Read(common::MapPath(SubImageRawPath(c.id, false)));
    const std::string colour = test::TempRoot::Read(common::MapPath(SubImageRawPath(c.id, true)));
    ASSERT_EQ(grey.size(), 35u);
    ASSERT_EQ(colour.size(), 105u);
    EXPECT_EQ(Decode(reinterpret_cast<const std::uint8_t*>(colour.data())), c.first);
    EXPECT_EQ(static_cast<std::uint8_t>(grey[0]), static_cast<std::uint8_t>(colour[0]));
    EXPECT_EQ(static_cast<std::uint8_t>(grey[34]), static_cast<std::uint8_t>(colour[102]));
    for (const bool in_colour : {false, true}) {
      photogrammetry::ImageSet loaded;
      std::vector<std::int16_t> kinds(photogrammetry::kImageEntries);
      common::TextItemReader reader =
          common::TextItemReader::FromFile(common::MapPath(SubImageHeaderPath(c.id, in_colour)));
      ASSERT_EQ(photogrammetry::AppendImageFromHeader(loaded, reader, kinds), 0);
      const photogrammetry::ImageRecord& cut = loaded.ImageRecords[0];
      EXPECT_EQ(cut.RawImagePath, SubImageRawPath(c.id, in_colour));
      EXPECT_EQ(cut.ColourFlag, in_colour ? 1 : 0);
      EXPECT_EQ(cut.RawWidth, 7.0);
      EXPECT_EQ(cut.RawHeight, 5.0);
      EXPECT_EQ(cut.ColumnOffset, 17.0);
      EXPECT_EQ(cut.RowOffset, 12.0);
      EXPECT_EQ(cut.FullWidth, 40);
      EXPECT_EQ(cut.DefaultCentreColumn, 300);
      EXPECT_EQ(cut.A0, 20.0);
      EXPECT_TRUE(photogrammetry::CheckImageHeader(0, cut).empty());
      if (!in_colour) continue;
      // The box centre lies at full column 20, upward row 15: cut-out pixel (3, 2), the whole
      // raster's pixel (20, 14).
      SourcePixels source(std::span(&cut, 1));
      ASSERT_EQ(source.Open(0), std::nullopt);
      const std::optional<RawPixel> pixel = NearestRawPixel(cut, 20.0, 15.0);
      ASSERT_EQ(pixel, (RawPixel{3, 2}));
      EXPECT_EQ(Decode(source.At(0, *pixel)),
                (SourcePixel{20 - (c.id == 2 ? 5 : 0), 14 - (c.id == 2 ? 3 : 0)}));
    }
  }
}

TEST_F(SubImagesTest, RefusesBeforeWritingAnything) {
  PlaneCamera colour;
  PlaneCamera grey = Cropped();
  grey.colour = false;
  Add(colour.Write());
  Add(grey.Write());
  EXPECT_EQ(WriteSubImages(set_, kRequest)->reason,
            "Image 1 (id 2) is grey (colour flag 0), and this command needs colour images");
  EXPECT_FALSE(std::filesystem::exists(common::MapPath(SubImageHeaderPath(1, false))));
  photogrammetry::ImageSet empty;
  EXPECT_EQ(WriteSubImages(empty, kRequest), std::nullopt);
}

// A cut-out whose raster cannot be written leaves no header naming it: the header is written
// only after its raster.
TEST_F(SubImagesTest, NoHeaderNamesARasterThatWasNotWritten) {
  PlaneCamera camera;
  Add(camera.Write());
  std::filesystem::create_directories(
      common::MapPath(SubImageRawPath(1, false)));  // the raster cannot be written
  const std::optional<common::Refusal> refusal = WriteSubImages(set_, kRequest);
  ASSERT_TRUE(refusal);
  EXPECT_NE(refusal->reason.find("B4_1.raw"), std::string::npos) << refusal->reason;
  EXPECT_FALSE(std::filesystem::exists(common::MapPath(SubImageHeaderPath(1, false))));
  EXPECT_FALSE(std::filesystem::exists(common::MapPath(SubImageHeaderPath(1, true))));
}

TEST_F(SubImagesTest, WarnsOfImagesThatShareAnId) {
  PlaneCamera camera;
  Add(camera.Record());
  EXPECT_EQ(SharedIdWarning(set_), "");
  camera.id = 5;
  Add(camera.Record());
  camera.id = 1;
  Add(camera.Record());
  EXPECT_EQ(SharedIdWarning(set_),
            "Images 0 and 2 have the same id 1: the files of image 2 replace those of image 0.");
}

TEST_F(SubImagesTest, RequestFileGivesItsFirstRecord) {
  const std::filesystem::path file =
      root_.Write("c/data/box.txt", "1000.5, 2000 ,160,3,2,\"any, text\"\r\n1,2,3,4,5,second\r\n");
  const SubImageRequest request = ReadSubImageRequest(file);
  EXPECT_EQ(request.X, 1000.5);
  EXPECT_EQ(request.BuffNS, 2.0);
  EXPECT_EQ(request.FileName, "any, text");
  for (const char* bad : {"1000,2000,160,3\r\n", "1000,2000,x,3,2,f\r\n", "1000,2000,160,-3,2,f\r\n",
                          "1e999,2000,160,3,2,f\r\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ReadSubImageRequest(root_.Write("c/data/bad.txt", bad)), common::InputError);
  }
}

}  // namespace
}  // namespace quorv::products
