#include "photogrammetry/intersection.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/number_format.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_header.h"
#include "support/vertical_camera.h"

namespace quorv::photogrammetry {
namespace {

// Shortest text that reads back as exactly the same double.
std::string Text(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

constexpr XyzRecord kTarget{1234.567, 2345.678, 345.6789};

// A set of images with their observation boxes, and the intersection input over them.
struct Scene {
  std::vector<ImageRecord> images;
  std::vector<RotationMatrix> rotations;
  std::vector<IntersectionObservation> observations;

  void Add(const ImageRecord& image, const RotationMatrix& rotation, bool ticked, std::string x_text,
           std::string y_text) {
    images.push_back(image);
    rotations.push_back(rotation);
    observations.push_back({ticked, std::move(x_text), std::move(y_text)});
  }
  // Adds an image whose boxes hold the exact projection of `point`, moved by the noise (metres).
  void AddObserving(const ImageRecord& image, const RotationMatrix& rotation, const XyzRecord& point,
                    double noise_x = 0.0, double noise_y = 0.0) {
    const std::optional<XyRecord> camera = ProjectToCamera(image, rotation, point.X, point.Y, point.Z);
    ASSERT_TRUE(camera.has_value());
    Add(image, rotation, true, Text(camera->X + noise_x), Text(camera->Y + noise_y));
  }
  IntersectionInput Input(const XyzRecord& solution, const XyzRecord& initial_approx = {}) const {
    return {images, rotations, observations, solution, initial_approx};
  }
};

// `count` tilted cameras 1000 m above the target on a ring of 300 m, each turned about its
// axis by its own angle; with nine, the last one stands straight above the target.
Scene Ring(int count, const XyzRecord& target = kTarget) {
  Scene scene;
  for (int j = 0; j < count; ++j) {
    const double angle = 2.0 * std::numbers::pi * j / std::min(count, 8);
    const bool above = count == 9 && j == 8;
    const double radius = above ? 0.0 : 300.0;
    const ImageRecord image =
        test::WideAngleCamera(100 + j, target.X + radius * std::cos(angle),
                              target.Y + radius * std::sin(angle), target.Z + 1000.0 + 10.0 * j);
    const RotationMatrix rotation =
        ComputeRotationMatrix(0.12 * std::sin(angle), -0.12 * std::cos(angle), angle);
    scene.AddObserving(image, rotation, target);
  }
  return scene;
}

const RotationMatrix kLevel = ComputeRotationMatrix(0.0, 0.0, 0.0);

// The RMSE comes from the residuals at the point before the last correction, which with the
// default stop limits may lie up to 3 cm from the end. Tight limits make that point the final
// one, so the RMSE is that of the least-squares solution.
Options TightLimits() {
  Options options;
  options.StopDX = 1e-9;
  options.StopDY = 1e-9;
  options.StopDZ = 1e-9;
  return options;
}

// Level cameras 1000 m above flat ground along the X axis, camera constant 0.1 m, all seeing
// the ground point (50, 0, 0). Rays of the same Y0 and Z0 give the same predicted y in every
// image, so observed y values that differ cannot all be met: the least-squares point predicts
// their mean. x is consistent, so X and Z are met exactly.
Scene LevelStrip(const std::vector<double>& camera_x, const std::vector<double>& y_noise) {
  Scene scene;
  for (std::size_t j = 0; j < camera_x.size(); ++j) {
    scene.AddObserving(test::WideAngleCamera(static_cast<std::int32_t>(j + 1), camera_x[j], 0.0, 1000.0, 0.1),
                       kLevel, {50.0, 0.0, 0.0}, 0.0, y_noise[j]);
  }
  return scene;
}

TEST(ComputeCollinearityPartials, HandWorkedLevelCamera) {
  // c = 0.1, camera at (0, 0, 1000), point (50, 20, 0): q = -1000, c / q^2 = 1e-7.
  // x equation: X: 1e-7 (q) = -1e-4, Y: 0, Z: 1e-7 (-r) = -5e-6.
  // y equation: X: 0, Y: -1e-4, Z: 1e-7 (-s) = -2e-6. x = -c r / q = 0.005, y = 0.002.
  const ImageRecord image = test::WideAngleCamera(1, 0.0, 0.0, 1000.0, 0.1);
  const CollinearityPartials p = ComputeCollinearityPartials(image, kLevel, {50.0, 20.0, 0.0}, 0.004, 0.0025);
  EXPECT_DOUBLE_EQ(p.a1, -1e-4);
  EXPECT_DOUBLE_EQ(p.a2, 0.0);
  EXPECT_DOUBLE_EQ(p.a3, 0.0);
  EXPECT_DOUBLE_EQ(p.a4, -1e-4);
  EXPECT_DOUBLE_EQ(p.a5, -5e-6);
  EXPECT_DOUBLE_EQ(p.a6, -2e-6);
  EXPECT_NEAR(p.lx, 0.001, 1e-15);
  EXPECT_NEAR(p.ly, -0.0005, 1e-15);
  EXPECT_DOUBLE_EQ(p.q, -1000.0);
}

TEST(ComputeCollinearityPartials, CoefficientsAreTheNegatedDerivativesOfTheProjection) {
  const Scene scene = Ring(3);
  const double h = 1e-3;
  for (std::size_t j = 0; j < scene.images.size(); ++j) {
    SCOPED_TRACE(j);
    const ImageRecord& image = scene.images[j];
    const RotationMatrix& rotation = scene.rotations[j];
    const CollinearityPartials p = ComputeCollinearityPartials(image, rotation, kTarget, 0.0, 0.0);
    const double analytic[3][2] = {{p.a1, p.a2}, {p.a3, p.a4}, {p.a5, p.a6}};
    for (int k = 0; k < 3; ++k) {
      XyzRecord plus = kTarget;
      XyzRecord minus = kTarget;
      (k == 0 ? plus.X : k == 1 ? plus.Y : plus.Z) += h;
      (k == 0 ? minus.X : k == 1 ? minus.Y : minus.Z) -= h;
      const auto up = ProjectToCamera(image, rotation, plus.X, plus.Y, plus.Z);
      const auto down = ProjectToCamera(image, rotation, minus.X, minus.Y, minus.Z);
      ASSERT_TRUE(up && down);
      EXPECT_NEAR(analytic[k][0], -(up->X - down->X) / (2 * h), 1e-10);
      EXPECT_NEAR(analytic[k][1], -(up->Y - down->Y) / (2 * h), 1e-10);
    }
  }
}

TEST(Intersect, RecoversThePointFromExactObservations) {
  for (const int count : {2, 3, 9}) {
    SCOPED_TRACE(count);
    const Scene scene = Ring(count);
    // Start well away from the target so the first correction is large.
    const IntersectionResult result = Intersect(scene.Input({1230.0, 2350.0, 340.0}), TightLimits());
    ASSERT_TRUE(result.accepted()) << (result.report.messages.empty() ? "" : result.report.messages[0]);
    EXPECT_TRUE(result.fit.converged);
    EXPECT_LE(result.fit.steps, 6);
    EXPECT_NEAR(result.fit.point.X, kTarget.X, 1e-6);
    EXPECT_NEAR(result.fit.point.Y, kTarget.Y, 1e-6);
    EXPECT_NEAR(result.fit.point.Z, kTarget.Z, 1e-6);
    EXPECT_LT(result.fit.rmse_um, 1e-3);
    EXPECT_LT(result.fit.sx, 1e-6);
    EXPECT_LT(result.fit.sz, 1e-6);
    EXPECT_TRUE(result.report.messages.empty());
    EXPECT_TRUE(result.report.beeps.empty());
    EXPECT_EQ(result.report.status_colour, kStatusGreen);
    EXPECT_EQ(result.report.status_text, "RMSE: .0 um STDs: .00 m, .00 m, .00 m");
    ASSERT_TRUE(result.report.solution_labels.has_value());
    EXPECT_EQ(*result.report.solution_labels,
              (std::array<std::string, 3>{"1234.567", "2345.678", "345.679"}));
    ASSERT_TRUE(result.report.solution && result.report.centring && result.report.solution_valid);
    EXPECT_EQ(result.report.solution->Z, result.fit.point.Z);
    EXPECT_EQ(result.report.centring->Z, result.fit.point.Z);
    EXPECT_TRUE(*result.report.solution_valid);
  }
}

TEST(Intersect, RmseComesFromThePointBeforeTheLastCorrection) {
  // Exact observations, started on the target itself: the run starts 3 cm below it, and with
  // stop limits of 5 cm the first correction (about 3 cm) already ends the iteration. The
  // point is corrected onto the target, but the RMSE is that of the residuals at the start.
  const Scene scene = Ring(3);
  Options options;
  options.StopDX = 0.05;
  options.StopDY = 0.05;
  options.StopDZ = 0.05;
  const IntersectionResult result = Intersect(scene.Input(kTarget), options);
  ASSERT_TRUE(result.accepted());
  EXPECT_EQ(result.fit.steps, 1);
  EXPECT_NEAR(result.fit.point.Z, kTarget.Z, 1e-4);

  double sum = 0.0;
  for (std::size_t j = 0; j < 3; ++j) {
    const auto at_start =
        ProjectToCamera(scene.images[j], scene.rotations[j], kTarget.X, kTarget.Y, kTarget.Z - 0.03);
    const auto at_target =
        ProjectToCamera(scene.images[j], scene.rotations[j], kTarget.X, kTarget.Y, kTarget.Z);
    sum += std::pow(at_start->X - at_target->X, 2) + std::pow(at_start->Y - at_target->Y, 2);
  }
  EXPECT_GT(result.fit.rmse_um, 0.5);
  EXPECT_NEAR(result.fit.rmse_um, std::sqrt(sum / 3.0) * 1e6, 1e-6);
}

TEST(Intersect, NoisyObservationsGiveHandWorkedRmseAndDeviations) {
  // The y observations differ by the noise only; the fitted y is their mean, so the residuals
  // are the noise minus its mean. Level cameras at q = -1000 with c = 0.1: the x coefficients
  // of X are -1e-4, of Z -1e-7 dX (dX = 50, 0, -50), the y coefficients of Y -1e-4 and of Z 0.
  // With the cameras placed symmetrically about the point, N is diagonal.
  struct Case {
    const char* name;
    std::vector<double> camera_x;
    std::vector<double> y_noise;
    double rmse_um;  // sqrt(S / (2n - 3))
    double sx, sy, sz;
    double tolerance;  // of the deviations
    const char* status;
  };
  const Case cases[] = {
      // S = 2 (1e-5)^2, 2n - 3 = 1: RMSE = 14.142 um. Qxx = Qyy = 1 / 2e-8, Qzz = 1 / 5e-11:
      // sX = sY = 1.4142e-5 * 7071.07 = 0.1 m, sZ = 1.4142e-5 * 141421 = 2 m.
      {"two images",
       {0.0, 100.0},
       {1e-5, -1e-5},
       14.142135623730951,
       0.1,
       0.1,
       2.0,
       1e-7,
       "RMSE: 14.1 um STDs: .10 m, .10 m, 2.00 m"},
      // Residuals 1e-5, -2e-5, 1e-5: S = 6e-10, 2n - 3 = 3: RMSE = 14.142 um again.
      // Qxx = Qyy = 1 / 3e-8: sX = sY = 0.08165 m; Qzz = 1 / 5e-11: sZ = 2 m.
      {"three images",
       {0.0, 50.0, 100.0},
       {1e-5, -2e-5, 1e-5},
       14.142135623730951,
       0.0816496580927726,
       0.0816496580927726,
       2.0,
       1e-7,
       "RMSE: 14.1 um STDs: .08 m, .08 m, 2.00 m"},
      // A common y offset is met by moving Y (by 0.5 m): only the spread counts. Residuals
      // -2e-5, +2e-5: RMSE = 28.284 um. The moved Y couples Y and Z a little (1e-4 relative).
      {"offset noise",
       {0.0, 100.0},
       {3e-5, 7e-5},
       28.284271247461902,
       0.2,
       0.2,
       4.0,
       1e-3,
       "RMSE: 28.3 um STDs: .20 m, .20 m, 4.00 m"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const Scene scene = LevelStrip(test.camera_x, test.y_noise);
    const IntersectionResult result = Intersect(scene.Input({52.0, 3.0, -4.0}), TightLimits());
    ASSERT_TRUE(result.accepted());
    EXPECT_NEAR(result.fit.rmse_um, test.rmse_um, 1e-6);
    EXPECT_NEAR(result.fit.sx, test.sx, test.tolerance);
    EXPECT_NEAR(result.fit.sy, test.sy, test.tolerance);
    EXPECT_NEAR(result.fit.sz, test.sz, 10 * test.tolerance);
    EXPECT_NEAR(result.fit.point.X, 50.0, 1e-6);
    EXPECT_NEAR(result.fit.point.Z, 0.0, 1e-6);
    EXPECT_EQ(result.report.status_text, test.status);
  }
}

TEST(Intersect, NoisyNineImagesFindTheLeastSquaresPoint) {
  // Independent check: the reported RMSE is that of the residuals at the point found, computed
  // through the projection, and moving the point any way makes the residuals larger.
  Scene scene;
  const Scene exact = Ring(9);
  const double noise[9][2] = {{4e-6, -3e-6}, {-6e-6, 2e-6},  {1e-6, 5e-6},  {3e-6, -7e-6}, {-2e-6, 1e-6},
                              {5e-6, 4e-6},  {-4e-6, -5e-6}, {2e-6, -1e-6}, {-3e-6, 6e-6}};
  for (std::size_t j = 0; j < 9; ++j) {
    scene.AddObserving(exact.images[j], exact.rotations[j], kTarget, noise[j][0], noise[j][1]);
  }
  const IntersectionResult result = Intersect(scene.Input({1230.0, 2350.0, 340.0}), TightLimits());
  ASSERT_TRUE(result.accepted());

  const auto sum_of_squares = [&](const XyzRecord& point) {
    double sum = 0.0;
    for (std::size_t j = 0; j < 9; ++j) {
      const auto camera = ProjectToCamera(scene.images[j], scene.rotations[j], point.X, point.Y, point.Z);
      const double dx = camera->X - *common::ParseNumber(scene.observations[j].x_text);
      const double dy = camera->Y - *common::ParseNumber(scene.observations[j].y_text);
      sum += dx * dx + dy * dy;
    }
    return sum;
  };
  const double at_point = sum_of_squares(result.fit.point);
  EXPECT_GT(result.fit.rmse_um, 1.0);
  EXPECT_NEAR(result.fit.rmse_um, std::sqrt(at_point / 15.0) * 1e6, 1e-6);
  for (const XyzRecord& step : {XyzRecord{0.01, 0, 0}, XyzRecord{0, 0.01, 0}, XyzRecord{0, 0, 0.01}}) {
    for (const double sign : {1.0, -1.0}) {
      const XyzRecord moved{result.fit.point.X + sign * step.X, result.fit.point.Y + sign * step.Y,
                            result.fit.point.Z + sign * step.Z};
      EXPECT_GT(sum_of_squares(moved), at_point);
    }
  }
  EXPECT_NEAR(result.fit.point.X, kTarget.X, 0.1);
  EXPECT_NEAR(result.fit.point.Z, kTarget.Z, 0.1);
  EXPECT_GT(result.fit.sz, 0.0);
}

TEST(Intersect, RmseWarningsAtTheTwoLevels) {
  const Scene scene = LevelStrip({0.0, 100.0}, {1e-5, -1e-5});
  Options options = TightLimits();
  options.RmseBeepFrequency1 = 1000;
  options.RmseBeepDuration1 = 200;
  options.RmseBeepFrequency2 = 600;
  options.RmseBeepDuration2 = 350;
  // The same run gives the same RMSE, so a level can be set to exactly that value.
  const double rmse = Intersect(scene.Input({52.0, 3.0, -4.0}), options).fit.rmse_um;
  ASSERT_NEAR(rmse, 14.142135623730951, 1e-6);

  const Beep level_one{1000, 200};
  const Beep level_two{600, 350};
  struct Case {
    const char* name;
    double level1, level2;
    StatusColour colour;
    std::vector<Beep> beeps;
  };
  const Case cases[] = {
      {"below both", 20.0, 40.0, kStatusGreen, {}},
      {"above level one only", 10.0, 40.0, kStatusRed, {level_one}},
      {"above both: level two first", 10.0, 12.0, kStatusRed, {level_two, level_one}},
      {"above level two only: no warning", 20.0, 12.0, kStatusGreen, {}},
      {"equal to level one", rmse, 40.0, kStatusGreen, {}},
      {"equal to level two", 10.0, rmse, kStatusRed, {level_one}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    options.RmseBeepLevel1 = test.level1;
    options.RmseBeepLevel2 = test.level2;
    const IntersectionResult result = Intersect(scene.Input({52.0, 3.0, -4.0}), options);
    ASSERT_TRUE(result.accepted());
    EXPECT_EQ(result.fit.rmse_um, rmse);
    EXPECT_EQ(result.report.status_colour, test.colour);
    EXPECT_EQ(result.report.beeps, test.beeps);
  }
}

TEST(Intersect, ZeroXCorrectionsNeverEndTheIteration) {
  // Cameras symmetric about the point in X, started on the point's X: every step's X
  // correction is exactly 0, so the stop test never passes and all 100 steps run. The last
  // correction is still inside the limits, so the point is taken without a warning.
  const Scene scene = LevelStrip({0.0, 100.0}, {0.0, 0.0});
  const IntersectionResult result = Intersect(scene.Input({50.0, 7.0, 3.0}), Options{});
  ASSERT_TRUE(result.accepted());
  EXPECT_EQ(result.fit.steps, 100);
  EXPECT_FALSE(result.fit.converged);
  EXPECT_TRUE(result.report.messages.empty());
  EXPECT_EQ(result.fit.point.X, 50.0);
  EXPECT_NEAR(result.fit.point.Y, 0.0, 1e-9);
  EXPECT_NEAR(result.fit.point.Z, 0.0, 1e-9);
}

TEST(Intersect, RunsThatDoNotConverge) {
  // Two level cameras 2 m apart, both observing straight down: the rays are parallel. The
  // least-squares point runs away along them, doubling its distance below the cameras every
  // step; started 1 um below them, the normal matrix stays far from singular for 100 steps.
  Scene parallel;
  for (const double x0 : {-1.0, 1.0})
    parallel.Add(test::WideAngleCamera(7, x0, 0.0, 1e-6, 1.0), kLevel, true, "0", "0");
  const XyzRecord start{0.0, 0.0, 0.03};

  {
    SCOPED_TRACE("positive stop limits: refused, nothing changes");
    const IntersectionResult result = Intersect(parallel.Input(start), Options{});
    EXPECT_EQ(result.report.failure, IntersectionFailure::NotConverged);
    EXPECT_EQ(result.fit.steps, 100);
    EXPECT_LT(result.fit.point.Z, -1e20);
    EXPECT_EQ(result.report.messages, std::vector<std::string>{std::string(kNotConvergedMessage)});
    EXPECT_EQ(result.report.status_text, kFailedStatus);
    EXPECT_FALSE(result.report.centring || result.report.solution || result.report.solution_valid ||
                 result.report.solution_labels);
    EXPECT_TRUE(result.report.beeps.empty());
  }
  {
    SCOPED_TRACE("a stop limit of 0: the last point is taken, with a warning");
    Options options;
    options.StopDX = 0.0;
    const Scene ring = Ring(3);
    const IntersectionResult result = Intersect(ring.Input({1230.0, 2350.0, 340.0}), options);
    ASSERT_TRUE(result.accepted());
    EXPECT_EQ(result.fit.steps, 100);
    EXPECT_FALSE(result.fit.converged);
    EXPECT_EQ(result.report.messages, std::vector<std::string>{std::string(kNotConvergedAcceptedMessage)});
    EXPECT_EQ(result.report.status_text.substr(0, 6), "RMSE: ");
    EXPECT_TRUE(result.report.status_text.ends_with(kNotConvergedStatusSuffix)) << result.report.status_text;
    EXPECT_NEAR(result.fit.point.Z, kTarget.Z, 1e-6);
    ASSERT_TRUE(result.report.solution_valid);
    EXPECT_TRUE(*result.report.solution_valid);
  }
}

TEST(Intersect, SingularNormalMatrixResetsTheSolution) {
  // Camera constants of 0 make every coefficient 0 and the normal matrix zero.
  Scene scene;
  scene.Add(test::WideAngleCamera(11, 0.0, 0.0, 1000.0, 0.0), kLevel, true, "0.001", "-0.002");
  scene.Add(test::WideAngleCamera(12, 100.0, 0.0, 1000.0, 0.0), kLevel, false, "", "");
  scene.Add(test::WideAngleCamera(13, 200.0, 0.0, 1000.0, 0.0), kLevel, true, "0.003", "0.004");
  const IntersectionResult result =
      Intersect(scene.Input({10.0, 20.0, 30.0}, {1234.5, -0.25, 7.0}), Options{});
  EXPECT_EQ(result.report.failure, IntersectionFailure::SingularNormalMatrix);
  EXPECT_EQ(result.report.messages,
            (std::vector<std::string>{"Iteration failed, determinant of Normal Matrix is too close to zero !",
                                      "An error occurred in sub Calculate_Space_intersection_Click() "}));
  ASSERT_TRUE(result.report.solution_labels.has_value());
  EXPECT_EQ(*result.report.solution_labels, (std::array<std::string, 3>{"1234.5", "-0.25", "7"}));
  EXPECT_EQ(result.report.status_text, "Could not compute ray intersection");
  ASSERT_TRUE(result.report.solution && result.report.solution_valid && result.report.centring);
  EXPECT_EQ(result.report.solution->X, 0.0);
  EXPECT_EQ(result.report.solution->Y, 0.0);
  EXPECT_EQ(result.report.solution->Z, 0.0);
  EXPECT_FALSE(*result.report.solution_valid);
  // The run failed in its first step, at the start point.
  EXPECT_EQ(result.report.centring->X, 10.0);
  EXPECT_EQ(result.report.centring->Z, 30.0 - 0.03);
  EXPECT_FALSE(result.report.status_colour.has_value());
  EXPECT_TRUE(result.report.beeps.empty());

  // The step's image entries, pixels and image count reach the record; nothing else does.
  PointDataRecord record;
  record.X = 5.0;
  record.Rmse = 9.0f;
  record.ObservationNumber = 4;
  StoreIntersection(result, 77, -99.0f, record);
  EXPECT_EQ(record.ImagesUsed, 2);
  EXPECT_EQ(record.ImageIndex[0], 0);
  EXPECT_EQ(record.ImageIndex[1], 2);
  EXPECT_EQ(record.ImageId[1], 13);
  EXPECT_FLOAT_EQ(record.Column[0], 5050.0f);  // 50000 * 0.001 + 5000
  EXPECT_FLOAT_EQ(record.RowUp[1], 5200.0f);   // 50000 * 0.004 + 5000
  EXPECT_EQ(record.Column[2], 0.0f);
  EXPECT_EQ(record.X, 5.0);
  EXPECT_EQ(record.Rmse, 9.0f);
  EXPECT_EQ(record.ObservationNumber, 4);
  EXPECT_EQ(record.DtmZ, 0.0f);
}

TEST(Intersect, TooFewImagesKeepsTheSolution) {
  for (const int ticked : {0, 1}) {
    SCOPED_TRACE(ticked);
    Scene scene = Ring(3);
    for (int j = 0; j < 3; ++j) scene.observations[static_cast<std::size_t>(j)].ticked = false;
    if (ticked == 1) scene.observations[2].ticked = true;
    const IntersectionResult result = Intersect(scene.Input({1.0, 2.0, 3.0}), Options{});
    EXPECT_EQ(result.report.failure, IntersectionFailure::TooFewImages);
    EXPECT_EQ(result.report.messages,
              std::vector<std::string>{"At least two images are needed for stereo restitution!"});
    EXPECT_EQ(result.report.status_text, "Could not compute ray intersection for < 2 images");
    EXPECT_FALSE(result.report.solution || result.report.solution_valid || result.report.solution_labels);
    ASSERT_TRUE(result.report.centring.has_value());
    EXPECT_EQ(result.report.centring->Z, 3.0 - 0.03);

    PointDataRecord record;
    record.ImageIndex.fill(7);
    record.ImageId.fill(-1);
    record.ImagesUsed = 5;
    StoreIntersection(result, 1, 0.0f, record);
    EXPECT_EQ(record.ImagesUsed, 5);
    EXPECT_EQ(record.ImageIndex[0], ticked == 1 ? 2 : 7);
    EXPECT_EQ(record.ImageId[0], ticked == 1 ? 102 : -1);
    EXPECT_EQ(record.ImageIndex[1], 7);  // below the image count: kept
    EXPECT_EQ(record.ImageIndex[3], 0);  // from the image count on: cleared
    EXPECT_EQ(record.ImageIndex[8], 0);
  }
}

TEST(Intersect, RefusedRunsChangeNothing) {
  struct Case {
    const char* name;
    void (*change)(Scene&);
    IntersectionFailure failure;
  };
  const Case cases[] = {
      {"empty x box", [](Scene& s) { s.observations[1].x_text = ""; },
       IntersectionFailure::InvalidObservation},
      {"decimal comma", [](Scene& s) { s.observations[0].y_text = "0,0125"; },
       IntersectionFailure::InvalidObservation},
      {"trailing text", [](Scene& s) { s.observations[2].y_text = "0.01 m"; },
       IntersectionFailure::InvalidObservation},
      {"bad box before too few images",
       [](Scene& s) {
         s.observations[0].ticked = false;
         s.observations[1].ticked = false;
         s.observations[2].x_text = "abc";
       },
       IntersectionFailure::InvalidObservation},
      {"observation beyond the range of pixels", [](Scene& s) { s.observations[0].x_text = "1e305"; },
       IntersectionFailure::NonFinite},
      {"start point level with a projection centre",
       [](Scene& s) {
         s.rotations[1] = kLevel;
         s.images[1].Z0 = 300.0 - 0.03;
       },
       IntersectionFailure::PointInCameraPlane},
      {"fewer rotation matrices than images", [](Scene& s) { s.rotations.pop_back(); },
       IntersectionFailure::InputMismatch},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Scene scene = Ring(3);
    scene.observations.push_back({false, "junk", ""});  // not ticked: never read
    scene.images.push_back(test::WideAngleCamera(103, 0.0, 0.0, 1000.0));
    scene.rotations.push_back(kLevel);
    test.change(scene);
    const IntersectionResult result = Intersect(scene.Input({1230.0, 2350.0, 300.0}), Options{});
    EXPECT_EQ(result.report.failure, test.failure);
    ASSERT_EQ(result.report.messages.size(), 1u);
    EXPECT_FALSE(result.report.centring || result.report.solution || result.report.solution_valid ||
                 result.report.solution_labels);
    EXPECT_TRUE(result.report.beeps.empty());
    EXPECT_EQ(result.report.status_text, kFailedStatus);

    PointDataRecord record;
    record.ImageIndex.fill(7);
    StoreIntersection(result, 1, 0.0f, record);
    EXPECT_EQ(record.ImageIndex[8], 7);
    EXPECT_EQ(record.ImagesUsed, 0);
  }
  Scene scene = Ring(3);
  scene.observations[1].x_text = "";
  EXPECT_EQ(Intersect(scene.Input({}), Options{}).report.messages[0], InvalidObservationMessage(101));
  EXPECT_NE(InvalidObservationMessage(101).find("101"), std::string::npos);
}

TEST(Intersect, AcceptedRunFillsThePointRecord) {
  // Four images, the second not ticked (its boxes hold no numbers and are not read).
  const Scene ring = Ring(3);
  Scene scene;
  scene.AddObserving(ring.images[0], ring.rotations[0], kTarget);
  scene.Add(test::WideAngleCamera(555, 0.0, 0.0, 1000.0), kLevel, false, "", "x");
  scene.AddObserving(ring.images[1], ring.rotations[1], kTarget);
  scene.AddObserving(ring.images[2], ring.rotations[2], kTarget);
  const IntersectionResult result = Intersect(scene.Input({1230.0, 2350.0, 340.0}), Options{});
  ASSERT_TRUE(result.accepted());

  PointDataRecord record;
  record.ImageIndex.fill(7);
  record.ImageId.fill(-1);
  record.Column.fill(9.0f);
  record.Species = 12;
  StoreIntersection(result, 42, -99.0f, record);
  EXPECT_EQ(record.ImagesUsed, 3);
  EXPECT_EQ(record.ImageIndex[0], 0);
  EXPECT_EQ(record.ImageIndex[1], 2);
  EXPECT_EQ(record.ImageIndex[2], 3);
  EXPECT_EQ(record.ImageIndex[3], 7);  // below the image count of 4: kept
  EXPECT_EQ(record.ImageIndex[4], 0);
  EXPECT_EQ(record.ImageId[0], 100);
  EXPECT_EQ(record.ImageId[2], 102);
  EXPECT_EQ(record.ImageId[3], -1);
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t image = record.ImageIndex[k];
    const auto pixel =
        ProjectToPixel(scene.images[image], scene.rotations[image], kTarget.X, kTarget.Y, kTarget.Z);
    EXPECT_NEAR(record.Column[k], pixel->X, 1e-3);
    EXPECT_NEAR(record.RowUp[k], pixel->Y, 1e-3);
  }
  EXPECT_EQ(record.Column[3], 0.0f);
  EXPECT_EQ(record.RowUp[8], 0.0f);
  EXPECT_NEAR(record.X, kTarget.X, 1e-6);
  EXPECT_NEAR(record.Z, kTarget.Z, 1e-6);
  EXPECT_EQ(record.Rmse, static_cast<float>(result.fit.rmse_um));
  EXPECT_EQ(record.ObservationNumber, 42);
  EXPECT_EQ(record.DtmZ, -99.0f);
  EXPECT_EQ(record.Species, 12);  // not the intersection's field
}

TEST(Intersect, ResultIsPinnedToTheBit) {
  // Three cameras with rotations written out exactly (level, a turn about the camera axis and a
  // tilt), observations as the measuring click writes them (seven decimals) with a few
  // micrometres of noise, default options. A change in the order of the arithmetic shows here.
  Scene scene;
  scene.Add(test::WideAngleCamera(1, 1000.0, 2100.0, 1400.0), {1, 0, 0, 0, 1, 0, 0, 0, 1}, true, "0.0333761",
            "0.0349498");
  scene.Add(test::WideAngleCamera(2, 1500.0, 2300.0, 1450.0), {0.6, 0.8, 0, -0.8, 0.6, 0, 0, 0, 1}, true,
            "-0.0166655", "0.032569");
  scene.Add(test::WideAngleCamera(3, 1300.0, 2700.0, 1380.0), {1, 0, 0, 0, 0.96, 0.28, 0, -0.28, 0.96}, true,
            "-0.010985", "-0.1056921");
  const IntersectionResult result = Intersect(scene.Input({1220.0, 2360.0, 330.0}), Options{});
  ASSERT_TRUE(result.accepted());
  EXPECT_EQ(result.fit.steps, 3);
  EXPECT_TRUE(result.fit.converged);
  EXPECT_EQ(result.fit.point.X, 0x1.34a435c1a2398p+10);
  EXPECT_EQ(result.fit.point.Y, 0x1.2535ff9cac337p+11);
  EXPECT_EQ(result.fit.point.Z, 0x1.59ac879184264p+8);
  EXPECT_EQ(result.fit.rmse_um, 0x1.19b0ac5a931a7p+2);
  EXPECT_EQ(result.fit.sx, 0x1.17ecc8fc72e7cp-6);
  EXPECT_EQ(result.fit.sy, 0x1.12260311cce9p-6);
  EXPECT_EQ(result.fit.sz, 0x1.af908117318bfp-5);
  EXPECT_EQ(result.report.status_text, "RMSE: 4.4 um STDs: .02 m, .02 m, .05 m");

  PointDataRecord record;
  StoreIntersection(result, 1, 0.0f, record);
  EXPECT_EQ(record.Column[0], 0x1.a0cce2p+12f);
  EXPECT_EQ(record.RowUp[0], 0x1.a5b7d8p+12f);
  EXPECT_EQ(record.Column[1], 0x1.046b9ap+12f);
  EXPECT_EQ(record.RowUp[1], 0x1.9e4734p+12f);
  EXPECT_EQ(record.Column[2], 0x1.162cp+12f);
  EXPECT_EQ(record.RowUp[2], -0x1.1c9ae2p+8f);

  // The solver given the same observations as numbers, from the same start, gives the same bits.
  const ImageObservation numbers[] = {
      {0, 0.0333761, 0.0349498}, {1, -0.0166655, 0.032569}, {2, -0.010985, -0.1056921}};
  IntersectionProblem problem;
  problem.images = scene.images;
  problem.rotations = scene.rotations;
  problem.observations = numbers;
  problem.start = {1220.0, 2360.0, 330.0 - 0.03};
  const IntersectionFit fit = SolveIntersection(problem);
  ASSERT_TRUE(fit.solved());
  EXPECT_EQ(fit.point.X, result.fit.point.X);
  EXPECT_EQ(fit.point.Y, result.fit.point.Y);
  EXPECT_EQ(fit.point.Z, result.fit.point.Z);
  EXPECT_EQ(fit.rmse_um, result.fit.rmse_um);
  EXPECT_EQ(fit.sz, result.fit.sz);
  EXPECT_EQ(fit.steps, 3);
  EXPECT_EQ(fit.column, result.fit.column);
  EXPECT_EQ(fit.row_up, result.fit.row_up);
}

TEST(SolveIntersection, StopsAfterTheGivenStepsWithEachCorrectionAppliedOnce) {
  // The pair check's use: two observations given as numbers, at most ten steps, a given start.
  // The rays are parallel (level cameras 2 m apart, both observing straight down), so the point
  // runs away along them and no step meets the stop limits.
  const std::vector<ImageRecord> images{test::WideAngleCamera(7, -1.0, 0.0, 1e-6, 1.0),
                                        test::WideAngleCamera(8, 1.0, 0.0, 1e-6, 1.0)};
  const std::vector<RotationMatrix> rotations{kLevel, kLevel};
  const ImageObservation observations[] = {{0, 0.0, 0.0}, {1, 0.0, 0.0}};
  IntersectionProblem problem;
  problem.images = images;
  problem.rotations = rotations;
  problem.observations = observations;
  problem.max_steps = 10;
  const IntersectionFit ten = SolveIntersection(problem);
  ASSERT_TRUE(ten.solved());
  EXPECT_EQ(ten.steps, 10);
  EXPECT_FALSE(ten.converged);

  // Nine steps, then one more from where they ended, land on the same bits as ten steps.
  problem.max_steps = 9;
  const IntersectionFit nine = SolveIntersection(problem);
  problem.start = nine.point;
  problem.max_steps = 1;
  const IntersectionFit tenth = SolveIntersection(problem);
  ASSERT_TRUE(nine.solved() && tenth.solved());
  EXPECT_EQ(tenth.point.X, ten.point.X);
  EXPECT_EQ(tenth.point.Y, ten.point.Y);
  EXPECT_EQ(tenth.point.Z, ten.point.Z);
  EXPECT_EQ(tenth.point.Z, nine.point.Z + tenth.correction.Z);
  EXPECT_NE(tenth.point.Z, nine.point.Z);
}

TEST(SolveIntersection, RefusesProblemsItCannotSet) {
  const Scene ring = Ring(3);
  const ImageObservation three[] = {{0, 0.0, 0.0}, {1, 0.0, 0.0}, {2, 0.0, 0.0}};
  const ImageObservation beyond[] = {{0, 0.0, 0.0}, {3, 0.0, 0.0}};
  const std::vector<ImageObservation> ten(10, ImageObservation{0, 0.0, 0.0});
  struct Case {
    const char* name;
    std::span<const ImageObservation> observations;
    std::size_t rotations;
    int max_steps;
    IntersectionFailure failure;
  };
  const Case cases[] = {
      {"an image without a record", beyond, 3, 100, IntersectionFailure::InputMismatch},
      {"an image without a rotation", three, 2, 100, IntersectionFailure::InputMismatch},
      {"more than nine observations", ten, 3, 100, IntersectionFailure::InputMismatch},
      {"no step allowed", three, 3, 0, IntersectionFailure::InputMismatch},
      {"one observation", std::span(three, 1), 3, 100, IntersectionFailure::TooFewImages},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    IntersectionProblem problem;
    problem.images = ring.images;
    problem.rotations = std::span(ring.rotations.data(), test.rotations);
    problem.observations = test.observations;
    problem.start = {1.0, 2.0, 3.0};
    problem.max_steps = test.max_steps;
    const IntersectionFit fit = SolveIntersection(problem);
    EXPECT_EQ(fit.failure, test.failure);
    EXPECT_EQ(fit.steps, 0);
    EXPECT_EQ(fit.point.Z, 3.0);
  }
}

TEST(ReportIntersection, RefusalsShowTheirTextAndChangeNothing) {
  // The matrix routines' refusals reach the window with their own texts.
  struct Case {
    IntersectionFailure failure;
    std::string_view message;
  };
  const Case cases[] = {
      {IntersectionFailure::ProductRefused,
       "Error in MMUL_D, cannot multiply matrices with dimension conflict!"},
      {IntersectionFailure::MatrixVectorRefused, "In MATVECMULT_D dimensions of Matrix and Vector conflict!"},
      {IntersectionFailure::PointInCameraPlane, kPointInCameraPlaneMessage},
      {IntersectionFailure::NonFinite, kNonFiniteMessage},
      {IntersectionFailure::InputMismatch, kInputMismatchMessage},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.message);
    IntersectionFit fit;
    fit.failure = test.failure;
    fit.point = {1.0, 2.0, 3.0};
    const IntersectionReport report = ReportIntersection(fit, Options{}, {4.0, 5.0, 6.0});
    EXPECT_EQ(report.failure, test.failure);
    EXPECT_EQ(report.messages, std::vector<std::string>{std::string(test.message)});
    EXPECT_EQ(report.status_text, kFailedStatus);
    EXPECT_FALSE(report.centring || report.solution || report.solution_valid || report.solution_labels ||
                 report.status_colour);
    EXPECT_TRUE(report.beeps.empty());
  }
}

}  // namespace
}  // namespace quorv::photogrammetry
