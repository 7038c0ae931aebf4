#include "products/stereo_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "common/file_writing.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "products/stereo_pair_file.h"
#include "stereo_fixtures.h"
#include "support/temp_root.h"

namespace quorv::products {
namespace {

Stereo OpenState(const StereoPair& pair, const XyzRecord& cursor, std::int32_t width, std::int32_t height) {
  Stereo stereo;
  stereo.PairOpen = true;
  stereo.pair = pair;
  stereo.StereoCursorXYZ = cursor;
  stereo.StereoViewCentreXYZ = cursor;
  stereo.AnaglyphCanvasWidth = width;
  stereo.AnaglyphCanvasHeight = height;
  const std::optional<AnaglyphView> view = ProjectCursorToPair(stereo);
  EXPECT_TRUE(view.has_value());
  if (view) stereo.view = *view;
  return stereo;
}

TEST(AnaglyphCanvasTest, InnerSizesGiveTheCanvasAndItIsHeldToWhatTheCompositionTakes) {
  struct Case {
    double w, h;
    std::int32_t normal_width;
    CanvasSize expected;
  };
  const Case cases[] = {
      {1000, 800, 0, {952, 754}},
      {1001, 801, 0, {952, 754}},
      {1002, 802, 0, {952, 754}},
      {1003, 803, 0, {956, 754}},
      {1000, 804, 0, {952, 758}},
      {1098, 804, 0, {1048, 758}},
      {1098.4, 803.6, 0, {1048, 758}},
      // Too small a window still gives a canvas; too tall a one, no more rows than the
      // composition takes; a narrow pair, no more columns than its images have.
      {50, 50, 0, {4, 2}},
      {-20, -20, 0, {4, 2}},
      {1098, 3000, 0, {1048, 2000}},
      {1098, 804, 502, {500, 758}},
      {1098, 804, 3, {4, 758}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    EXPECT_EQ(AnaglyphCanvasSize(c.w, c.h, c.normal_width), c.expected);
  }
}

// The level pair puts ground point (X, Y, 0) on left column X, right column X - 20, row 48 - Y.
TEST(AnaglyphWindowTest, TheCursorPixelSitsAtTheSameCanvasPixelInBothWindows) {
  StereoPair pair = fixture::LevelPair();
  pair.NormalWidth = 4000;
  pair.NormalHeight = 4000;
  pair.NormalYmax = 1048.0 / 8192;  // row 1048 - Y
  const Stereo stereo = OpenState(pair, {500.0, 48.0, 0.0}, 952, 754);
  const AnaglyphWindowRecord& w = stereo.view.window;
  EXPECT_EQ(w.HalfCanvasWidth, 476);
  EXPECT_EQ(w.HalfCanvasHeight, 377);
  EXPECT_EQ(w.LeftCursorRow, 1000);
  EXPECT_EQ(w.LeftCursorColumn, 500);
  EXPECT_EQ(w.RightCursorColumn, 480);
  EXPECT_EQ(w.LeftFirstRow, 624);
  EXPECT_EQ(w.LeftLastRow, 1377);
  EXPECT_EQ(w.LeftFirstColumn, 25);
  EXPECT_EQ(w.LeftLastColumn, 976);
  EXPECT_EQ(w.RightFirstRow, 624);
  EXPECT_EQ(w.RightFirstColumn, 5);
  EXPECT_EQ(w.RightLastColumn, 956);
  // The cursor lies without parallax on canvas pixel (hx - 1, hy - 1) in both eyes.
  const std::optional<CanvasPoints> at = ProjectPointToCanvas(stereo, stereo.StereoCursorXYZ);
  ASSERT_TRUE(at.has_value());
  EXPECT_NEAR(at->uL, 475.0, 1e-9);
  EXPECT_NEAR(at->vL, 376.0, 1e-9);
  EXPECT_NEAR(at->uR, 475.0, 1e-9);
  EXPECT_NEAR(at->vR, 376.0, 1e-9);
}

TEST(AnaglyphWindowTest, RowsAndColumnsRoundHalvesToEvenAndColumnsKeepTheirSign) {
  struct Case {
    XyzRecord cursor;
    std::int32_t row, column;
  };
  const Case cases[] = {
      {{30.0, 37.5, 0.0}, 10, 30},  // row quotient 10.5
      {{30.0, 36.5, 0.0}, 12, 30},  // 11.5
      {{10.5, 40.0, 0.0}, 8, 10},   // column quotient 10.5
      {{-7.0, 40.0, 0.0}, 8, -7},   // left of the left edge
      {{30.0, 50.0, 0.0}, -2, 30},  // above the top edge
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cursor.X) + ", " + std::to_string(c.cursor.Y));
    const Stereo stereo = OpenState(fixture::LevelPair(), c.cursor, 8, 4);
    EXPECT_EQ(stereo.view.window.LeftCursorRow, c.row);
    EXPECT_EQ(stereo.view.window.LeftCursorColumn, c.column);
  }
}

TEST(AnaglyphWindowTest, ACursorThatDoesNotProjectLeavesNoWindow) {
  Stereo stereo;
  stereo.pair = fixture::LevelPair();
  stereo.StereoCursorXYZ = {40.0, 20.0, 0.0};
  stereo.AnaglyphCanvasWidth = 8;
  stereo.AnaglyphCanvasHeight = 4;
  EXPECT_FALSE(ProjectCursorToPair(stereo).has_value()) << "no pair open";
  stereo.PairOpen = true;
  EXPECT_TRUE(ProjectCursorToPair(stereo).has_value());
  for (const XyzRecord& cursor :
       {XyzRecord{40.0, 20.0, 1024.0}, XyzRecord{40000.0, 20.0, 0.0}, XyzRecord{32766.0, 20.0, 0.0}}) {
    SCOPED_TRACE(std::to_string(cursor.X) + ", " + std::to_string(cursor.Z));
    stereo.StereoCursorXYZ = cursor;
    EXPECT_FALSE(ProjectCursorToPair(stereo).has_value());
  }
  // A point level with the cameras has no place on the canvas; far points do.
  EXPECT_FALSE(ProjectPointToCanvas(stereo, {40.0, 20.0, 1024.0}).has_value());
  EXPECT_TRUE(ProjectPointToCanvas(stereo, {40000.0, 20.0, 0.0}).has_value());
}

TEST(AnaglyphWindowTest, CanvasPixelsMapBackToTheGroundAtTheCursorHeight) {
  const XyzRecord cursor{12.3, -4.56, 150.7};
  Stereo stereo = OpenState(fixture::TiltedPair(), cursor, 952, 754);
  const std::int32_t hx = stereo.view.window.HalfCanvasWidth, hy = stereo.view.window.HalfCanvasHeight;
  const std::optional<XyRecord> centre = CanvasPixelToGround(stereo, hx - 1, hy - 1);
  ASSERT_TRUE(centre.has_value());
  EXPECT_NEAR(centre->X, cursor.X, 1e-9);
  EXPECT_NEAR(centre->Y, cursor.Y, 1e-9);

  // Any canvas pixel: the ground point found projects back onto it in the left eye.
  for (const auto& [u, v] : {std::pair{0.0, 0.0}, std::pair{475.0, 376.0}, std::pair{476.0, 376.0},
                             std::pair{951.0, 753.0}, std::pair{120.25, 600.5}}) {
    SCOPED_TRACE(std::to_string(u) + ", " + std::to_string(v));
    const std::optional<XyRecord> ground = CanvasPixelToGround(stereo, u, v);
    ASSERT_TRUE(ground.has_value());
    const std::optional<CanvasPoints> back = ProjectPointToCanvas(stereo, {ground->X, ground->Y, cursor.Z});
    ASSERT_TRUE(back.has_value());
    // The cursor's own pixel is where its rounding put it; every other pixel keeps that offset.
    const std::optional<CanvasPoints> at_cursor = ProjectPointToCanvas(stereo, cursor);
    EXPECT_NEAR(back->uL - u, at_cursor->uL - (hx - 1), 1e-6);
    EXPECT_NEAR(back->vL - v, at_cursor->vL - (hy - 1), 1e-6);
  }

  // After U has raised the cursor, the same pixel's ray meets the new height elsewhere, and that
  // point still lies under the pixel in the left eye.
  stereo.StereoCursorXYZ.Z += 10.0;
  const std::optional<XyRecord> raised = CanvasPixelToGround(stereo, hx - 1, hy - 1);
  ASSERT_TRUE(raised.has_value());
  EXPECT_GT(std::hypot(raised->X - cursor.X, raised->Y - cursor.Y), 0.01);
  const std::optional<CanvasPoints> seen =
      ProjectPointToCanvas(stereo, {raised->X, raised->Y, cursor.Z + 10.0});
  const std::optional<CanvasPoints> before = ProjectPointToCanvas(stereo, cursor);
  EXPECT_NEAR(seen->uL, before->uL, 1e-6);
  EXPECT_NEAR(seen->vL, before->vL, 1e-6);

  stereo.StereoCursorXYZ.Z = stereo.pair.LeftCentre.Z;
  EXPECT_FALSE(CanvasPixelToGround(stereo, hx - 1, hy - 1).has_value()) << "a cursor at the camera's height";
}

TEST(AnaglyphWindowTest, TextsAndPathBytes) {
  EXPECT_EQ(StereoStatusLine({500.5, 250.25, 165.0}), "X: 500.50  Y: 250.25  Z: 165.00");
  EXPECT_EQ(StereoStatusLine({0.25, -1.0, 0.5}), "X: .25  Y: -1.00  Z: .50");
  EXPECT_EQ(StereoStatusLine({1.0, 2.0, -0.5}), "X: 1.00  Y: 2.00  Z: -.50");
  EXPECT_EQ(StereoPointLine({500.5, 250.25, 165.0}), "1,500.50,250.25,165.00");
  const std::array<std::vector<char>, 3> bytes = BuildAnaglyphPathBytes(fixture::LevelPair("a", "bc"));
  EXPECT_EQ(bytes[0], (std::vector<char>{'a', '\0'}));
  EXPECT_EQ(bytes[1], (std::vector<char>{'b', 'c', '\0'}));
  ASSERT_EQ(bytes[2].size(), 21u);
  EXPECT_EQ(std::string(bytes[2].data()), "c:\\data\\pic_left.bmp");
  EXPECT_EQ(bytes[2].back(), '\0');
}

// Normalised rasters of the level pair with one marked pixel each, stored bottom row first:
// the left image's pixel (column 40, row 28), the right image's (20, 28), where ground point
// (40, 20, 0) lies. Bytes hold their column elsewhere, so a shifted window shows.
void WriteMarkedRasters(const test::TempRoot& root, int bytes_per_pixel) {
  const auto raster = [&](int marked_column) {
    std::string bytes(static_cast<std::size_t>(64 * 48 * bytes_per_pixel), '\0');
    for (int row = 0; row < 48; ++row) {
      for (int column = 0; column < 64; ++column) {
        const auto value = static_cast<char>(row == 28 && column == marked_column ? 255 : column);
        for (int b = 0; b < bytes_per_pixel; ++b) {
          bytes[static_cast<std::size_t>(((47 - row) * 64 + column) * bytes_per_pixel + b)] = value;
        }
      }
    }
    return bytes;
  };
  root.Write("c/data/l.raw", raster(40));
  root.Write("c/data/r.raw", raster(20));
}

TEST(AnaglyphCompositionTest, TheCursorsGroundPointIsShownAtCanvasPixelHxMinusOneHyMinusOneInBothEyes) {
  for (const int mode : {0, 1}) {
    SCOPED_TRACE("colour mode " + std::to_string(mode));
    test::TempRoot root;
    WriteMarkedRasters(root, mode == 1 ? 3 : 1);
    StereoPair pair = fixture::LevelPair();
    pair.PairColourMode = static_cast<std::int16_t>(mode);
    const Stereo stereo = OpenState(pair, {40.0, 20.0, 0.0}, 32, 16);
    calc::CalcLibrary calc;
    ASSERT_FALSE(ComposeAnaglyph(calc, stereo, stereo.view).has_value());
    const std::string bmp = test::TempRoot::Read(common::MapPath(kAnaglyphBmpFile));
    ASSERT_EQ(bmp.size(), 54u + 32u * 16u * 3u);
    const auto pixel = [&bmp](int u, int v, int channel) {
      return static_cast<unsigned char>(bmp[static_cast<std::size_t>(54 + (v * 32 + u) * 3 + channel)]);
    };
    // Canvas pixel (15, 7): red from the left mark, green and blue from the right one.
    EXPECT_EQ(pixel(15, 7, 2), 255);
    EXPECT_EQ(pixel(15, 7, 1), 255);
    EXPECT_EQ(pixel(15, 7, 0), 255);
    EXPECT_EQ(pixel(15, 6, 2), 40) << "the row above is unmarked";
    EXPECT_EQ(pixel(16, 7, 2), 41);
    // Every canvas column is composed: the last one shows left column 25 + 31, right 5 + 31.
    EXPECT_EQ(pixel(31, 0, 2), 56);
    EXPECT_EQ(pixel(31, 0, 1), 36);
  }
}

TEST(AnaglyphCompositionTest, AFailedCompositionIsRefused) {
  test::TempRoot root;  // no rasters
  const Stereo stereo = OpenState(fixture::LevelPair(), {40.0, 20.0, 0.0}, 32, 16);
  calc::CalcLibrary calc;
  std::vector<std::string> messages;
  calc.SetMessageHandler([](const char* text, const char*,
                            void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                         &messages);
  const std::optional<common::Refusal> refusal = ComposeAnaglyph(calc, stereo, stereo.view);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->reason, "The anaglyph could not be composed; the previous picture stays.");
  EXPECT_EQ(messages.size(), 1u);
}

TEST(OpenStereoPairTest, APairThatReadsAndChecksReplacesTheOpenOneAndOthersChangeNothing) {
  test::TempRoot root;
  WriteMarkedRasters(root, 1);
  const std::filesystem::path good = root.Write("c/data/PAIR.TXT", "");
  ASSERT_FALSE(common::WriteProgramLines("c:\\data\\PAIR.TXT", StereoPairFileLines(fixture::LevelPair())));
  Stereo stereo;
  ASSERT_FALSE(OpenStereoPair(stereo, good, 1098, 804).has_value());
  EXPECT_TRUE(stereo.PairOpen);
  EXPECT_EQ(stereo.pair.NormalWidth, 64);
  EXPECT_EQ(stereo.AnaglyphCanvasWidth, 64);  // no wider than the pair's images
  EXPECT_EQ(stereo.AnaglyphCanvasHeight, 758);
  EXPECT_EQ(stereo.StereoCursorXYZ, (XyzRecord{40.0, 20.0, 165.0}));
  EXPECT_EQ(stereo.StereoViewCentreXYZ, stereo.StereoCursorXYZ);

  stereo.StereoCursorXYZ.Z = 3.0;
  const Stereo before = stereo;
  StereoPair missing = fixture::LevelPair("c:\\data\\gone.raw", "c:\\data\\r.raw");
  ASSERT_FALSE(common::WriteProgramLines("c:\\data\\missing.txt", StereoPairFileLines(missing)));
  const std::filesystem::path short_file = root.Write("c/data/short.txt", "\"Normalized image pair \"\r\n");
  for (const std::filesystem::path& file :
       {common::MapPath("c:\\data\\missing.txt"), short_file, root.Path() / "c/data/none.txt"}) {
    SCOPED_TRACE(file.string());
    const std::optional<common::Refusal> refusal = OpenStereoPair(stereo, file, 900, 700);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_NE(refusal->reason.find(file.filename().string()), std::string::npos) << refusal->reason;
    EXPECT_EQ(stereo, before);
  }
}

}  // namespace
}  // namespace quorv::products
