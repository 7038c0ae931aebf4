#include "products/ortho_close_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_writing.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "photogrammetry/image_header.h"
#include "products/sub_images.h"
#include "support/coded_raster.h"
#include "support/raster_files.h"
#include "support/temp_root.h"

namespace quorv::products {
namespace {

using test::Decode;
using test::DownCamera;
using test::SourcePixel;

constexpr double kPi = 3.14159265358979323846;

class CloseRangeTest : public ::testing::Test {
 protected:
  // Writes the camera's header and raster into c:\data\G6 and adds its table record.
  void AddCamera(const std::string& name, const photogrammetry::ImageRecord& record,
                 bool write_raster = true) {
    const std::string header = "c:\\data\\G6\\" + name + ".hdr";
    ASSERT_FALSE(common::WriteProgramLines(header, ImageHeaderLines(record)));
    if (write_raster)
      test::WriteProgramBytes(record.RawImagePath, test::CodedRaster(80, 80, record.ColourFlag == 1));
    AddRecord(record.ImageId, record.CameraConstant, 0.0, record.X0, record.Y0, record.Z0, name, header);
  }
  void AddRecord(std::int32_t id, double c, double omega, double x0, double y0, double z0,
                 const std::string& name, const std::string& header) {
    table_ += std::to_string(id) + ",0," + common::FormatGeneral(c) + "," + common::FormatGeneral(omega) +
              ",0,0," + common::FormatGeneral(x0) + "," + common::FormatGeneral(y0) + "," +
              common::FormatGeneral(z0) + "," + name + ",\"" + header + "\",G6\r\n";
  }
  common::OrRefusal<CloseRangeMosaic> Make() {
    EXPECT_FALSE(common::WriteProgramLines(site_.CameraTable, {table_}));
    return MakeCloseRangeBlock(site_, models_, {});
  }

