// The pair builder on two small rendered images: flat ground at Z = 0 with dark round markers,
// seen by two cameras 1000 m up. The library's normalised rasters must show each marker on one
// row in both, at the pixel the pair's geometry names.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "common/paths.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_header.h"
#include "products/stereo_pair.h"
#include "products/stereo_pair_file.h"
#include "products/stereo_window.h"
#include "support/temp_root.h"

namespace quorv::products {
namespace {

using photogrammetry::ImageRecord;

const std::array<XyzRecord, 3> kMarkers = {{{12.0, 8.0, 0.0}, {-20.0, -15.0, 0.0}, {5.0, 25.0, 0.0}}};
constexpr double kMarkerRadius = 3.0;

// The ground's grey value at (X, Y): dark inside a marker, else a bright gentle pattern.
std::uint8_t Ground(double X, double Y) {
  for (const XyzRecord& m : kMarkers) {
    if (std::hypot(X - m.X, Y - m.Y) < kMarkerRadius) return 10;
  }
  return static_cast<std::uint8_t>(180 + 40 * std::sin(X * 0.7) * std::cos(Y * 0.5));
}

struct Shot {
  XyzRecord centre;
  double omega = 0.0, phi = 0.0, kappa = 0.0;
  double c = 0.15;
  // The raw raster is the part of the full image from this column and row (from the top).
  int column_offset = 0, row_offset = 0;
  int raw = 300;  // pixels each way
};

// Renders the image's raw raster of the flat ground and returns its record.
ImageRecord Render(const test::TempRoot& root, std::int32_t id, const Shot& shot, int colour) {
  constexpr int kFull = 360;
  const int kRaw = shot.raw;
  ImageRecord image;
  image.ImageId = id;
  image.RawImagePath = "c:\\data\\raw" + std::to_string(id) + ".raw";
  image.ColourFlag = static_cast<std::uint8_t>(colour);
  image.CameraConstant = shot.c;
  image.X0 = shot.centre.X;
  image.Y0 = shot.centre.Y;
  image.Z0 = shot.centre.Z;
  image.Omega = shot.omega;
  image.Phi = shot.phi;
  image.Kappa = shot.kappa;
  image.A1 = image.B2 = 2e4;  // 50 um pixels: a third of a metre on the ground
  image.A0 = image.B0 = (kFull - 1) / 2.0;
  image.FullWidth = image.FullHeight = kFull;
  image.ColumnOffset = shot.column_offset;
  image.RowOffset = shot.row_offset;
  image.RawWidth = image.RawHeight = kRaw;
  const RotationMatrix rotation = photogrammetry::ComputeRotationMatrix(image);
  const int bpp = colour == 1 ? 3 : 1;
  std::string bytes(static_cast<std::size_t>(kRaw * kRaw * bpp), '\0');
  for (int row = 0; row < kRaw; ++row) {
    for (int column = 0; column < kRaw; ++column) {
      const double full_column = shot.column_offset + column;
      const double upward = kFull - 1 - (shot.row_offset + row);
      const auto camera = photogrammetry::ApplyImageAffine(image, photogrammetry::AffineMode::PixelToCamera,
                                                           full_column, upward);
      const auto ground = photogrammetry::MonoplotXY(image, rotation, 0.0, camera->X, camera->Y);
      const std::uint8_t grey = Ground(ground->X, ground->Y);
      for (int b = 0; b < bpp; ++b)
        bytes[static_cast<std::size_t>((row * kRaw + column) * bpp + b)] = static_cast<char>(grey);
    }
  }
  root.Write("c/data/raw" + std::to_string(id) + ".raw", bytes);
  return image;
}

// The middle of the dark blob near (column, row) of a normalised raster (stored bottom row first).
XyRecord DarkBlobNear(const std::string& raster, const StereoPair& pair, double column, double row) {
  const int bpp = pair.PairColourMode == 1 ? 3 : 1;
  double weight = 0.0, sum_c = 0.0, sum_r = 0.0;
  for (int r = static_cast<int>(row) - 14; r <= static_cast<int>(row) + 14; ++r) {
    for (int c = static_cast<int>(column) - 14; c <= static_cast<int>(column) + 14; ++c) {
      if (r < 0 || c < 0 || r >= pair.NormalHeight || c >= pair.NormalWidth) continue;
      const auto stored =
          static_cast<std::size_t>(((pair.NormalHeight - 1 - r) * pair.NormalWidth + c) * bpp);
      const auto grey = static_cast<unsigned char>(raster[stored]);
      if (grey != 10) continue;
      weight += 1.0;
      sum_c += c;
      sum_r += r;
    }
  }
  EXPECT_GT(weight, 10.0) << "no marker near column " << column << ", row " << row;
  return {sum_c / weight, sum_r / weight};
}

TEST(StereoPairBuildTest, BothRastersShowEveryMarkerOnOneRowWhereTheGeometryPutsIt) {
  struct Case {
    const char* name;
    Shot left, right;
    int colour;
  };
  const Case cases[] = {
      {"level shots along the base", {{-10.0, 0.0, 1000.0}}, {{20.0, 1.0, 1001.0}}, 0},
      {"tilted, turned and in colour",
       {{-10.0, 0.0, 1000.0}, 0.02, -0.01, 0.05},
       {{20.0, -2.0, 1003.0}, -0.01, 0.015, -0.04},
       1},
      {"another camera constant and cropped rasters",
       {{-10.0, 0.0, 1000.0}, 0.0, 0.0, 0.0, 0.15, 30, 20},
       {{20.0, 1.0, 998.0}, 0.01, 0.0, 0.02, 0.12, 50, 10},
       0},
  };
  calc::CalcLibrary calc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempRoot root;
    const ImageRecord left = Render(root, 11, c.left, c.colour);
    const ImageRecord right = Render(root, 12, c.right, c.colour);
    const common::OrRefusal<NormalPairGeometry> g = NormalPairOf(calc, left, right);
    ASSERT_TRUE(g.has_value());
    const double p = 50e-6;
    const std::optional<NormalImageSize> size = NormalImageSizeOf(*g, p);
    ASSERT_TRUE(size.has_value());
    const StereoPair pair = DescribePair(*g, left, right, p, *size, "c:\\data\\pairs\\");
    ASSERT_FALSE(BuildStereoPair(calc, pair, left, right, "c:\\data\\pairs\\PAIR.TXT").has_value());

    const StereoPair read =
        ParseStereoPairFile(test::TempRoot::Read(common::MapPath("c:\\data\\pairs\\PAIR.TXT")), "PAIR.TXT");
    EXPECT_EQ(read.LeftRawPath, "c:\\data\\pairs\\11test_left.raw");
    ASSERT_FALSE(CheckStereoPair(read).has_value()) << "the rasters are there, of the pair's size";
    const std::string left_raster = test::TempRoot::Read(common::MapPath(read.LeftRawPath));
    const std::string right_raster = test::TempRoot::Read(common::MapPath(read.RightRawPath));

    for (const XyzRecord& marker : kMarkers) {
      SCOPED_TRACE(marker.X);
      std::array<XyRecord, 2> seen{};
      for (std::size_t eye = 0; eye < 2; ++eye) {
        const ImageRecord& image = eye == 0 ? left : right;
        const RotationMatrix& normal = eye == 0 ? g->LeftNormalMatrix : g->RightNormalMatrix;
        const auto camera = photogrammetry::ProjectToCamera(
            image, photogrammetry::ComputeRotationMatrix(image), marker.X, marker.Y, marker.Z);
        const auto n = ProjectToNormalPlane(camera->X, camera->Y, image.CameraConstant, g->Focal, normal);
        const double column = (n->X - g->Xmin) / p, row = (g->Ymax - n->Y) / p;
        seen[eye] = DarkBlobNear(eye == 0 ? left_raster : right_raster, read, column, row);
        // The pixel a point's rounded column and row name is the one that shows it.
        EXPECT_NEAR(seen[eye].X, column, 0.5);
        EXPECT_NEAR(seen[eye].Y, row, 0.5);
      }
      EXPECT_NEAR(seen[0].Y, seen[1].Y, 0.5) << "the marker is not on one row";
    }
  }
}

// Crops of 80 x 80 pixels around the ground between the two centres, as the raw rasters of a
// stereo strip often are: neither shows the ground below the right image's centre, and the
// anaglyph the opened pair shows first must have imagery in both eyes all the same.
TEST(StereoPairBuildTest, APairOfCropsOpensOnImageryInBothEyes) {
  calc::CalcLibrary calc;
  test::TempRoot root;
  for (const int colour : {0, 1}) {
    SCOPED_TRACE(colour);
    const ImageRecord left =
        Render(root, 11, {{-10.0, 0.0, 1000.0}, 0.0, 0.0, 0.0, 0.15, 194, 140, 80}, colour);
    const ImageRecord right =
        Render(root, 12, {{20.0, 1.0, 1001.0}, 0.0, 0.0, 0.0, 0.15, 86, 140, 80}, colour);
    const common::OrRefusal<NormalPairGeometry> g = NormalPairOf(calc, left, right);
    ASSERT_TRUE(g.has_value());
    const std::optional<NormalImageSize> size = NormalImageSizeOf(*g, 50e-6);
    ASSERT_TRUE(size.has_value());
    const StereoPair pair = DescribePair(*g, left, right, 50e-6, *size, "c:\\data\\");
    ASSERT_FALSE(BuildStereoPair(calc, pair, left, right, "c:\\data\\PAIR.TXT").has_value());

    Stereo stereo;
    // A canvas of 40 x 34 pixels.
    ASSERT_FALSE(OpenStereoPair(stereo, common::MapPath("c:\\data\\PAIR.TXT"), 90, 80).has_value());
    ASSERT_EQ(stereo.AnaglyphCanvasWidth, 40);
    ASSERT_EQ(stereo.AnaglyphCanvasHeight, 34);
    const std::optional<AnaglyphView> view = ProjectCursorToPair(stereo);
    ASSERT_TRUE(view.has_value());
    ASSERT_FALSE(ComposeAnaglyph(calc, stereo, *view).has_value());
    const std::string bmp = test::TempRoot::Read(common::MapPath(kAnaglyphBmpFile));
    ASSERT_EQ(bmp.size(), 54u + 40u * 34u * 3u);
    // Blue and green come from the right image, red from the left one; the ground is never black.
    int lit_left = 0, lit_right = 0;
    for (std::size_t k = 54; k < bmp.size(); k += 3) {
      lit_right += bmp[k] != 0 ? 1 : 0;
      lit_left += bmp[k + 2] != 0 ? 1 : 0;
    }
    EXPECT_EQ(lit_left, 40 * 34);
    EXPECT_EQ(lit_right, 40 * 34);
  }
}

TEST(StereoPairBuildTest, ARunThatFailsLeavesNoPairBehind) {
  calc::CalcLibrary calc;
  std::vector<std::string> library_messages;
  calc.SetMessageHandler([](const char* text, const char*,
                            void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); },
                         &library_messages);
  test::TempRoot root;
  const ImageRecord left = Render(root, 11, {{-10.0, 0.0, 1000.0}}, 0);
  ImageRecord right = Render(root, 12, {{20.0, 1.0, 1001.0}}, 0);
  right.RawImagePath = "c:\\data\\missing.raw";
  const common::OrRefusal<NormalPairGeometry> g = NormalPairOf(calc, left, right);
  ASSERT_TRUE(g.has_value());
  const std::optional<NormalImageSize> size = NormalImageSizeOf(*g, 50e-6);
  const StereoPair pair = DescribePair(*g, left, right, 50e-6, *size, "c:\\data\\");

