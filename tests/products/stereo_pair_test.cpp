#include "products/stereo_pair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "common/paths.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_header.h"
#include "products/stereo_pair_file.h"
#include "products/stereo_window.h"
#include "support/temp_root.h"

namespace quorv::products {
namespace {

using photogrammetry::ImageRecord;

struct Angles {
  double omega = 0.0, phi = 0.0, kappa = 0.0;
};

// A frame camera at `centre` with pixels of `pixel` metres and its principal point in the middle
// of a full image of `full` x `full` pixels, the whole of which is its raw raster.
ImageRecord Camera(std::int32_t id, const XyzRecord& centre, const Angles& angles, double c, double pixel,
                   std::int16_t full) {
  ImageRecord image;
  image.ImageId = id;
  image.X0 = centre.X;
  image.Y0 = centre.Y;
  image.Z0 = centre.Z;
  image.Omega = angles.omega;
  image.Phi = angles.phi;
  image.Kappa = angles.kappa;
  image.CameraConstant = c;
  image.A1 = 1.0 / pixel;
  image.B2 = 1.0 / pixel;
  image.A0 = (full - 1) / 2.0;
  image.B0 = (full - 1) / 2.0;
  image.FullWidth = full;
  image.FullHeight = full;
  image.RawWidth = full;
  image.RawHeight = full;
  return image;
}

// Where the normal plane of the pair puts a ground point seen by one image.
XyRecord OnNormalPlane(const NormalPairGeometry& g, const ImageRecord& image, const RotationMatrix& normal,
                       const XyzRecord& point) {
  const RotationMatrix rotation = photogrammetry::ComputeRotationMatrix(image);
  const std::optional<XyRecord> camera =
      photogrammetry::ProjectToCamera(image, rotation, point.X, point.Y, point.Z);
  EXPECT_TRUE(camera.has_value());
  const std::optional<XyRecord> n =
      ProjectToNormalPlane(camera->X, camera->Y, image.CameraConstant, g.Focal, normal);
  EXPECT_TRUE(n.has_value());
  return n.value_or(XyRecord{});
}

TEST(NormalPairTest, EveryGroundPointLiesOnOneRowOfBothNormalImages) {
  struct Case {
    const char* name;
    XyzRecord base;
    double c_left, c_right;
    Angles left, right;
  };
  const Case cases[] = {
      {"east, a little north and up", {600, 5, 3}, 0.15, 0.15, {0.01, -0.02, 0.03}, {-0.015, 0.01, 0.02}},
      {"west", {-600, 5, 3}, 0.15, 0.12, {0.01, 0.02, 3.12}, {0.005, -0.01, 3.16}},
      {"west and south", {-600, -5, -3}, 0.153, 0.153, {0.0, 0.0, 3.14}, {0.01, 0.0, 3.1}},
      {"north", {5, 600, 3}, 0.15, 0.15, {0.02, 0.01, 1.57}, {0.01, -0.02, 1.6}},
      {"exactly north", {0, 600, 0}, 0.15, 0.1, {0.0, 0.0, 1.57}, {0.0, 0.0, 1.57}},
      {"south, climbing", {-5, -600, 10}, 0.2, 0.15, {-0.03, 0.02, -1.57}, {0.02, 0.01, -1.5}},
      {"east, steep", {600, 5, 30}, 0.1, 0.15, {0.02, 0.03, 0.0}, {-0.02, 0.01, 0.05}},
      {"exactly east", {600, 0, 0}, 0.15, 0.15, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}},
  };
  constexpr double kPixel = 12e-6;
  calc::CalcLibrary calc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const XyzRecord left_centre{2531000.0, 6861000.0, 1500.0};
    const XyzRecord right_centre{left_centre.X + c.base.X, left_centre.Y + c.base.Y,
                                 left_centre.Z + c.base.Z};
    const ImageRecord left = Camera(1, left_centre, c.left, c.c_left, kPixel, 11500);
    const ImageRecord right = Camera(2, right_centre, c.right, c.c_right, kPixel, 11500);
    const common::OrRefusal<NormalPairGeometry> g = NormalPairOf(calc, left, right);
    ASSERT_TRUE(g.has_value()) << g.reason();
    // Points on the ground below the middle of the base, over a few hundred metres of height.
    std::uint32_t state = 7;
    const auto next = [&state] {
      state = state * 1664525U + 1013904223U;
      return static_cast<double>(state >> 8) / static_cast<double>(1U << 24) - 0.5;
    };
    for (int k = 0; k < 50; ++k) {
      const XyzRecord point{left_centre.X + c.base.X / 2 + 800 * next(),
                            left_centre.Y + c.base.Y / 2 + 800 * next(), 200.0 + 400.0 * next()};
      const XyRecord l = OnNormalPlane(*g, left, g->LeftNormalMatrix, point);
      const XyRecord r = OnNormalPlane(*g, right, g->RightNormalMatrix, point);
      ASSERT_LT(std::fabs(l.Y - r.Y), 0.5 * kPixel)
          << "point " << k << ": rows " << l.Y / kPixel << " and " << r.Y / kPixel;
    }
  }
}

