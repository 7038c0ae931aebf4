// Elliptic tree templates: their geometry in an image, the raster cut out of the raw image and
// the files they are kept in.
#include "treematch/templates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/progress.h"
#include "common/text_items.h"
#include "photogrammetry/camera_model.h"
#include "support/image_files.h"
#include "support/temp_root.h"
#include "support/vertical_camera.h"
#include "treematch/template_files.h"

namespace quorv::treematch {
namespace {

using photogrammetry::ImageRecord;
using photogrammetry::XyzRecord;

double Atan2(double y, double x) { return std::atan2(y, x); }

photogrammetry::RotationMatrix Level() { return {1, 0, 0, 0, 1, 0, 0, 0, 1}; }

TEST(TemplateGeometryTest, VerticalCameraAxesDirectionAndPixelSteps) {
  // Camera constant 1, one pixel per image-plane metre, 1024 m above the ground: a point dx east
  // of the nadir at height Z lies at column 5000 + dx / (1024 - Z). With EZA = 512 the ellipse
  // centre lies at 5000 + dx / 512, so the top is dx / 1024 columns left of it.
  const ImageRecord image = test::LevelCamera(1, 0.0, 0.0, 1024.0, 1.0, 1.0);
  struct Case {
    double dx;
    int d_col;
  };
  const std::vector<Case> cases = {{-512.0, 0}, {-614.4, 1}, {1536.0, -2}, {512.0, 0}, {-1024.0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    const auto g = ComputeTemplateGeometry(image, Level(), {c.dx, 0.0, 0.0}, {1.5, 3.0, 512.0}, Atan2);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->record.dCol, c.d_col);
    EXPECT_EQ(g->record.dRow, 0);
    EXPECT_DOUBLE_EQ(g->record.xc, c.dx / 512.0);
    // The top lies from the nadir along +x or -x.
    EXPECT_DOUBLE_EQ(g->record.Theta, c.dx > 0 ? 0.0 : M_PI);
  }

  // Semi-axes of a tree 400 m east and 300 m north of the nadir, 100 m below a camera of
  // constant 0.1: Zd = 30 m of vertical is longer in the image than Tw = 1.5 m across.
  const ImageRecord v = test::VerticalCamera(2, 0.0, 0.0, 100.0);
  const auto g = ComputeTemplateGeometry(v, Level(), {400.0, 300.0, 0.0}, {1.5, 30.0, 0.0}, Atan2);
  ASSERT_TRUE(g);
  EXPECT_NEAR(g->record.A, 0.1 * 500.0 / 70.0 - 0.1 * 500.0 / 100.0, 1e-12);
  EXPECT_NEAR(g->record.B, 0.1 * 1.5 / 100.0, 1e-12);
  EXPECT_NEAR(g->record.Theta, std::atan2(3.0, 4.0), 1e-12);
  EXPECT_EQ(g->record.dCol, 0);
  // With a short vertical extent the ellipse is a circle of the cross semi-axis.
  const auto circle = ComputeTemplateGeometry(v, Level(), {400.0, 300.0, 0.0}, {1.5, 0.0, 0.0}, Atan2);
  ASSERT_TRUE(circle);
  EXPECT_EQ(circle->record.A, circle->record.B);
}

TEST(TemplateFilesTest, HeadersArePrintedNumbers) {
  TemplateRaster raster{20, 13, -3, 6, {}};
  EXPECT_EQ(TemplateHeaderText(raster), " 20 \r\n 13 \r\n-3 \r\n 6 \r\n");
  EXPECT_EQ(ScaledTemplateHeaderText(raster), " 20            13           -3             6 \r\n");
  EXPECT_EQ(TemplateHeaderPath(3), "c:\\data\\temp3.img");
  EXPECT_EQ(ScaledTemplateRasterPath(0, 11), "c:\\data\\test_0_11.raw");
}

TEST(TemplateFilesTest, WrittenPairsReadBackAndBadOnesAreRefused) {
  test::TempRoot root;
  const TemplateRaster raster{3, 2, 1, -1, {1, 2, 3, 4, 5, 6}};
  ASSERT_TRUE(
      WriteTemplate(TemplateHeaderPath(0), TemplateHeaderText(raster), TemplateRasterPath(0), raster));
  ASSERT_TRUE(WriteTemplate(ScaledTemplateHeaderPath(0, 1), ScaledTemplateHeaderText(raster),
                            ScaledTemplateRasterPath(0, 1), raster));
  for (const auto& [header, raw] :
       {std::pair{TemplateHeaderPath(0), TemplateRasterPath(0)},
        std::pair{ScaledTemplateHeaderPath(0, 1), ScaledTemplateRasterPath(0, 1)}}) {
    const common::OrRefusal<TemplateRaster> read = ReadTemplate(header, raw);
    ASSERT_TRUE(read) << read.reason();
    EXPECT_EQ(*read, raster);
  }

  struct Case {
    const char* what;
    std::string header;
    std::string raw;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"short raster", "3\r\n2\r\n1\r\n1\r\n", "12345", "5 bytes, not 6"},
      {"long raster", "3\r\n2\r\n1\r\n1\r\n", "1234567", "c:\\data\\b.raw"},
      {"missing item", "3\r\n2\r\n1\r\n", "123456", "c:\\data\\b.img"},
      {"no number", "3\r\nx\r\n1\r\n1\r\n", "123456", "c:\\data\\b.img"},
      {"zero width", "0\r\n2\r\n1\r\n1\r\n", "", "is not from 1"},
      {"huge side", "3\r\n100000\r\n1\r\n1\r\n", "", "is not from 1"},
      {"negative side", "-3\r\n-2\r\n1\r\n1\r\n", "123456", "is not from 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    root.Write("c/data/b.img", c.header);
    root.Write("c/data/b.raw", c.raw);
    const common::OrRefusal<TemplateRaster> read = ReadTemplate("c:\\data\\b.img", "c:\\data\\b.raw");
    ASSERT_FALSE(read);
    EXPECT_NE(read.reason().find(c.problem), std::string::npos) << read.reason();
  }
  std::filesystem::remove(root.Path() / "c/data/b.raw");
  root.Write("c/data/b.img", "3\r\n2\r\n1\r\n1\r\n");
  EXPECT_FALSE(ReadTemplate("c:\\data\\b.img", "c:\\data\\b.raw"));
}

// The test image of the support files: a ground point dx east and dy north of the projection
// centre at Z = 150 lies at raw column 300 + 5 dx and raw row 299 - 5 dy.
class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TestImage image;
    image.raw_width = 600;
    image.raw_height = 560;
    const auto header = test::WriteTestImage(root_.Path(), image, "t");
    common::TextItemReader reader = common::TextItemReader::FromFile(header);
    std::vector<std::int16_t> kinds(photogrammetry::kImageEntries, 0);
    ASSERT_TRUE(photogrammetry::AppendImageFromHeader(images_, reader, kinds));
  }
  const ImageRecord& Image() const { return images_.ImageRecords[0]; }
  viewer::ImageStore Store() const { return viewer::ImageStore(std::span(images_.ImageRecords.data(), 1)); }