  test::TempRoot root_;
  heightmodels::RasterHeightModels models_;
  std::string table_;
  // 1 m x 1 m from (100, 200) at 1/16 m: 17 x 17 pixels; blocks of 0.25 m (5 pixels) centred on
  // 100, 100.25, ... 101 each way, block n covering mosaic columns 4n - 2 .. 4n + 2.
  CloseRangeSite site_{
      100.0, 200.0, 1.0, 1.0, 0.0625, 0.25, 140.5, "c:\\data\\cam_g6.csv", "c:\\data\\G6\\ImaFiles"};
};

// Camera A (nadir 99.5, 200.5) passes the blocks centred on X = 100 and 100.25, camera B (nadir
// 101, 200.5) the others; a camera with c = 0.153 first in the table has no say. Mosaic pixel
// (i, j), centred on (100.03125 + i / 16, 200.03125 + j / 16), comes from A's column 48 + i or
// B's 24 + i, upward row 32 + j; column 6, shared by the blocks at 100.25 and 100.5, is B's.
TEST_F(CloseRangeTest, EachBlockFromTheFirstCameraThatSeesItsNinePoints) {
  AddRecord(500, 0.153, 0.0, 100.5, 200.5, 300.0, "aerial", "c:\\data\\G6\\none.hdr");
  AddCamera("a", DownCamera("a", 601, 99.5, 200.5));
  AddCamera("b", DownCamera("b", 602, 101.0, 200.5));
  const std::filesystem::path foreign = root_.Write("c/data/G6/ImaFiles/other.txt", "kept");
  const common::OrRefusal<CloseRangeMosaic> made = Make();
  ASSERT_TRUE(made) << made.reason();
  EXPECT_EQ(made->mosaic.Size(), (OrthoSize{17, 17}));
  EXPECT_EQ(made->blocks, 25);
  EXPECT_EQ(made->filled, 25);
  EXPECT_EQ(made->failed, 0);
  for (int j = 0; j < 17; ++j) {
    for (int i = 0; i < 17; ++i) {
      SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
      EXPECT_EQ(Decode(made->mosaic.Pixel(i, j)), (SourcePixel{i <= 5 ? 48 + i : 24 + i, 79 - (32 + j)}));
    }
  }
  // The last block's camera is B; its header records the ninth test point at the fallback height.
  EXPECT_EQ(made->point_header, "c:\\data\\G6\\ImaFiles\\G6_b.txt");
  EXPECT_EQ(test::TempRoot::Read(common::MapPath(made->point_header)),
            "602,c:\\data\\G6\\b.hdr,101.125,201.125,140.5\r\n");
  EXPECT_TRUE(std::filesystem::exists(foreign));
  EXPECT_FALSE(std::filesystem::exists(common::MapPath("c:\\data\\G6\\ImaFiles\\G6_a.txt")));
}

// Blocks of 5 pixels (0.3125 m at 1/16 m), whose half is not a whole number of pixels: block n
// starts at mosaic column 5n - 2 (its first pixel, centred half a pixel west of that column's
// centre) and neighbouring blocks share one column, as whole-pixel halves do. Mosaic pixel (i, j)
// then shows the ground half a pixel south-west of its centre: camera column 31.75 + i, upward row
// 31.75 + j, so every column and row is filled from column 32 + i and upward row 32 + j.
TEST_F(CloseRangeTest, BlocksOfAnOddPixelCountFillEveryColumnAndRow) {
  site_.BlockSize = 0.3125;
  AddCamera("c", DownCamera("c", 604, 100.5, 200.5));
  const common::OrRefusal<CloseRangeMosaic> made = Make();
  ASSERT_TRUE(made) << made.reason();
  EXPECT_EQ(made->blocks, 16);
  EXPECT_EQ(made->filled, 16);
  for (int j = 0; j < 17; ++j) {
    for (int i = 0; i < 17; ++i) {
      SCOPED_TRACE(std::to_string(i) + ", " + std::to_string(j));
      EXPECT_EQ(Decode(made->mosaic.Pixel(i, j)), (SourcePixel{32 + i, 79 - (32 + j)}));
    }
  }
}

// A camera whose raster cannot be read leaves its blocks empty and counted; the other blocks are
// made. A grey image, and a missing table, refuse the run.
TEST_F(CloseRangeTest, FailedBlocksStayEmptyAndAreCounted) {
  AddCamera("a", DownCamera("a", 601, 99.5, 200.5), false);
  AddCamera("b", DownCamera("b", 602, 101.0, 200.5));
  const common::OrRefusal<CloseRangeMosaic> made = Make();
  ASSERT_TRUE(made) << made.reason();
  EXPECT_EQ(made->failed, 10);
  EXPECT_EQ(made->filled, 15);
  EXPECT_EQ(Decode(made->mosaic.Pixel(5, 8)), SourcePixel{});
  EXPECT_EQ(Decode(made->mosaic.Pixel(6, 8)), (SourcePixel{30, 39}));
  const std::string message = CloseRangeEndMessage("c:\\data\\cr.raw", *made);
  EXPECT_EQ(message.substr(0, message.find('\n')), "c:\\data\\cr.raw written");
  EXPECT_NE(message.find("10 of 25 blocks could not be made"), std::string::npos) << message;
  EXPECT_NE(message.find("a.raw"), std::string::npos) << message;

  photogrammetry::ImageRecord grey = DownCamera("g", 603, 101.0, 200.5);
  grey.ColourFlag = 0;
  AddCamera("g", grey);
  EXPECT_EQ(Make().reason(),
            "Camera record 3 of c:\\data\\cam_g6.csv (id 603) is grey (colour flag 0), and "
            "this command needs colour images");
  site_.CameraTable = "c:\\data\\none.csv";
  EXPECT_FALSE(MakeCloseRangeBlock(site_, models_, {}));
}

// A grey camera is named by its record in the table, which the operator can find there, not by
// its place among the cameras the run may use (a camera of another constant comes first here).
TEST_F(CloseRangeTest, AGreyCameraIsNamedByItsTableRecord) {
  AddRecord(500, 0.153, 0.0, 100.5, 200.5, 300.0, "aerial", "c:\\data\\G6\\none.hdr");
  AddCamera("a", DownCamera("a", 601, 99.5, 200.5));
  photogrammetry::ImageRecord grey = DownCamera("g", 603, 101.0, 200.5);
  grey.ColourFlag = 2;
  AddCamera("g", grey);
  EXPECT_EQ(Make().reason(),
            "Camera record 3 of c:\\data\\cam_g6.csv (id 603) is neither grey nor colour "
            "(colour flag 2), and this command needs colour images");
}

// The heights of the test points: the model's where it has one (a height above 120 m becomes the
// fallback), the fallback where it has none; a point behind the camera fails the test at once.
TEST_F(CloseRangeTest, TestPointsTakeTheModelOrTheFallbackHeight) {
  const photogrammetry::CameraRecord camera{1,     0.007, 0.0, 0.0,     0.0, 100.0,
                                            200.0, 300.0, "c", "c.hdr", "p", 1};
  const photogrammetry::RotationMatrix down = photogrammetry::ComputeRotationMatrix(0.0, 0.0, 0.0);
  struct Case {
    float model;  // the one cell under all nine points
    double z, fallback;
  };
  for (const Case& c : {Case{99.99f, 99.99f, 140.5}, Case{120.0f, 120.0, 140.5}, Case{150.0f, 150.0, 150.0},
                        Case{-9999.0f, 140.5, 140.5}}) {
    SCOPED_TRACE(c.model);
    heightmodels::InstallRasterDem(
        models_, heightmodels::ReadRasterModel(
                     test::WriteRasterModel("dem", 1, 1, "100", "200.5", "1", {c.model}), 0.0f));
    double fallback = 140.5;
    const BlockTest test = TestBlockCamera(camera, down, 100.0, 200.0, 0.125, models_, fallback);
    EXPECT_TRUE(test.passed);
    EXPECT_EQ(test.last_point.X, 100.125);
    EXPECT_EQ(test.last_point.Z, static_cast<double>(static_cast<float>(c.z)));
    EXPECT_EQ(fallback, static_cast<double>(static_cast<float>(c.fallback)));
  }
  models_ = {};
  const photogrammetry::RotationMatrix up = photogrammetry::ComputeRotationMatrix(kPi, 0.0, 0.0);
  double fallback = 140.5;
  const BlockTest behind = TestBlockCamera(camera, up, 100.0, 200.0, 0.125, models_, fallback);
  EXPECT_FALSE(behind.passed);
  EXPECT_EQ(behind.last_point.X, 99.875);
  EXPECT_EQ(behind.last_point.Y, 199.875);
  EXPECT_EQ(behind.last_point.Z, 140.5);
}

}  // namespace
}  // namespace quorv::products
