/*
 * Checks how an observed image point becomes a sampled line: a band of ground heights around a
 * solution, the ray point at each height, and the pixel of that point in the images. The first two
 * tests call ComputeEpipolarHeights alone, with numbers worked out by hand. The others start from
 * the fixture's Input(), which is valid as it stands, change what the case needs and pass it to
 * ComputeEpipolarLine. Samples, status text and capped flag together tell a full line from a
 * refused or shortened one.
 */
#include "photogrammetry/epipolar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "photogrammetry/image_header.h"
#include "support/vertical_camera.h"

namespace quorv::photogrammetry {
namespace {

TEST(ComputeEpipolarHeights, CountsAndEnds) {
  struct Case {
    const char* name;
    double depth;
    // The band climbs from solution - depth in steps of 0.1, so a finite depth of zero or more
    // gives floor(20 * depth) + 1 heights up to the cap: depth 0.26 has 5 whole steps and 6
    // heights, 299.74 to 300.24.
    std::size_t count;
    // Set when the band needs more than 10000 steps. The bottom stays and the top is cut: depth
    // 500.05 needs 10001 steps, so the heights end at 799.95 instead of 800.05.
    bool capped;
    double first, last;  // heights around a solution at 300 m
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"default depth 5", 5.0, 101, false, 295.0, 305.0},
      {"depth 0: the solution height only", 0.0, 1, false, 300.0, 300.0},
      {"negative depth", -0.5, 0, false, 0, 0},
      {"not a number", nan, 0, false, 0, 0},
      {"infinite", std::numeric_limits<double>::infinity(), 0, false, 0, 0},
      // 20 x 0.3 and 20 x 0.05 are not exact in binary; the band keeps its top height.
      {"depth 0.3", 0.3, 7, false, 299.7, 300.3},
      {"depth 0.05", 0.05, 2, false, 299.95, 300.05},
      {"just under one step", 0.049, 1, false, 299.951, 299.951},
      {"steps stop below the top", 0.26, 6, false, 299.74, 300.24},
      {"largest uncapped band", 500.0, 10001, false, -200.0, 800.0},
      {"one step more is capped", 500.05, 10001, true, -200.05, 799.95},
      {"far too deep", 1e6, 10001, true, -999700.0, -998700.0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const EpipolarHeights heights = ComputeEpipolarHeights(300.0, test.depth);
    // A wrong count must end the test here, because front() and back() below need a vector that is
    // not empty.
    ASSERT_EQ(heights.heights.size(), test.count);
    EXPECT_EQ(heights.capped, test.capped);
    if (test.count > 0) {
      EXPECT_NEAR(heights.heights.front(), test.first, 1e-9);
      EXPECT_NEAR(heights.heights.back(), test.last, 1e-9);
    }
  }
}

TEST(ComputeEpipolarHeights, StepsDoNotDrift) {
  // Heights come from their index: after 10000 steps the value is still exact to the step.
  const EpipolarHeights heights = ComputeEpipolarHeights(1000.0, 500.0);
  ASSERT_EQ(heights.heights.size(), 10001u);
  EXPECT_NEAR(heights.heights[5000], 1000.0, 1e-9);
  EXPECT_NEAR(heights.heights[10000], 1500.0, 1e-9);
  EXPECT_NEAR(heights.heights[1] - heights.heights[0], 0.1, 1e-12);
}

class EpipolarLineTest : public ::testing::Test {
 protected:
  std::vector<ImageRecord> images_{test::WideAngleCamera(0, 1000.0, 2000.0, 1500.0),
                                   test::WideAngleCamera(0, 1400.0, 1900.0, 1520.0),
                                   test::WideAngleCamera(0, 900.0, 2300.0, 1480.0)};
  // Entry i belongs to images_[i], so both lists must keep the same length and order.
  std::vector<RotationMatrix> rotations_{ComputeRotationMatrix(0, 0, 0),
                                         ComputeRotationMatrix(0.1, -0.05, 0.7),
                                         ComputeRotationMatrix(-0.08, 0.12, -2.0)};
  // The coordinates are text because parsing them is part of what is tested. A test that changes
  // rotations_ must do so before calling this.
  EpipolarInput Input() const {
    EpipolarInput input;
    input.images = images_;
    input.rotations = rotations_;
    input.last_image_clicked = 0;
    input.x_text = "0.015";
    input.y_text = "-0.03";
    input.solution_valid = true;
    input.solution_z = 300.0;
    input.depth = 5.0;
    return input;
  }
};

TEST_F(EpipolarLineTest, SamplesTheRayOfTheObservation) {
  // The ray of (0.015, -0.03) from (1000, 2000, 1500) has the direction (0.015, -0.03, -0.15):
  // at height Z it is at X = 1000 - 0.1 (Z - 1500), Y = 2000 + 0.2 (Z - 1500).
  const EpipolarLine line = ComputeEpipolarLine(Input());
  EXPECT_TRUE(line.status_text.empty());
  EXPECT_FALSE(line.capped);
  ASSERT_EQ(line.samples.size(), 101u);
  struct Case {
    std::size_t index;
    double X, Y, Z;
  };
  const Case cases[] = {
      {0, 1120.5, 1759.0, 295.0}, {50, 1120.0, 1760.0, 300.0}, {100, 1119.5, 1761.0, 305.0}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.index);
    const EpipolarSample& sample = line.samples[test.index];
    // For index 0, Z - 1500 = -1205, so X = 1000 + 120.5 and Y = 2000 - 241.
    EXPECT_NEAR(sample.ground.X, test.X, 1e-9);
    EXPECT_NEAR(sample.ground.Y, test.Y, 1e-9);
    EXPECT_NEAR(sample.ground.Z, test.Z, 1e-9);
    ASSERT_EQ(sample.pixels.size(), 3u);
    // The observed image sees every sample at the observed pixel (50000 x + 5000).
    ASSERT_TRUE(sample.pixels[0].has_value());
    EXPECT_NEAR(sample.pixels[0]->X, 5750.0, 1e-6);
    EXPECT_NEAR(sample.pixels[0]->Y, 3500.0, 1e-6);
  }
}

// The ray and a second projection centre span one plane, and that plane cuts the second image in a
// straight line however the camera is turned.
TEST_F(EpipolarLineTest, TheLineInTheOtherImagesIsStraight) {
  const EpipolarLine line = ComputeEpipolarLine(Input());
  ASSERT_EQ(line.samples.size(), 101u);
  for (std::size_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    const XyRecord first = *line.samples.front().pixels[i];
    const XyRecord last = *line.samples.back().pixels[i];
    const double length = std::hypot(last.X - first.X, last.Y - first.Y);
    EXPECT_GT(length, 10.0);  // a real line, not a point
    for (const EpipolarSample& sample : line.samples) {
      const XyRecord p = *sample.pixels[i];
      // The cross product of the end-to-end vector with the vector to p, divided by the length, is
      // the signed distance of p from the line in pixels.
      const double off_line =
          ((last.X - first.X) * (p.Y - first.Y) - (last.Y - first.Y) * (p.X - first.X)) / length;
      EXPECT_NEAR(off_line, 0.0, 1e-6);
    }
  }
}

TEST_F(EpipolarLineTest, NothingToDraw) {
  struct Case {
    const char* name;
    void (*change)(EpipolarInput&);
    std::string_view status;
  };
  // Each case spoils one field of a valid input. A negative depth leaves no heights, so it gives
  // no samples but no status text either.
  const Case cases[] = {
      {"nothing clicked", [](EpipolarInput& in) { in.last_image_clicked = -1; }, kEpipolarPreconditionText},
      {"no valid solution", [](EpipolarInput& in) { in.solution_valid = false; }, kEpipolarPreconditionText},
      {"clicked image beyond the set", [](EpipolarInput& in) { in.last_image_clicked = 3; },
       kEpipolarPreconditionText},
      {"empty box", [](EpipolarInput& in) { in.x_text = ""; }, kEpipolarObservationText},
      {"decimal comma", [](EpipolarInput& in) { in.y_text = "-0,03"; }, kEpipolarObservationText},
      {"negative depth", [](EpipolarInput& in) { in.depth = -1.0; }, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    EpipolarInput input = Input();
    test.change(input);
    const EpipolarLine line = ComputeEpipolarLine(input);
    EXPECT_TRUE(line.samples.empty());
    EXPECT_EQ(line.status_text, test.status);
  }
  EXPECT_EQ(kEpipolarPreconditionText,
            "Cannot draw epipolar line, either solution is lacking or LastImageClicked = -1");
}

TEST_F(EpipolarLineTest, HorizontalRay) {
  // A camera turned a quarter turn about X looks along +Y: with y = 0 its ray is level.
  rotations_[0] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
  // Built after the rotation is replaced. With r32 = 1 and r33 = 0 the ray (x, y, -0.15) gets the
  // ground Z component y, so y = 0 leaves it at the camera's height and it meets no other.
  EpipolarInput input = Input();
  input.y_text = "0";
  const EpipolarLine line = ComputeEpipolarLine(input);
  EXPECT_TRUE(line.samples.empty());
  EXPECT_EQ(line.status_text, kEpipolarHorizontalRayText);
}

TEST_F(EpipolarLineTest, DeepBandIsCapped) {
  EpipolarInput input = Input();
  // 1000 m to either side needs 20000 steps. The 10001 heights kept start at -700 and end at -700
  // + 1000 = 300, the solution height; they are returned along with the text.
  input.depth = 1000.0;
  const EpipolarLine line = ComputeEpipolarLine(input);
  EXPECT_TRUE(line.capped);
  EXPECT_EQ(line.status_text, kEpipolarCappedText);
  ASSERT_EQ(line.samples.size(), 10001u);
  EXPECT_NEAR(line.samples.front().ground.Z, -700.0, 1e-9);
  EXPECT_NEAR(line.samples.back().ground.Z, 300.0, 1e-6);
}

}  // namespace
}  // namespace quorv::photogrammetry