  test::TempRoot root_;
  photogrammetry::ImageSet images_;
};

TEST_F(CaptureTest, TemplateLaidOnTheTopEqualsTheRawImageInsideTheEllipse) {
  struct Case {
    double dx;
    double dy;
    double eza;
  };
  // A top near the nadir, and one 40 m off with the ellipse centre 10 m above it (7 pixels
  // toward the edge).
  for (const Case& c : {Case{4.0, 2.0, 0.0}, Case{40.0, -6.0, 10.0}}) {
    SCOPED_TRACE(c.dx);
    const XyzRecord top{1000.0 + c.dx, 2000.0 + c.dy, 150.0};
    const auto g =
        ComputeTemplateGeometry(Image(), images_.RotationMatrices[0], top, {1.5, 3.0, c.eza}, Atan2);
    ASSERT_TRUE(g);
    const common::OrRefusal<TemplateRaster> t = CaptureEllipticTemplate(0, g->record, Image(), Store());
    ASSERT_TRUE(t) << t.reason();
    const int top_col = static_cast<int>(300 + 5 * c.dx);
    const int top_row = static_cast<int>(299 - 5 * c.dy);
    int inside = 0;
    for (int r = 0; r < t->height; ++r) {
      for (int col = 0; col < t->width; ++col) {
        const std::uint8_t v = t->bytes[static_cast<std::size_t>(col + r * t->width)];
        if (v == 0) continue;
        ++inside;
        const std::uint8_t raw = test::GreyValue(top_col - t->ref_col + col, top_row - t->ref_row + r);
        EXPECT_EQ(v, raw == 0 ? 1 : raw);
      }
    }
    // The cross semi-axis is 7.5 pixels: a disc of 177 pixels when the ellipse is a circle.
    if (c.eza == 0.0) {
      EXPECT_EQ(inside, 177);
      EXPECT_EQ(t->width, 15);
      EXPECT_EQ(t->ref_col, 7);
      EXPECT_EQ(t->ref_row, 7);
    } else {
      EXPECT_EQ(g->record.dCol, -7);
    }
  }
}