// The left eye gets the left-hand view whatever the direction of the base, gentle or steep: the
// normal plane's x axis runs along the base from image 0 to image 1, so a point shows further
// right in the left image than in the right one, the more so the higher it is, and on the
// anaglyph a point above the cursor stands out of the screen (red to the right of cyan) and one
// below it sinks in. The rows agree, and the cursor's own canvas pixel is still its ground point.
TEST(NormalPairTest, AHigherPointShowsMoreParallaxTheSameWayForEveryBase) {
  struct Case {
    XyzRecord base;
    double kappa;
  };
  constexpr double kQuarter = 1.5707963267948966;
  const Case cases[] = {{{600, 5, 0}, 0.0},        {{-600, 5, 0}, 2 * kQuarter},
                        {{5, 600, 3}, kQuarter},   {{-5, 600, 3}, kQuarter},
                        {{5, -600, 3}, -kQuarter}, {{-600, -5, 4}, 2 * kQuarter}};
  constexpr double kPixel = 12e-6;
  calc::CalcLibrary calc;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.base.X) + ", " + std::to_string(c.base.Y) + ", " +
                 std::to_string(c.base.Z));
    const XyzRecord left_centre{2531000.0, 6861000.0, 1500.0};
    const ImageRecord left = Camera(1, left_centre, {0.01, -0.02, c.kappa}, 0.15, kPixel, 11500);
    const ImageRecord right =
        Camera(2, {left_centre.X + c.base.X, left_centre.Y + c.base.Y, left_centre.Z + c.base.Z},
               {-0.015, 0.01, c.kappa + 0.02}, 0.15, kPixel, 11500);
    const common::OrRefusal<NormalPairGeometry> g = NormalPairOf(calc, left, right);
    ASSERT_TRUE(g.has_value()) << g.reason();
    const std::optional<NormalImageSize> size = NormalImageSizeOf(*g, kPixel);
    ASSERT_TRUE(size.has_value());

    Stereo stereo;
    stereo.PairOpen = true;
    stereo.pair = DescribePair(*g, left, right, kPixel, *size, "c:\\out\\");
    SizeAnaglyphCanvas(stereo, 1000, 800);
    const XyzRecord cursor{left_centre.X + c.base.X / 2 + 30.0, left_centre.Y + c.base.Y / 2 - 40.0, 200.0};
    stereo.StereoCursorXYZ = cursor;
    const std::optional<AnaglyphView> view = ProjectCursorToPair(stereo);
    ASSERT_TRUE(view.has_value());
    stereo.view = *view;
    const AnaglyphWindowRecord& w = view->window;
    const std::optional<XyRecord> under_cursor =
        CanvasPixelToGround(stereo, w.HalfCanvasWidth - 1, w.HalfCanvasHeight - 1);
    ASSERT_TRUE(under_cursor.has_value());
    EXPECT_NEAR(under_cursor->X, cursor.X, 1e-6);
    EXPECT_NEAR(under_cursor->Y, cursor.Y, 1e-6);

    const std::optional<CanvasPoints> at_cursor = ProjectPointToCanvas(stereo, cursor);
    ASSERT_TRUE(at_cursor.has_value());
    double lower_parallax = 0.0;
    for (const double dz : {-150.0, -20.0, 20.0, 150.0, 400.0}) {
      SCOPED_TRACE(dz);
      const std::optional<CanvasPoints> seen =
          ProjectPointToCanvas(stereo, {cursor.X, cursor.Y, cursor.Z + dz});
      ASSERT_TRUE(seen.has_value());
      // In the normalised images' own columns and rows.
      const double x_parallax = (seen->uL + w.LeftFirstColumn) - (seen->uR + w.RightFirstColumn);
      const double y_parallax = (seen->vL + w.LeftFirstRow) - (seen->vR + w.RightFirstRow);
      EXPECT_GT(x_parallax, 0.0);
      EXPECT_GT(x_parallax, lower_parallax);
      lower_parallax = x_parallax;
      EXPECT_LT(std::fabs(y_parallax), 0.1);
      // On the canvas, against the cursor: red right of cyan above it, left of cyan below it.
      const double depth = (seen->uL - seen->uR) - (at_cursor->uL - at_cursor->uR);
      EXPECT_EQ(depth > 0.0, dz > 0.0) << "depth " << depth;
    }
  }
}

