#include "photogrammetry/camera_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "photogrammetry/image_header.h"
#include "support/vertical_camera.h"

namespace quorv::photogrammetry {
namespace {

constexpr double kPi = std::numbers::pi;

// A vertical photograph 1200 m above flat ground at height 300, 10001 pixels square so that
// the row 0.1 m north of the principal point (row 10000) is the top row.
ImageRecord VerticalImage() {
  ImageRecord image = test::WideAngleCamera(0, 1000.0, 2000.0, 1500.0);
  image.FullWidth = 10001;
  image.FullHeight = 10001;
  return image;
}

constexpr RotationMatrix kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};
// Kappa = pi/2 written out: r12 = -1, r21 = 1, r33 = 1, stored column by column.
constexpr RotationMatrix kKappaQuarterTurn{0, 1, 0, -1, 0, 0, 0, 0, 1};

TEST(ProjectToCamera, HandWorkedPoints) {
  struct Case {
    const char* name;
    double camera_constant;
    RotationMatrix rotation;
    double X, Y, Z;
    double x, y;         // camera coordinates, metres
    double col, row_up;  // full-image pixel
  };
  // dX = 100, dY = -50, dZ = -1200 for the first cases: x = -c dX / dZ, y = -c dY / dZ.
  const Case cases[] = {
      {"vertical", 0.15, kIdentity, 1100, 1950, 300, 0.0125, -0.00625, 5625, 4687.5},
      {"kappa quarter turn", 0.15, kKappaQuarterTurn, 1100, 1950, 300, -0.00625, -0.0125, 4687.5, 4375},
      {"behind the camera", 0.15, kIdentity, 1100, 2000, 2700, -0.0125, 0.0, 4375, 5000},
      {"level with the projection centre", 0.15, kIdentity, 1100, 1950, 1500, 0, 0, 5000, 5000},
      {"camera constant 0", 0.0, kIdentity, 1100, 1950, 300, 0, 0, 5000, 5000},
      {"camera constant 0, tilted", 0.0, kKappaQuarterTurn, 7, -3, 2, 0, 0, 5000, 5000},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ImageRecord image = VerticalImage();
    image.CameraConstant = test.camera_constant;
    const std::optional<XyRecord> camera = ProjectToCamera(image, test.rotation, test.X, test.Y, test.Z);
    ASSERT_TRUE(camera.has_value());
    EXPECT_NEAR(camera->X, test.x, 1e-15);
    EXPECT_NEAR(camera->Y, test.y, 1e-15);
    const std::optional<XyRecord> pixel = ProjectToPixel(image, test.rotation, test.X, test.Y, test.Z);
    ASSERT_TRUE(pixel.has_value());
    EXPECT_NEAR(pixel->X, test.col, 1e-9);
    EXPECT_NEAR(pixel->Y, test.row_up, 1e-9);
  }
}

TEST(ProjectToPixel, RowsCountUpwardFromTheBottomRow) {
  // y = -c dY / dZ: 1000 m south of the nadir at height 0 is y = -0.1 m, the bottom row.
  const ImageRecord image = VerticalImage();
  const std::optional<XyRecord> south = ProjectToPixel(image, kIdentity, 1000, 1000, 0);
  const std::optional<XyRecord> north = ProjectToPixel(image, kIdentity, 1000, 3000, 0);
  ASSERT_TRUE(south && north);
  EXPECT_NEAR(south->Y, 0.0, 1e-9);
  EXPECT_NEAR(north->Y, image.FullHeight - 1, 1e-9);
  EXPECT_NEAR(south->X, 5000.0, 1e-9);
}

// Geometry built without the rotation-matrix builder: a camera at `centre` aimed at `target`.
// Its z axis points from the target back to the camera (the camera looks along -z), its x axis
// lies horizontal, and R holds the three axes as columns.
struct AimedCamera {
  XyzRecord x_axis, y_axis, z_axis;
  RotationMatrix rotation;
  double distance;
};

XyzRecord Cross(const XyzRecord& a, const XyzRecord& b) {
  return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

XyzRecord Unit(const XyzRecord& v) {
  const double n = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
  return {v.X / n, v.Y / n, v.Z / n};
}

AimedCamera Aim(const XyzRecord& centre, const XyzRecord& target) {
  AimedCamera cam;
  const XyzRecord back{centre.X - target.X, centre.Y - target.Y, centre.Z - target.Z};
  cam.distance = std::sqrt(back.X * back.X + back.Y * back.Y + back.Z * back.Z);
  cam.z_axis = Unit(back);
  const bool straight_down = cam.z_axis.X == 0.0 && cam.z_axis.Y == 0.0;
  cam.x_axis = straight_down ? XyzRecord{1, 0, 0} : Unit(Cross({0, 0, 1}, cam.z_axis));
  cam.y_axis = Cross(cam.z_axis, cam.x_axis);
  cam.rotation = {cam.x_axis.X, cam.x_axis.Y, cam.x_axis.Z, cam.y_axis.X, cam.y_axis.Y,
                  cam.y_axis.Z, cam.z_axis.X, cam.z_axis.Y, cam.z_axis.Z};
  return cam;
}

XyzRecord Along(const XyzRecord& p, const XyzRecord& axis, double s) {
  return {p.X + s * axis.X, p.Y + s * axis.Y, p.Z + s * axis.Z};
}

TEST(CameraModel, AimedCamerasSeeTheirTargetOnThePrincipalPoint) {
  struct Case {
    const char* name;
    XyzRecord centre;
    XyzRecord target;
  };
  const Case cases[] = {
      {"nadir", {500, 600, 2000}, {500, 600, 150}},
      {"oblique from the south", {500, 0, 800}, {500, 600, 150}},
      {"oblique from the north-east", {1400, 1700, 1200}, {500, 600, 150}},
      {"sixty degrees off nadir", {500 + 1850 * std::sqrt(3.0), 600, 2000}, {500, 600, 150}},
      {"looking slightly upward", {0, 0, 100}, {300, 400, 150}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const AimedCamera cam = Aim(test.centre, test.target);
    ImageRecord image = VerticalImage();
    image.X0 = test.centre.X;
    image.Y0 = test.centre.Y;
    image.Z0 = test.centre.Z;
    const double c = image.CameraConstant;
    const double tolerance = 1e-12;

    const std::optional<XyRecord> principal =
        ProjectToCamera(image, cam.rotation, test.target.X, test.target.Y, test.target.Z);
    ASSERT_TRUE(principal.has_value());
    EXPECT_NEAR(principal->X, 0.0, tolerance);
    EXPECT_NEAR(principal->Y, 0.0, tolerance);

    // Points beside the target at the same depth land at c * s / distance along the axes.
    const double s = 25.0;
    const XyzRecord right = Along(test.target, cam.x_axis, s);
    const XyzRecord up = Along(test.target, cam.y_axis, -s);
    const std::optional<XyRecord> on_x = ProjectToCamera(image, cam.rotation, right.X, right.Y, right.Z);
    const std::optional<XyRecord> on_y = ProjectToCamera(image, cam.rotation, up.X, up.Y, up.Z);
    ASSERT_TRUE(on_x && on_y);
    EXPECT_NEAR(on_x->X, c * s / cam.distance, tolerance);
    EXPECT_NEAR(on_x->Y, 0.0, tolerance);
    EXPECT_NEAR(on_y->X, 0.0, tolerance);
    EXPECT_NEAR(on_y->Y, -c * s / cam.distance, tolerance);

    // The principal ray comes down on the target at the target's height.
    const std::optional<XyRecord> ground = MonoplotXY(image, cam.rotation, test.target.Z, 0, 0);
    ASSERT_TRUE(ground.has_value());
    EXPECT_NEAR(ground->X, test.target.X, 1e-9);
    EXPECT_NEAR(ground->Y, test.target.Y, 1e-9);

    // In pixels the target is on the principal point (A0, B0).
    const std::optional<XyRecord> pixel =
        ProjectToPixel(image, cam.rotation, test.target.X, test.target.Y, test.target.Z);
    ASSERT_TRUE(pixel.has_value());
    EXPECT_NEAR(pixel->X, image.A0, 1e-6);
    EXPECT_NEAR(pixel->Y, image.B0, 1e-6);
  }
}

TEST(CameraRay, PointsFromTheCentreThroughTheCameraPoint) {
  const ImageRecord image = VerticalImage();
  // Looking straight down, camera x, y lie along ground X, Y and the ray drops by c.
  const XyzRecord down = CameraRay(image, kIdentity, 0.01, -0.02);
  EXPECT_EQ(down.X, 0.01);
  EXPECT_EQ(down.Y, -0.02);
  EXPECT_EQ(down.Z, -0.15);
  // Turned a quarter about Z: camera x points north, camera y west.
  const XyzRecord turned = CameraRay(image, kKappaQuarterTurn, 0.01, -0.02);
  EXPECT_EQ(turned.X, 0.02);
  EXPECT_EQ(turned.Y, 0.01);
  EXPECT_EQ(turned.Z, -0.15);
}

TEST(MonoplotXY, RayParallelToThePlaneGivesNoPosition) {
  // A camera looking horizontally north: its principal ray never meets a horizontal plane.
  const AimedCamera cam = Aim({0, 0, 100}, {0, 500, 100});
  ImageRecord image = VerticalImage();
  image.X0 = 0;
  image.Y0 = 0;
  image.Z0 = 100;
  EXPECT_FALSE(MonoplotXY(image, cam.rotation, 50, 0.02, 0).has_value());
  // A ray tilted downward does meet it: 0.015 m below the principal point at c = 0.15 is a
  // slope of 1 in 10, so 50 m lower lies 500 m ahead.
  const std::optional<XyRecord> ground = MonoplotXY(image, cam.rotation, 50, 0, -0.015);
  ASSERT_TRUE(ground.has_value());
  EXPECT_NEAR(ground->X, 0.0, 1e-9);
  EXPECT_NEAR(ground->Y, 500.0, 1e-9);
}

TEST(MonoplotXY, AtTheProjectionCentreHeightGivesTheCentre) {
  ImageRecord image = VerticalImage();
  const RotationMatrix rotation = ComputeRotationMatrix(0.05, -0.08, 1.2);
  for (const XyRecord& point : {XyRecord{0, 0}, XyRecord{0.05, -0.03}, XyRecord{-0.09, 0.1}}) {
    const std::optional<XyRecord> ground = MonoplotXY(image, rotation, image.Z0, point.X, point.Y);
    ASSERT_TRUE(ground.has_value());
    EXPECT_EQ(ground->X, image.X0);
    EXPECT_EQ(ground->Y, image.Y0);
  }
}

TEST(CameraModel, RoundTripsThroughPixelsAndBackToTheGround) {
  struct Camera {
    const char* name;
    double omega, phi, kappa;
    double X0, Y0, Z0;
    double c;
    double a1, a2, a0, b1, b2, b0;  // includes a rotated and sheared scan
  };
  const Camera cameras[] = {
      {"vertical", 0, 0, 0, 2500, 7000, 1800, 0.153, 66666.7, 0, 7000, 0, 66666.7, 7000},
      {"small tilts", 0.02, -0.015, 0.7, 2400, 7100, 1750, 0.153, 66600, 120, 7012, -118, 66610, 6990},
      {"flight heading south", 0.01, 0.03, kPi, 2600, 6900, 2100, 0.21, -50000, 300, 5100, 250, -50010, 4980},
      {"oblique", 0.6, -0.3, -2.0, 1900, 6500, 900, 0.1, 40000, -2000, 3000, 1500, 39000, 2500},
  };
  const XyzRecord ground_points[] = {
      {2500, 7000, 250}, {2450, 7040, 180}, {2580, 6930, 320.5}, {2300, 7200, 0}, {2700, 6800, 410},
  };
  for (const Camera& cam : cameras) {
    SCOPED_TRACE(cam.name);
    ImageRecord image;
    image.Omega = cam.omega;
    image.Phi = cam.phi;
    image.Kappa = cam.kappa;
    image.X0 = cam.X0;
    image.Y0 = cam.Y0;
    image.Z0 = cam.Z0;
    image.CameraConstant = cam.c;
    image.A1 = cam.a1;
    image.A2 = cam.a2;
    image.A0 = cam.a0;
    image.B1 = cam.b1;
    image.B2 = cam.b2;
    image.B0 = cam.b0;
    const RotationMatrix rotation = ComputeRotationMatrix(image);
    for (const XyzRecord& point : ground_points) {
      SCOPED_TRACE(std::to_string(point.X) + ", " + std::to_string(point.Y));
      const std::optional<XyRecord> pixel = ProjectToPixel(image, rotation, point.X, point.Y, point.Z);
      ASSERT_TRUE(pixel.has_value());
      const std::optional<XyRecord> camera =
          ApplyImageAffine(image, AffineMode::PixelToCamera, pixel->X, pixel->Y);
      ASSERT_TRUE(camera.has_value());
      const std::optional<XyRecord> direct = ProjectToCamera(image, rotation, point.X, point.Y, point.Z);
      ASSERT_TRUE(direct.has_value());
      EXPECT_NEAR(camera->X, direct->X, 1e-12);
      EXPECT_NEAR(camera->Y, direct->Y, 1e-12);
      const std::optional<XyRecord> back = MonoplotXY(image, rotation, point.Z, camera->X, camera->Y);
      ASSERT_TRUE(back.has_value());
      EXPECT_NEAR(back->X, point.X, 1e-6);
      EXPECT_NEAR(back->Y, point.Y, 1e-6);
    }
  }
}

TEST(ApplyImageAffine, HandWorkedBothDirections) {
  ImageRecord image;
  image.A1 = 2;
  image.A2 = 1;
  image.A0 = 10;
  image.B1 = 1;
  image.B2 = 3;
  image.B0 = 20;
  // Column 2*1 + 1*2 + 10 = 14, upward row 1*1 + 3*2 + 20 = 27.
  const std::optional<XyRecord> pixel = ApplyImageAffine(image, AffineMode::CameraToPixel, 1, 2);
  ASSERT_TRUE(pixel.has_value());
  EXPECT_EQ(pixel->X, 14.0);
  EXPECT_EQ(pixel->Y, 27.0);
  const std::optional<XyRecord> camera = ApplyImageAffine(image, AffineMode::PixelToCamera, 14, 27);
  ASSERT_TRUE(camera.has_value());
  EXPECT_DOUBLE_EQ(camera->X, 1.0);
  EXPECT_DOUBLE_EQ(camera->Y, 2.0);
}

TEST(ApplyImageAffine, RoundTripsInBothOrders) {
  ImageRecord image;
  image.A1 = 49980.5;
  image.A2 = -310.25;
  image.A0 = 7012.3;
  image.B1 = 295.75;
  image.B2 = 50010.125;
  image.B0 = 6987.9;
  const XyRecord cameras[] = {{0, 0}, {0.1147, -0.0931}, {-0.11, 0.115}};
  for (const XyRecord& start : cameras) {
    const auto pixel = ApplyImageAffine(image, AffineMode::CameraToPixel, start.X, start.Y);
    ASSERT_TRUE(pixel.has_value());
    const auto back = ApplyImageAffine(image, AffineMode::PixelToCamera, pixel->X, pixel->Y);
    ASSERT_TRUE(back.has_value());
    EXPECT_NEAR(back->X, start.X, 1e-14);
    EXPECT_NEAR(back->Y, start.Y, 1e-14);
  }
  const XyRecord pixels[] = {{0, 0}, {13999, 13999}, {512.5, 9000.25}};
  for (const XyRecord& start : pixels) {
    const auto camera = ApplyImageAffine(image, AffineMode::PixelToCamera, start.X, start.Y);
    ASSERT_TRUE(camera.has_value());
    const auto back = ApplyImageAffine(image, AffineMode::CameraToPixel, camera->X, camera->Y);
    ASSERT_TRUE(back.has_value());
    EXPECT_NEAR(back->X, start.X, 1e-9);
    EXPECT_NEAR(back->Y, start.Y, 1e-9);
  }
}

TEST(ApplyImageAffine, UnknownModeAndSingularAffineGiveNothing) {
  ImageRecord image = VerticalImage();
  EXPECT_FALSE(ApplyImageAffine(image, static_cast<AffineMode>(2), 1, 2).has_value());
  EXPECT_FALSE(ApplyImageAffine(image, static_cast<AffineMode>(-1), 1, 2).has_value());

  // A1 * B2 == A2 * B1: pixels cannot be turned back into camera coordinates, but camera
  // coordinates still give pixels.
  image.A1 = 2;
  image.A2 = 4;
  image.B1 = 1;
  image.B2 = 2;
  EXPECT_FALSE(ApplyImageAffine(image, AffineMode::PixelToCamera, 100, 200).has_value());
  const auto pixel = ApplyImageAffine(image, AffineMode::CameraToPixel, 1, 1);
  ASSERT_TRUE(pixel.has_value());
  EXPECT_EQ(pixel->X, 5006.0);
  EXPECT_EQ(pixel->Y, 5003.0);
}

TEST(CameraModel, NoFiniteAnswerGivesNothing) {
  // A denominator so small that the quotient overflows is reported, not passed on as infinity.
  ImageRecord image = VerticalImage();
  image.Z0 = 0.0;
  EXPECT_FALSE(ProjectToCamera(image, kIdentity, 1e300, 2000, -1e-300).has_value());
  image.A1 = 1e-310;
  image.A2 = 0;
  image.B1 = 0;
  image.B2 = 1e-10;
  EXPECT_FALSE(ApplyImageAffine(image, AffineMode::PixelToCamera, 1e300, 0).has_value());
}

}  // namespace
}  // namespace quorv::photogrammetry
