// The back-projection and point-grid exports, called through the run-time loader on the built
// library: back-projection against the program's own camera model, grids against hand-written
// files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_header.h"
#include "support/temp_root.h"

namespace quorv::numlib {
namespace {

// The cell values start at 1 and a point outside the raster gets 0, so a negative mark can't be
// mistaken for a result: finding it afterwards proves the library left that element alone.
constexpr float kUntouched = -42.0F;
// The two sizes differ, so swapping rows and columns changes results. Keeping the columns below
// 100, the row step in CellValue, stops two cells of one band from sharing a value.
constexpr int kRows = 60, kColumns = 80;

// Every cell and band of the raster holds a value that names it, 0 nowhere.
double CellValue(int row, int column, int band) { return 1 + row * 100 + column + band * 0.125; }

// The layout ComputeBkProj is given: rows from the top, columns within a row, the nine bands of a
// cell side by side. Row 5, column 15, band 4 is element (5 * 80 + 15) * 9 + 4 = 3739 and holds
// 516.5. The values are eighths below 6000, which a float holds exactly, so the tests can compare
// with EXPECT_EQ.
std::vector<double> NamedRaster() {
  std::vector<double> raster(static_cast<std::size_t>(kRows * kColumns * 9));
  for (int r = 0; r < kRows; ++r) {
    for (int s = 0; s < kColumns; ++s) {
      for (int b = 0; b < 9; ++b)
        raster[static_cast<std::size_t>((r * kColumns + s) * 9 + b)] = CellValue(r, s, b);
    }
  }
  return raster;
}

class BackProjectionTest : public ::testing::Test {
 protected:
  calc::CalcLibrary library_;
};

TEST_F(BackProjectionTest, PointsReadTheBandAtTheCellTheCameraModelProjectsThemTo) {
  // The fixed seed repeats the same cameras and points on every run, so the bounds on the inside
  // count below can't fail by chance.
  std::mt19937 random(71);
  std::uniform_real_distribution<double> angle(-0.3, 0.3), spread(-60, 60);
  const std::vector<double> raster = NamedRaster();
  for (int camera = 0; camera < 4; ++camera) {
    SCOPED_TRACE(camera);
    photogrammetry::ImageRecord image;
    image.Omega = angle(random);
    image.Phi = angle(random);
    // Ten times the tilt range, up to 3 radians either way, so the image is turned through almost
    // the full circle while the camera still looks down.
    image.Kappa = angle(random) * 10;
    image.X0 = 1000 + spread(random);
    image.Y0 = 2000 + spread(random);
    image.Z0 = 900;
    image.CameraConstant = 0.12;
    image.A1 = 8000 + 10 * camera;
    image.A2 = 15;
    image.A0 = 3000.25;
    image.B1 = -12;
    image.B2 = 8010;
    image.B0 = 2000.75;
    const photogrammetry::RotationMatrix rotation = photogrammetry::ComputeRotationMatrix(image);
    // The constant of each affine row comes after its two factors, at places 2 and 5, not first as
    // the names A0 and B0 might suggest.
    const double io[] = {image.A1, image.A2, image.A0, image.B1, image.B2, image.B0};
    const double eo[] = {image.Omega, image.Phi, image.Kappa,         image.X0,
                         image.Y0,    image.Z0,  image.CameraConstant};
    // The raster's first column and top row, put where the centre of the image's ground lands.
    const auto centre = photogrammetry::ProjectToPixel(image, rotation, 1000, 2000, 100);
    ASSERT_TRUE(centre);
    // Whole-number origins put the ground centre near column 40 and row 30, the middle of the
    // raster, whatever the camera's angles are.
    const double first_column = std::floor(centre->X) - kColumns / 2;
    const double first_row_up = std::floor(centre->Y) + kRows / 2;
    // The order is rows, first column, top row, columns. The top row is given in upward pixel
    // coordinates, so raster rows count down from it.
    const double ip[] = {kRows, first_column, first_row_up, kColumns};

    std::vector<double> points;
    for (int p = 0; p < 300; ++p)
      points.insert(points.end(), {1000 + spread(random), 2000 + spread(random), 100});
    const int band = camera * 2;
    std::vector<float> out(300, kUntouched);
    EXPECT_EQ(library_.ComputeBkProj(band, 300, io, eo, ip, out.data(), points.data(), raster.data()), 1);
    int inside = 0;
    for (std::size_t p = 0; p < 300; ++p) {
      SCOPED_TRACE(p);
      const auto pixel =
          photogrammetry::ProjectToPixel(image, rotation, points[3 * p], points[3 * p + 1], 100);
      ASSERT_TRUE(pixel);
      // Pixel Y grows upward and raster rows downward, hence the subtraction. The floor is taken
      // and tested as a double before any cast: casting -0.3 to int would give 0 and count a point
      // outside as inside.
      const double row = std::floor(first_row_up - pixel->Y + 0.5);
      const double column = std::floor(pixel->X - first_column + 0.5);
      const bool in_raster = row >= 0 && row < kRows && column >= 0 && column < kColumns;
      inside += in_raster ? 1 : 0;
      const double expected =
          in_raster ? CellValue(static_cast<int>(row), static_cast<int>(column), band) : 0.0;
      EXPECT_EQ(out[p], static_cast<float>(expected));
    }
    // Both outcomes must occur often, or the comparison would prove little. At 800 m below the
    // camera a metre is about 0.12 / 800 * 8000 = 1.2 pixels, so points up to 60 m away spread
    // well beyond the 80 x 60 cells.
    EXPECT_GT(inside, 30);
    EXPECT_LT(inside, 270);
  }
}

// A level camera 1000 m above the origin with c = 0.1: the point (10, 20, 0) lies at x = 0.001,
// y = 0.002; the origin itself at (0, 0), so the affine's constants alone place it.
TEST_F(BackProjectionTest, CellsAreRoundedHalfUpAndCheckedAgainstBothSizes) {
  const double eo[] = {0, 0, 0, 0, 0, 1000, 0.1};
  const std::vector<double> raster = NamedRaster();
  struct Case {
    const char* name;
    double point[3];
    double column, row_up;              // io2, io5
    int expected_row, expected_column;  // -1: outside, 0 written
  };
  const Case cases[] = {
      {"worked example", {10, 20, 0}, 500, 300, 5, 15},  // column 510, upward row 320
      {"column -0.3 rounds to 0", {0, 0, 0}, -0.3, 0, 10, 0},
      {"column 0.4 rounds to 0", {0, 0, 0}, 0.4, 0, 10, 0},
      {"column 0.5 rounds up to 1", {0, 0, 0}, 0.5, 0, 10, 1},
      {"column -0.5 rounds up to 0", {0, 0, 0}, -0.5, 0, 10, 0},
      {"column -0.51 is outside", {0, 0, 0}, -0.51, 0, -1, -1},
      {"last column", {0, 0, 0}, 79.49, 0, 10, 79},
      {"column 79.5 is outside", {0, 0, 0}, 79.5, 0, -1, -1},
      {"top row", {0, 0, 0}, 5, 10.49, 0, 5},
      {"above the top row", {0, 0, 0}, 5, 10.5 + 1e-9, -1, -1},
      {"row 59", {0, 0, 0}, 5, -48.5, 59, 5},  // 10 + 48.5 + 0.5 = 59
      {"row 60 is outside", {0, 0, 0}, 5, -49.5, -1, -1},
      {"in the plane of the projection centre", {3, 4, 1000}, 5, 5, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With factors of 1e4 and an image scale of 0.1 / 1000, one metre on the ground is one pixel.
    const double io[] = {1e4, 0, c.column, 0, 1e4, c.row_up};
    const bool example = c.point[0] == 10;
    // The worked example gives column 510 - 495 = 15 and row 325 - 320 = 5. The column count of
    // 80.9 has to be cut to 80: compared as it stands, or rounded to 81, it would let column 80
    // in, which the 79.5 case expects outside.
    const double ip[] = {kRows, example ? 495.0 : 0.0, example ? 325.0 : 10.0, kColumns + 0.9};
    // The second element lies past the single point asked for and shows a write beyond n.
    float out[2] = {kUntouched, kUntouched};
    EXPECT_EQ(library_.ComputeBkProj(4, 1, io, eo, ip, out, c.point, raster.data()), 1);
    const double expected = c.expected_row < 0 ? 0.0 : CellValue(c.expected_row, c.expected_column, 4);
    EXPECT_EQ(out[0], static_cast<float>(expected));
    EXPECT_EQ(out[1], kUntouched);
  }
}

TEST_F(BackProjectionTest, ABandOutsideTheNineOrANegativeCountWritesNothing) {
  const double eo[] = {0, 0, 0, 0, 0, 1000, 0.1};
  const double io[] = {1e4, 0, 5, 0, 1e4, 5};
  const double ip[] = {kRows, 0, 10, kColumns};
  const double point[] = {0, 0, 0};
  const std::vector<double> raster = NamedRaster();
  struct Case {
    std::int32_t band, n;
    std::int32_t result;
  };
  // Band 8 is the last valid one, and a count of 0 is a valid call that succeeds without writing.
  for (const Case& c : {Case{9, 1, 0}, Case{-1, 1, 0}, Case{0, -1, 0}, Case{8, 0, 1}}) {
    SCOPED_TRACE(::testing::Message() << "band " << c.band << " n " << c.n);
    float out = kUntouched;
    EXPECT_EQ(library_.ComputeBkProj(c.band, c.n, io, eo, ip, &out, point, raster.data()), c.result);
    EXPECT_EQ(out, kUntouched);
  }
  // Sizes beyond 2^31 - 1, or whose raster would not fit in memory, are refused.
  for (const double rows : {2147483648.0, 2147483647.0}) {
    // The second row count fits 32 bits, but 2147483647 squared cells of nine 8-byte bands come to
    // about 3.3e20 bytes, more than a 64-bit size can express.
    const double huge[] = {rows, 0, 10, 2147483647.0};
    float untouched = kUntouched;
    EXPECT_EQ(library_.ComputeBkProj(0, 1, io, eo, huge, &untouched, point, raster.data()), 0);
    EXPECT_EQ(untouched, kUntouched);
  }
  // No rows: every point is outside.
  const double empty[] = {0.9, 0, 10, kColumns};
  // A row count of 0.9 is cut to 0. That is still a valid call, so the result is 1 and the point
  // gets 0 instead of staying untouched.
  float out = kUntouched;
  EXPECT_EQ(library_.ComputeBkProj(0, 1, io, eo, empty, &out, point, raster.data()), 1);
  EXPECT_EQ(out, 0.0F);
}

// ---- Point grids ---------------------------------------------------------------------------

class PointGridTest : public ::testing::Test {
 protected:
  // The export makes no folder itself, so the target folder must exist before a grid is written.
  PointGridTest() { std::filesystem::create_directories(root_.Path() / "c" / "data"); }

  test::TempRoot root_;
  calc::CalcLibrary library_;
};

TEST_F(PointGridTest, WritesOneLineAPointZFastestOffsetsByRepeatedAddition) {
  struct Case {
    const char* name;
    double centre[3], size[3], step[3], degrees;
    std::string expected;
  };
  // Offsets on each axis run from minus half the size to plus half, x slowest. Size 2 with step 1
  // gives -1, 0 and 1; size 0 gives the single offset 0, so the first case has 3 * 3 * 1 = 9
  // lines. A negative size starts beyond its own end and gives none.
  const Case cases[] = {
      {"nine points",
       {0, 0, 0},
       {2, 2, 0},
       {1, 1, 1},
       0,
       "-1.000,-1.000,0.000\r\n-1.000,0.000,0.000\r\n-1.000,1.000,0.000\r\n"
       "0.000,-1.000,0.000\r\n0.000,0.000,0.000\r\n0.000,1.000,0.000\r\n"
       "1.000,-1.000,0.000\r\n1.000,0.000,0.000\r\n1.000,1.000,0.000\r\n"},
      {"turned a quarter: x offsets go north",
       {100, 200, 5},
       {2, 0, 0},
       {1, 1, 1},
       90,
       "100.000,199.000,5.000\r\n100.000,200.000,5.000\r\n100.000,201.000,5.000\r\n"},
      // -0.15 + 0.1 + 0.1 = 0.05000000000000002, and one more step passes 0.15: three lines.
      {"repeated addition ends early",
       {0, 0, 10},
       {0, 0, 0.3},
       {1, 1, 0.1},
       0,
       "0.000,0.000,9.850\r\n0.000,0.000,9.950\r\n0.000,0.000,10.050\r\n"},
      {"sizes below zero: no line", {0, 0, 0}, {-1, 2, 2}, {1, 1, 1}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(library_.Make3dPoints(c.centre[0], c.centre[1], c.centre[2], c.size[0], c.size[1], c.size[2],
                                    c.step[0], c.step[1], c.step[2], c.degrees, "C:\\Data\\grid.txt", 0),
              1);
    // All cases write the same file, so the empty result of the last one also shows that earlier
    // lines are replaced.
    EXPECT_EQ(test::TempRoot::Read(root_.Path() / "c" / "data" / "grid.txt"), c.expected);
  }
}

TEST_F(PointGridTest, BadStepsAndNamesWriteNoFileAndMakeNoFolder) {
  // Comparisons with NaN are false, so a check for step <= 0 alone would let it through.
  const double nan = std::nan("");
  struct Case {
    const char* name;
    const char* file;
    double step_y, size_x;
  };
  // With size 1e18 the x offsets start at -5e17, where neighbouring doubles are 64 apart. Adding a
  // step of 1 changes nothing, so a loop by repeated addition would never end.
  const Case cases[] = {
      {"step 0", "c:\\data\\g.txt", 0, 1},
      {"negative step", "c:\\data\\g.txt", -1, 1},
      {"step not a number", "c:\\data\\g.txt", nan, 1},
      {"infinite size", "c:\\data\\g.txt", 1, INFINITY},
      {"offsets that stop advancing", "c:\\data\\g.txt", 1, 1e18},
      {"folder missing", "c:\\nowhere\\g.txt", 1, 1},
      {"name leaves the data root", "c:\\..\\..\\g.txt", 1, 1},
      {"empty name", "", 1, 1},
      {"a folder stands at the name", "c:\\data", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the y step, the x size and the name vary; the other arguments are valid, so each
    // refusal comes from the value its case names.
    EXPECT_EQ(library_.Make3dPoints(0, 0, 0, c.size_x, 2, 0, 1, c.step_y, 1, 0, c.file, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(root_.Path() / "c" / "data" / "g.txt"));
    EXPECT_FALSE(std::filesystem::exists(root_.Path() / "c" / "nowhere"));
    EXPECT_FALSE(std::filesystem::exists(root_.Path() / "g.txt"));
  }
  // A null name gives the same result 0 as the empty one, with every other argument valid.
  EXPECT_EQ(library_.Make3dPoints(0, 0, 0, 1, 1, 1, 1, 1, 1, 0, nullptr, 0), 0);
}

}  // namespace
}  // namespace quorv::numlib