TEST_F(CaptureTest, AnEllipseThatDoesNotFitOrAWindowOutsideTheRasterGivesNoTemplate) {
  struct Case {
    const char* what;
    XyzRecord top;
    double tw;
    const char* problem;
  };
  const std::vector<Case> cases = {
      {"wider than the window",
       {1000.0, 2000.0, 150.0},
       12.0,
       "Image template n:o 0 cannot define col borders!"},
      {"near the raster's edge", {1000.0 - 55.0, 2000.0, 150.0}, 1.5, "cannot be cut"},
      {"no pixel inside", {1000.1, 2000.1, 150.0}, 0.01, "cannot define col borders!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto g =
        ComputeTemplateGeometry(Image(), images_.RotationMatrices[0], c.top, {c.tw, 0.0, 0.0}, Atan2);
    ASSERT_TRUE(g);
    const common::OrRefusal<TemplateRaster> t = CaptureEllipticTemplate(0, g->record, Image(), Store());
    ASSERT_FALSE(t);
    EXPECT_NE(t.reason().find(c.problem), std::string::npos) << t.reason();
  }
}

TEST_F(CaptureTest, AZeroPixelInsideIsStoredAsOne) {
  // GreyValue is 0 where c + 3 r is a multiple of 256: raw (256, 256) is at dx = -8.8, dy = 8.6.
  const XyzRecord top{1000.0 - 8.8, 2000.0 + 8.6, 150.0};
  const auto g = ComputeTemplateGeometry(Image(), images_.RotationMatrices[0], top, {1.5, 0.0, 0.0}, Atan2);
  ASSERT_TRUE(g);
  const common::OrRefusal<TemplateRaster> t = CaptureEllipticTemplate(0, g->record, Image(), Store());
  ASSERT_TRUE(t);
  EXPECT_EQ(test::GreyValue(256, 256), 0);
  EXPECT_EQ(t->bytes[static_cast<std::size_t>(t->ref_col + t->ref_row * t->width)], 1);
}

TEST_F(CaptureTest, ACaptureKeepsTheTemplatesItCutAndClearsAndListsTheOthers) {
  // Image 0 gets its template; image 1 has no geometry and image 2 a window off the raster, so
  // both lose the template files an earlier capture left.
  for (int i = 0; i < 3; ++i) images_.ImageRecords[static_cast<std::size_t>(i)] = Image();
  const auto near = ComputeTemplateGeometry(Image(), images_.RotationMatrices[0], {1004.0, 2002.0, 150.0},
                                            {1.5, 3.0, 0.0}, Atan2);
  const auto edge = ComputeTemplateGeometry(Image(), images_.RotationMatrices[0], {945.0, 2000.0, 150.0},
                                            {1.5, 0.0, 0.0}, Atan2);
  ASSERT_TRUE(near && edge);
  for (int i = 1; i < 3; ++i) {
    ASSERT_TRUE(WriteTemplate(TemplateHeaderPath(i), "1\r\n1\r\n0\r\n0\r\n", TemplateRasterPath(i),
                              TemplateRaster{1, 1, 0, 0, {7}}));
  }
  std::vector<int> drawn;
  const std::function<void(const overlay::DrawOps&)> draw = [&](const overlay::DrawOps& ops) {
    drawn.push_back(ops.front().tile);
  };
  int events = 0;
  common::Progress progress;
  progress.let_events_through = [&] { ++events; };
  const std::vector<overlay::TileRecord> tiles(3, overlay::TileRecord{0, 0, 100, 100, 1.0, 1.0});
  const TemplateCaptureReport report = CaptureTemplates(
      std::vector<std::optional<TemplateGeometry>>{near, std::nullopt, edge}, images_, tiles, draw, progress);

  EXPECT_EQ(report.failed, (std::vector<int>{1, 2}));
  ASSERT_EQ(report.problems.size(), 2u);
  EXPECT_EQ(report.problems[0], "Image 1: the tree top cannot be projected into it.");
  EXPECT_NE(report.problems[1].find("cannot be cut"), std::string::npos) << report.problems[1];
  EXPECT_TRUE(ReadTemplate(TemplateHeaderPath(0), TemplateRasterPath(0)));
  for (int i = 1; i < 3; ++i) {
    EXPECT_FALSE(std::filesystem::exists(common::MapPath(TemplateHeaderPath(i))));
    EXPECT_FALSE(std::filesystem::exists(common::MapPath(TemplateRasterPath(i))));
  }
  EXPECT_EQ(drawn, (std::vector<int>{0, 2}));  // marked before it is cut, also when the cut fails
  EXPECT_EQ(events, 2);
  // The coordinate file has every geometry found, the one whose cut failed too, each under its
  // own image's index.
  const common::ProgramFileText coordinates = common::ReadProgramFile(kImageCoordsTestFile);
  ASSERT_TRUE(coordinates.content) << coordinates.problem;
  std::string expected;
  for (const std::string& line :
       ImageCoordsTestLines(std::vector<std::optional<TemplateGeometry>>{near, std::nullopt, edge})) {
    expected += line + "\r\n";
  }
  EXPECT_NE(expected.find(" 2 "), std::string::npos);
  EXPECT_EQ(*coordinates.content, expected);
}

TEST(ImageCoordsTestLinesTest, CoordinatesThenTopsAndCentresInPrintZones) {
  TemplateGeometry a;
  a.top = {0.0125, -0.5};
  a.centre = {0.0125, -0.25};
  TemplateGeometry b;
  b.top = {-1.25, 2.0};
  b.centre = {-1.5, 2.0};
  const std::vector<std::string> lines =
      ImageCoordsTestLines(std::vector<std::optional<TemplateGeometry>>{a, b});
  const std::vector<std::string> expected = {
      "0.0125000 -0.5000000",
      "-1.2500000 2.0000000",
      " 0             .0125        -.5           TreeTop",
      " 0             .0125        -.25          EllipseCenter",
      " 1            -1.25          2            TreeTop",
      " 1            -1.5           2            EllipseCenter",
  };
  EXPECT_EQ(lines, expected);
  // An image whose tree top cannot be projected has no lines; the later ones keep their index.
  const std::vector<std::string> skipped =
      ImageCoordsTestLines(std::vector<std::optional<TemplateGeometry>>{std::nullopt, a, std::nullopt, b});
  const std::vector<std::string> expected_skipped = {
      "0.0125000 -0.5000000",
      "-1.2500000 2.0000000",
      " 1             .0125        -.5           TreeTop",
      " 1             .0125        -.25          EllipseCenter",
      " 3            -1.25          2            TreeTop",
      " 3            -1.5           2            EllipseCenter",
  };
  EXPECT_EQ(skipped, expected_skipped);
}

}  // namespace
}  // namespace quorv::treematch