TEST(NormalPairTest, AGeometryWithoutAnAnswerIsRefused) {
  calc::CalcLibrary calc;
  const ImageRecord left = Camera(1, {1000.0, 2000.0, 1500.0}, {}, 0.15, 12e-6, 11500);
  ImageRecord same_place = Camera(2, {1000.0, 2000.0, 1500.0}, {0.01, 0.0, 0.0}, 0.15, 12e-6, 11500);
  ImageRecord singular = Camera(2, {1600.0, 2000.0, 1500.0}, {}, 0.15, 12e-6, 11500);
  singular.A1 = 0.0;
  singular.A2 = 0.0;
  ImageRecord straight_up = Camera(2, {1000.0, 2000.0, 2100.0}, {}, 0.15, 12e-6, 11500);
  for (const ImageRecord* right : {&same_place, &singular, &straight_up}) {
    const common::OrRefusal<NormalPairGeometry> g = NormalPairOf(calc, left, *right);
    ASSERT_FALSE(g.has_value());
    EXPECT_EQ(g.reason(), "An error occurred, resuming");
  }
}

// Vertical cameras along an east base: the normal plane is each image plane itself, so the
// extent is that of the raw rasters' corner pixels on the image plane.
TEST(NormalPairTest, TheExtentIsThatOfTheRawRastersCorners) {
  calc::CalcLibrary calc;
  ImageRecord left = Camera(1, {1000.0, 2000.0, 1500.0}, {}, 0.15, 1e-4, 1400);
  left.A0 = -20000.0;  // every image-plane x of this image lies above 1.0 m
  ImageRecord right = Camera(2, {1600.0, 2000.0, 1500.0}, {}, 0.15, 1e-4, 1400);
  right.A0 = -25000.0;
  right.B0 = 300.0;
  // The right raster is the part from column 400 and row 300 (from the top), 600 x 500 pixels:
  // columns 400 to 999 and upward rows 600 to 1099 of the full image.
  right.ColumnOffset = 400.0;
  right.RowOffset = 300.0;
  right.RawWidth = 600.0;
  right.RawHeight = 500.0;
  const common::OrRefusal<NormalPairGeometry> g = NormalPairOf(calc, left, right);
  ASSERT_TRUE(g.has_value());
  EXPECT_NEAR(g->Xmin, 2.0, 1e-12);                       // left column 0
  EXPECT_NEAR(g->Xmax, (999.0 + 25000.0) * 1e-4, 1e-12);  // right column 999
  EXPECT_NEAR(g->Ymin, -699.5e-4, 1e-12);                 // left upward row 0
  EXPECT_NEAR(g->Ymax, (1099.0 - 300.0) * 1e-4, 1e-12);   // right upward row 1099
}