  const std::optional<PairBuildProblem> problem =
      BuildStereoPair(calc, pair, left, right, "c:\\data\\PAIR.TXT");
  ASSERT_TRUE(problem.has_value());
  EXPECT_FALSE(problem->ask_again);
  EXPECT_EQ(
      problem->message,
      "The normalised image of image 1 (id 12, c:\\data\\missing.raw) could not be made; no stereo pair was "
      "written.");
  EXPECT_EQ(library_messages.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(common::MapPath("c:\\data\\PAIR.TXT")));
  EXPECT_FALSE(std::filesystem::exists(common::MapPath(pair.LeftRawPath)));

  // A pair file that cannot be written sends the operator back to the pixel size.
  const std::optional<PairBuildProblem> unwritable =
      BuildStereoPair(calc, pair, left, right, "c:\\data\\raw11.raw\\PAIR.TXT");
  ASSERT_TRUE(unwritable.has_value());
  EXPECT_TRUE(unwritable->ask_again);
  EXPECT_EQ(unwritable->message, "The stereo pair file c:\\data\\raw11.raw\\PAIR.TXT cannot be written.");
}

// The pair file carries the rasters' paths between double quotes: a folder typed with a double
// quote is refused before anything is written, and the pair file there before stays as it was.
TEST(StereoPairBuildTest, AFolderWithADoubleQuoteIsRefusedBeforeAnythingIsWritten) {
  calc::CalcLibrary calc;
  test::TempRoot root;
  const ImageRecord left = Render(root, 11, {{-10.0, 0.0, 1000.0}}, 0);
  const ImageRecord right = Render(root, 12, {{20.0, 1.0, 1001.0}}, 0);
  const common::OrRefusal<NormalPairGeometry> g = NormalPairOf(calc, left, right);
  ASSERT_TRUE(g.has_value());
  const std::optional<NormalImageSize> size = NormalImageSizeOf(*g, 50e-6);
  ASSERT_TRUE(size.has_value());
  const std::filesystem::path previous = root.Write("c/data/PAIR.TXT", "the pair made before");

  const StereoPair pair = DescribePair(*g, left, right, 50e-6, *size, "c:\\data\\new \"pairs\\");
  const std::optional<PairBuildProblem> problem =
      BuildStereoPair(calc, pair, left, right, "c:\\data\\PAIR.TXT");
  ASSERT_TRUE(problem.has_value());
  EXPECT_FALSE(problem->ask_again);
  EXPECT_EQ(problem->message,
            "The path c:\\data\\new \"pairs\\11test_left.raw holds a double quote, which the stereo pair "
            "file cannot carry; choose an output folder without one. Nothing was written.");
  EXPECT_EQ(test::TempRoot::Read(previous), "the pair made before");
  EXPECT_FALSE(std::filesystem::exists(common::MapPath("c:\\data\\new \"pairs\\")));
}

}  // namespace
}  // namespace quorv::products
