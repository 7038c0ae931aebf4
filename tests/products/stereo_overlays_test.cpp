/*
 * Checks the drawing operations that lay ground points over the anaglyph, with a pair simple
 * enough to give whole canvas coordinates. Centred builds the state, the overlay functions project
 * each point into both eyes, and Lines reduces their output to segments that can be compared in
 * order. Polylines skip a point that does not project and go on, whereas crosses end there.
 */
#include "products/stereo_overlays.h"

#include <gtest/gtest.h>

#include <vector>

#include "stereo_fixtures.h"

namespace quorv::products {
namespace {

using overlay::DrawOp;

// The level pair centred on (40, 20, 0) with a canvas of 32 x 16 (hx = 16, hy = 8): the windows
// start at left column 25 and right column 5, both at row 21, so a ground point (X, Y, 0) lies
// at canvas (X - 25, 27 - Y) in both eyes.
Stereo Centred() {
  Stereo stereo;
  stereo.PairOpen = true;
  stereo.pair = fixture::LevelPair();
  stereo.StereoCursorXYZ = stereo.StereoViewCentreXYZ = {40.0, 20.0, 0.0};
  stereo.AnaglyphCanvasWidth = 32;
  stereo.AnaglyphCanvasHeight = 16;
  // The projection reads the state set above, so it comes last.
  stereo.view = *ProjectCursorToPair(stereo);
  return stereo;
}

struct Segment {
  double x1, y1, x2, y2;
  overlay::RgbColour colour;
  friend bool operator==(const Segment&, const Segment&) = default;
};
std::vector<Segment> Lines(const overlay::DrawOps& ops) {
  std::vector<Segment> lines;
  for (const DrawOp& op : ops) {
    // Pen mode operations are dropped here, and a line must carry a colour to be read.
    if (op.kind == DrawOp::Kind::Line) lines.push_back({op.x, op.y, op.x2, op.y2, *op.colour});
  }
  return lines;
}

TEST(StereoOverlaysTest, PolylinesAreDrawnTwicePerEyeAndBreakWhereAPointDoesNotProject) {
  const Stereo stereo = Centred();
  // (30, 20), (35, 20), a point at the cameras' height, (35, 25), (40, 25): two lines.
  const std::vector<XyzRecord> records = {{30, 20, 0}, {35, 20, 0}, {35, 20, 1024}, {35, 25, 0},
                                          {40, 25, 0}, {0, 0, 0},   {20, 20, 0}};
  const std::vector<Segment> expected = {{5, 7, 10, 7, kLeftEyeColour},   {5, 7, 10, 7, kLeftEyeColour},
                                         {5, 7, 10, 7, kRightEyeColour},  {5, 7, 10, 7, kRightEyeColour},
                                         {10, 2, 15, 2, kLeftEyeColour},  {10, 2, 15, 2, kLeftEyeColour},
                                         {10, 2, 15, 2, kRightEyeColour}, {10, 2, 15, 2, kRightEyeColour}};
  const overlay::DrawOps ops = StereoPolylineOps(stereo, records);
  EXPECT_EQ(Lines(ops), expected);
  ASSERT_FALSE(ops.empty());
  // The pen mode set for the overlay is put back to copy at the end.
  EXPECT_EQ(ops.front(), DrawOp::Mode(0, overlay::PenMode::kNotMask));
  EXPECT_EQ(ops.back(), DrawOp::Mode(0, overlay::PenMode::kCopy));
}

TEST(StereoOverlaysTest, CrossesStopAtThePointThatDoesNotProject) {
  const Stereo stereo = Centred();
  const StereoCrosses crosses =
      StereoCrossOps(stereo, std::vector<XyzRecord>{{30, 20, 0}, {35, 20, 1024}, {35, 25, 0}});
  EXPECT_FALSE(crosses.all_projected);
  // The arms reach 4 pixels each way from (5, 7), the canvas place of (30, 20, 0). The third point
  // would project to (10, 2), yet gets no cross.
  const std::vector<Segment> expected = {{1, 7, 9, 7, kLeftEyeColour},
                                         {5, 3, 5, 11, kLeftEyeColour},
                                         {1, 7, 9, 7, kRightEyeColour},
                                         {5, 3, 5, 11, kRightEyeColour}};
  EXPECT_EQ(Lines(crosses.ops), expected);
  EXPECT_TRUE(StereoCrossOps(Stereo{}, std::vector<XyzRecord>{{30, 20, 0}}).ops.empty()) << "no pair open";
}

}  // namespace
}  // namespace quorv::products
