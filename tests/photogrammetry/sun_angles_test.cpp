#include "photogrammetry/sun_angles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "photogrammetry/image_header.h"
#include "support/temp_root.h"
#include "support/vertical_camera.h"

namespace quorv::photogrammetry {
namespace {

using quorv::test::TempRoot;

constexpr double kDegree = std::numbers::pi / 180.0;

// The vertical photograph from 1000 m above the origin with the sun at the given azimuth and
// elevation.
ImageRecord VerticalCamera(double sun_azimuth_deg, double sun_elevation_deg) {
  ImageRecord image = test::VerticalCamera(55);
  image.SunAzimuth = sun_azimuth_deg * kDegree;
  image.SunElevation = sun_elevation_deg * kDegree;
  return image;
}

class SunAngles : public ::testing::Test {
 protected:
  calc::CalcLibrary library_;
  const RotationMatrix level_ = ComputeRotationMatrix(0.0, 0.0, 0.0);
};

// The point 100 m from the nadir lies atan(100 / 1000) off the axis: 5.71 degrees.
TEST_F(SunAngles, FileLinesOfAVerticalPhotograph) {
  struct Case {
    const char* name;
    double sun_azimuth;
    double sun_elevation;
    XyzRecord point;
    double ray_azimuth;
    double relative;
    double azimuth_difference;
    std::string line;
  };
  const Case cases[] = {
      // Point east of the nadir: seen from the point the camera is in the west (270). The sun
      // at 120 lies 30 degrees to the right of the viewing direction (east, 90).
      {"east, sun ahead",
       120.0,
       40.0,
       {100.0, 0.0, 0.0},
       270.0,
       -30.0,
       -150.0,
       "120.0\t40.0\t270.0\t-30.0\tB\t5.7"},
      // Point south: the camera is due north of it (0, written .0). The sun azimuth 300 is
      // written -60; the relative angle 240 is mirrored to 120.
      {"south, mirrored",
       300.0,
       25.0,
       {0.0, -100.0, 0.0},
       0.0,
       120.0,
       -60.0,
       "-60.0\t25.0\t.0\t120.0\tFS\t5.7"},
      // Point north, sun at 210: the difference of -210 gains 360 and gives 150.
      {"north, sun behind",
       210.0,
       50.0,
       {0.0, 100.0, 0.0},
       180.0,
       150.0,
       30.0,
       "210.0\t50.0\t180.0\t150.0\tF\t5.7"},
      // Point south, sun at 210: 210 - 0 is above 180 and becomes -150.
      {"difference wraps down",
       210.0,
       30.0,
       {0.0, -100.0, 0.0},
       0.0,
       -30.0,
       -150.0,
       "210.0\t30.0\t.0\t-30.0\tB\t5.7"},
      // Point east, sun at 300 (150 degrees left of east): -60 - 270 is below -180 and
      // becomes 30.
      {"difference wraps up",
       300.0,
       30.0,
       {100.0, 0.0, 0.0},
       270.0,
       150.0,
       30.0,
       "-60.0\t30.0\t270.0\t150.0\tF\t5.7"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const ImageRecord image = VerticalCamera(test.sun_azimuth, test.sun_elevation);
    const SunGeometry geometry = ComputeSunGeometry(library_, image, level_, test.point);
    ASSERT_TRUE(geometry.ray.has_value());
    EXPECT_NEAR(geometry.ray->ray_azimuth, test.ray_azimuth, 1e-9);
    EXPECT_NEAR(geometry.ray->relative_azimuth, test.relative, 1e-9);
    EXPECT_NEAR(geometry.ray->off_axis, std::atan(0.1) / kDegree, 1e-9);
    EXPECT_EQ(FormatSunAngleLine(geometry), test.line);

    const std::optional<ImageSunAngles> angles =
        ComputeImageSunAngles(library_, image, level_, test.point, true);
    ASSERT_TRUE(angles.has_value());
    EXPECT_NEAR(angles->AzimuthDifference, test.azimuth_difference, 1e-9);
    EXPECT_NEAR(angles->RayAzimuth, test.ray_azimuth, 1e-9);
    EXPECT_NEAR(angles->OffNadirAngle, std::atan(0.1) / kDegree, 1e-9);
  }
}

TEST_F(SunAngles, RayDueSouthGivesAzimuthZeroNotThreeSixty) {
  const SunGeometry geometry =
      ComputeSunGeometry(library_, VerticalCamera(180.0, 30.0), level_, {0.0, -5.0, 0.0});
  ASSERT_TRUE(geometry.ray.has_value());
  EXPECT_GE(geometry.ray->ray_azimuth, 0.0);
  EXPECT_LT(geometry.ray->ray_azimuth, 1e-9);
}

TEST_F(SunAngles, OffAxisAngleOfATiltedCamera) {
  // Tilted by omega = 0.1 rad: the nadir point lies 0.1 rad off the axis, a point on the axis
  // lies on it.
  const RotationMatrix tilted = ComputeRotationMatrix(0.1, 0.0, 0.0);
  const ImageRecord image = VerticalCamera(90.0, 45.0);
  const SunGeometry nadir = ComputeSunGeometry(library_, image, tilted, {0.0, 0.0, 0.0});
  ASSERT_TRUE(nadir.ray.has_value());
  EXPECT_NEAR(nadir.ray->off_axis, 0.1 / kDegree, 1e-9);

  const XyzRecord axis{-RotationElement(tilted, 1, 3), -RotationElement(tilted, 2, 3),
                       -RotationElement(tilted, 3, 3)};
  const XyzRecord on_axis{500.0 * axis.X, 500.0 * axis.Y, 1000.0 + 500.0 * axis.Z};
  const SunGeometry centre = ComputeSunGeometry(library_, image, tilted, on_axis);
  ASSERT_TRUE(centre.ray.has_value());
  EXPECT_NEAR(centre.ray->off_axis, 0.0, 1e-6);
}

TEST_F(SunAngles, CameraConstantZeroLeavesTheRayFieldsEmpty) {
  ImageRecord image = VerticalCamera(300.0, 35.0);
  image.CameraConstant = 0.0;
  const SunGeometry geometry = ComputeSunGeometry(library_, image, level_, {100.0, 0.0, 0.0});
  EXPECT_FALSE(geometry.ray.has_value());
  EXPECT_EQ(FormatSunAngleLine(geometry), "-60.0\t35.0\t\t\t\t");
  EXPECT_FALSE(ComputeImageSunAngles(library_, image, level_, {100.0, 0.0, 0.0}, true).has_value());
}

TEST_F(SunAngles, NothingWithoutAValidSolution) {
  EXPECT_FALSE(ComputeImageSunAngles(library_, VerticalCamera(120, 40), level_, {100.0, 0.0, 0.0}, false));
}

TEST(LightingClass, ClassesAtTheirBoundaries) {
  struct Case {
    double rel;
    const char* expected;
  };
  const Case cases[] = {
      {0.0, "B"},     {44.999, "B"}, {-44.999, "B"}, {45.0, "BS"},    {-45.0, "BS"},
      {89.999, "BS"}, {90.0, "FS"},  {-90.0, "FS"},  {134.999, "FS"}, {135.0, "F"},
      {-135.0, "F"},  {180.0, "F"},  {-180.0, "F"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.rel);
    EXPECT_EQ(LightingClass(test.rel), test.expected);
  }
}

TEST(RelativeAzimuth, WrapsAndMirrors) {
  struct Case {
    double difference_deg;
    double expected;
  };
  const Case cases[] = {
      {0.0, 0.0},      {170.0, 170.0}, {-170.0, -170.0}, {200.0, 160.0},
      {-200.0, 160.0}, {300.0, 60.0},  {-300.0, 60.0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.difference_deg);
    EXPECT_NEAR(RelativeAzimuthDegrees(test.difference_deg * kDegree), test.expected, 1e-9);
  }
}

TEST_F(SunAngles, LinesForEveryImageOfTheSet) {
  ImageSet set;
  EXPECT_TRUE(SunAngleLines(library_, set, {100.0, 0.0, 0.0}).empty());
  ASSERT_TRUE(AppendImage(set, VerticalCamera(120.0, 40.0)).has_value());
  ImageRecord flat = VerticalCamera(300.0, 35.0);
  flat.CameraConstant = 0.0;
  ASSERT_TRUE(AppendImage(set, flat).has_value());
  EXPECT_EQ(SunAngleLines(library_, set, {100.0, 0.0, 0.0}),
            (std::vector<std::string>{"120.0\t40.0\t270.0\t-30.0\tB\t5.7", "-60.0\t35.0\t\t\t\t"}));
}

TEST(SunAngleFile, RewrittenWithCrLfLines) {
  TempRoot root;
  const std::filesystem::path file = root.Write("c/data/sun.txt", "old content that is longer\r\n");
  EXPECT_FALSE(WriteSunAngleFile(kSunAngleFile, {"1.0\t2.0\t\t\t\t", "a"}));
  EXPECT_EQ(TempRoot::Read(file), "1.0\t2.0\t\t\t\t\r\na\r\n");
  EXPECT_FALSE(WriteSunAngleFile(kSunAngleFile, {}));
  EXPECT_EQ(TempRoot::Read(file), "");
}

TEST(SunAngleFile, FailedWriteIsReported) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::optional<common::Refusal> refusal = WriteSunAngleFile("/dev/full", {"1.0"});
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->reason, "An error occurred in writing the data (record) into file /dev/full");
}

TEST(SunRay, TextsShowTheRecordValues) {
  const ImageRecord image = VerticalCamera(300.0, 0.5);
  EXPECT_EQ(SunRayTexts(image), (std::array<std::string, 2>{"Elev: 0.5", "Azim: 300.0"}));
}

TEST(SunRay, DotsAlongTheRayAndItsShadow) {
  // Sun in the east at 45 degrees: the ray point k metres along it is (k / sqrt 2, 0, k / sqrt 2);
  // a ground point X east of the nadir at height Z shows in column 5000 + 1e4 X / (1000 - Z).
  const ImageRecord image = VerticalCamera(90.0, 45.0);
  const std::vector<SunRayDot> dots =
      SunRayDots(image, ComputeRotationMatrix(0.0, 0.0, 0.0), {0.0, 0.0, 0.0});
  ASSERT_EQ(dots.size(), 122u);
  int red = 0, green = 0, yellow = 0;
  for (const SunRayDot& dot : dots) {
    if (dot.colour == kSunRayMetreMark) ++red;
    if (dot.colour == kSunRayDot) ++green;
    if (dot.colour == kSunShadowDot) ++yellow;
    EXPECT_NEAR(dot.pixel.Y, 5000.0, 1e-6);  // the ray stays in the east-west line
  }
  EXPECT_EQ(red, 13);
  EXPECT_EQ(green, 48);
  EXPECT_EQ(yellow, 61);
  // k = -30 first (a metre mark), then its shadow; k = 0 is the point itself.
  const double a = 30.0 / std::sqrt(2.0);
  EXPECT_EQ(dots[0].colour, kSunRayMetreMark);
  EXPECT_NEAR(dots[0].pixel.X, 5000.0 - 1e4 * a / (1000.0 + a), 1e-6);
  EXPECT_EQ(dots[1].colour, kSunShadowDot);
  EXPECT_NEAR(dots[1].pixel.X, 5000.0 - 1e4 * a / 1000.0, 1e-6);
  EXPECT_EQ(dots[3].colour, kSunShadowDot);
  EXPECT_EQ(dots[2].colour, kSunRayDot);
  EXPECT_NEAR(dots[60].pixel.X, 5000.0, 1e-9);
  EXPECT_NEAR(dots[61].pixel.X, 5000.0, 1e-9);
}

}  // namespace
}  // namespace quorv::photogrammetry