// Level cameras 1000 m above the start height with pixels of 1.5e-4 m on a 1401-pixel frame: at
// the start height a pixel is one metre, and full column k, upward row j of an image shows the
// ground at (X0 + k - 700, Y0 + j - 700). The raw raster is the part of the frame from `column`
// and `row` (from the top), `width` x `height` pixels.
struct Crop {
  double column = 0, row = 0, width = 1401, height = 1401;
};
ImageRecord LevelCamera(std::int32_t id, double X0, const Crop& crop, const Angles& angles = {}) {
  ImageRecord image = Camera(id, {X0, 0.0, 1165.0}, angles, 0.15, 1.5e-4, 1401);
  image.ColumnOffset = crop.column;
  image.RowOffset = crop.row;
  image.RawWidth = crop.width;
  image.RawHeight = crop.height;
  return image;
}

// True when the ground point lies in the image's raw raster.
bool InRawRaster(const ImageRecord& image, const XyzRecord& point) {
  const std::optional<XyRecord> pixel = photogrammetry::ProjectToPixel(
      image, photogrammetry::ComputeRotationMatrix(image), point.X, point.Y, point.Z);
  if (!pixel) return false;
  const double top = image.FullHeight - 1.0 - image.RowOffset;
  return pixel->X >= image.ColumnOffset && pixel->X <= image.ColumnOffset + image.RawWidth - 1.0 &&
         pixel->Y <= top && pixel->Y >= top - (image.RawHeight - 1.0);
}

// The cursor starts above the right image's centre when both raw rasters show it there; cropped
// rasters that do not start it at the middle of the ground both show at the start height, so
// that both eyes open on imagery.
TEST(PairStartTest, TheCursorStartsWhereBothRawRastersShowTheGround) {
  struct Case {
    const char* name;
    Crop left, right;
    Angles angles;
    // The start point's line of the pair file; empty where only its place in both rasters is
    // checked.
    const char* start_line;
    bool common_ground = true;
  };
  const Case cases[] = {
      {"whole frames", {}, {}, {}, "600.00,.00,165"},
      {"crops that both hold the right centre",
       {1000, 0, 401, 1401},
       {500, 0, 401, 1401},
       {},
       "600.00,.00,165"},
      // Ground X 100 to 500 in both, Y -100 to 200 in the left and -100 to 300 in the right.
      {"crops around the middle of the base",
       {800, 500, 401, 301},
       {200, 400, 401, 401},
       {},
       "300.00,50.00,165"},
      // The right raster shows X -100 to 300 only.
      {"a right crop without its own centre", {}, {0, 0, 401, 1401}, {}, "100.00,.00,165"},
      {"tilted and turned crops around the middle",
       {800, 500, 401, 301},
       {200, 400, 401, 401},
       {0.02, -0.03, 0.05},
       ""},
      // Left X -700 to -400, right X 1000 to 1300: no ground in common.
      {"crops with nothing in common", {0, 0, 301, 1401}, {1100, 0, 301, 1401}, {}, "600.00,.00,165", false},
  };
  calc::CalcLibrary calc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageRecord left = LevelCamera(1, 0.0, c.left, c.angles);
    const ImageRecord right = LevelCamera(2, 600.0, c.right, c.angles);
    const common::OrRefusal<NormalPairGeometry> g = NormalPairOf(calc, left, right);
    ASSERT_TRUE(g.has_value()) << g.reason();
    const std::optional<NormalImageSize> size = NormalImageSizeOf(*g, 1.5e-4);
    ASSERT_TRUE(size.has_value());
    const StereoPair pair = DescribePair(*g, left, right, 1.5e-4, *size, "c:\\out\\");
    const std::vector<std::string> lines = StereoPairFileLines(pair);
    ASSERT_EQ(lines.size(), 49u);
    if (*c.start_line != '\0') {
      EXPECT_EQ(lines.back(), c.start_line);
    }
    EXPECT_EQ(pair.PairStartXYZ.Z, 165.0);
    if (c.common_ground) {
      EXPECT_TRUE(InRawRaster(left, pair.PairStartXYZ)) << pair.PairStartXYZ.X << ", " << pair.PairStartXYZ.Y;
      EXPECT_TRUE(InRawRaster(right, pair.PairStartXYZ))
          << pair.PairStartXYZ.X << ", " << pair.PairStartXYZ.Y;
    }
  }
}

TEST(PairPromptsTest, PixelSizesSizesAndNames) {
  ImageRecord right = Camera(2, {}, {}, 0.15, 1e-4, 1400);
  ASSERT_TRUE(EstimatePixelSize(right).has_value());
  EXPECT_EQ(PixelSizePrompt(EstimatePixelSize(right)->micrometres),
            "Give pixel size in um, eg. 42  Original is apprx: 100.0");
  EXPECT_EQ(PixelSizePrompt(0.25), "Give pixel size in um, eg. 42  Original is apprx: .3");
  right.B2 = -1e4;  // a mirrored affine: its determinant is negative
  EXPECT_TRUE(EstimatePixelSize(right)->sqrt_refused);
  EXPECT_EQ(EstimatePixelSize(right)->micrometres, 100.0);
  right.A1 = 0.0;
  EXPECT_FALSE(EstimatePixelSize(right).has_value());

  struct Answer {
    const char* text;
    std::optional<double> metres;
  };
  for (const Answer& a :
       {Answer{"42", 42e-6}, Answer{" 12.5 ", 12.5e-6}, Answer{"0", std::nullopt}, Answer{"-3", std::nullopt},
        Answer{"abc", std::nullopt}, Answer{"1e999", std::nullopt}, Answer{"", std::nullopt}}) {
    SCOPED_TRACE(a.text);
    EXPECT_EQ(ParsePixelSize(a.text), a.metres);
  }

  NormalPairGeometry g;
  g.Xmin = -0.5;
  g.Ymin = 0.0;
  struct Size {
    double width_pixels, height_pixels;
    std::optional<std::int32_t> width;
  };
  for (const Size& s :
       {Size{812.5, 10, 812}, Size{813.5, 10, 814}, Size{32767.4, 10, 32767}, Size{32767.5, 10, std::nullopt},
        Size{0.4, 10, std::nullopt}, Size{10, 40000, std::nullopt}}) {
    SCOPED_TRACE(s.width_pixels);
    g.Xmax = g.Xmin + s.width_pixels * 0.25;
    g.Ymax = s.height_pixels * 0.25;
    const std::optional<NormalImageSize> size = NormalImageSizeOf(g, 0.25);
    EXPECT_EQ(size.has_value(), s.width.has_value());
    if (size && s.width) {
      EXPECT_EQ(size->width, *s.width);
    }
  }
  EXPECT_EQ(ConfirmSizeText({812, 600}), "Creating Images (2) with width :812 Image height: 600 OK ?");

  EXPECT_EQ(OutputFolder("c:\\out"), "c:\\out\\");
  EXPECT_EQ(OutputFolder("c:\\data\\"), "c:\\data\\");
  EXPECT_EQ(OutputFolder("/tmp/pairs"), "/tmp/pairs/");
  EXPECT_EQ(OutputFolder(""), "");
  EXPECT_EQ(DefaultPairFileName("c:\\out\\"), "c:\\out\\PAIR.TXT");
  ImageRecord left = Camera(17, {}, {}, 0.15, 1e-4, 1400);
  right = Camera(5, {600.0, 0.0, 0.0}, {}, 0.15, 1e-4, 1400);
  const StereoPair pair = DescribePair(NormalPairGeometry{}, left, right, 1e-4, {10, 10}, "c:\\out\\");
  EXPECT_EQ(pair.LeftRawPath, "c:\\out\\17test_left.raw");
  EXPECT_EQ(pair.RightRawPath, "c:\\out\\5test_right.raw");
  EXPECT_EQ(pair.PairStartXYZ, (XyzRecord{600.0, 0.0, 165.0}));
}

TEST(PairPromptsTest, ImagesOfDifferentKindsMakeNoPair) {
  ImageRecord left = Camera(1, {}, {}, 0.15, 1e-4, 1400);
  ImageRecord right = left;
  EXPECT_FALSE(CheckPairColours(left, right).has_value());
  right.ColourFlag = 1;
  ASSERT_TRUE(CheckPairColours(left, right).has_value());
  EXPECT_EQ(
      CheckPairColours(left, right)->reason,
      "Image 0 is grey and image 1 is colour: the two images of a stereo pair must both be grey or both be "
      "colour.");
}

}  // namespace
}  // namespace quorv::products
