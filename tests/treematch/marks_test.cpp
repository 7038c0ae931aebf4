#include "treematch/marks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/vertical_camera.h"

namespace quorv::treematch {
namespace {

using overlay::DrawOp;
using photogrammetry::XyRecord;

// One vertical camera 1000 m above the ground at the origin: the ground point (dx, dy, 0) lies
// at column 5000 + 10 dx and upward row 5000 + 10 dy (row from the top 4999 - 10 dy). The view
// shows the image from column 4900 and row 4900 at zoom 1.
class ViewMarksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    images_.ImageRecords[0] = test::VerticalCamera(11);
    photogrammetry::ComputeRotationMatrix(images_, 0);
    images_.ImageCount = 1;
    view_.TileRecords[0] = {4900, 4900, 200, 200, 1.0, 1.0};
    view_.ImageKind[0] = photogrammetry::kAerialImageKind;
  }
  photogrammetry::ImageSet images_;
  viewer::View view_;
};

TEST_F(ViewMarksTest, GroundPointsArePlacedByTheRecordsOfWhatTheViewShows) {
  const std::optional<XyRecord> aerial = ViewPositionOfGround(images_, view_, 0, {2.0, 3.0, 0.0});
  ASSERT_TRUE(aerial);
  EXPECT_NEAR(aerial->X, 120.0, 1e-9);
  EXPECT_NEAR(aerial->Y, 69.0, 1e-9);
  // A correlation view: its saved records place the patch from column 5000, row 4900.
  view_.ImageKind[0] = photogrammetry::kCorrelationImageKind;
  view_.SavedImageRecords[0] = images_.ImageRecords[0];
  view_.SavedImageRecords[0].ColumnOffset = 5000.0;
  view_.SavedImageRecords[0].RowOffset = 4900.0;
  view_.SavedTileRecords[0] = {0, 0, 200, 200, 1.0, 1.0};
  const std::optional<XyRecord> patch = ViewPositionOfGround(images_, view_, 0, {2.0, 3.0, 0.0});
  ASSERT_TRUE(patch);
  EXPECT_NEAR(patch->X, 20.0, 1e-9);
  EXPECT_NEAR(patch->Y, 69.0, 1e-9);
  // No view beyond the set.
  EXPECT_FALSE(ViewPositionOfGround(images_, view_, 1, {2.0, 3.0, 0.0}));
}

TEST_F(ViewMarksTest, TheCentroidIsTheLowerRightDotOfAWhiteBlock) {
  const std::vector<ClusterCentroid> clusters = {{1, {2.0, 3.0, 0.0}}};
  const overlay::DrawOps ops = CentroidMarkOps(images_, view_, clusters);
  ASSERT_EQ(ops.size(), 11u);
  EXPECT_EQ(ops.front(), DrawOp::Width(0, 2));
  EXPECT_EQ(ops.back(), DrawOp::Width(0, 1));
  const photogrammetry::RgbColour white{255, 255, 255};
  EXPECT_EQ(ops[1], DrawOp::PointAt(0, 118.0, 67.0, white));
  EXPECT_EQ(ops[9].kind, DrawOp::Kind::Point);
  EXPECT_NEAR(ops[9].x, 120.0, 1e-9);
  EXPECT_NEAR(ops[9].y, 69.0, 1e-9);
}

TEST_F(ViewMarksTest, ThePlotCircleIsSixtyThreeOpenSegments) {
  const overlay::DrawOps ops = PlotCircleOps(images_, view_, {0.0, 0.0, 0.0}, 5.0);
  ASSERT_EQ(ops.size(), 2u + 63u);
  EXPECT_EQ(ops[0], DrawOp::ClearTile(0));
  EXPECT_EQ(ops[1], DrawOp::Width(0, 1));
  const photogrammetry::RgbColour cyan{0, 255, 255};
  for (std::size_t k = 2; k < ops.size(); ++k) EXPECT_EQ(ops[k].colour, cyan);
  // From the start point at -pi (5 m west: 50 pixels left of column 5000) round to
  // -pi + 6.2, never joined back.
  EXPECT_NEAR(ops[2].x, 50.0, 1e-9);
  EXPECT_NEAR(ops[2].x2, 50.0, 1e-9);
  const double last = -std::numbers::pi + 6.2;
  EXPECT_NEAR(ops.back().x2, 100.0 + 50.0 * std::cos(last), 1e-6);
  EXPECT_NEAR(ops.back().y2, 99.0 - 50.0 * std::sin(last), 1e-6);
  EXPECT_GT(std::hypot(ops.back().x2 - ops[2].x, ops.back().y2 - ops[2].y), 1.0);
}

TEST_F(ViewMarksTest, WellScoredPointsAreMarkedInTheirRampColour) {
  viewer::JetColorMap ramp{};
  for (std::size_t k = 0; k < ramp.size(); ++k) {
    const auto v = static_cast<std::uint8_t>(k + 1);
    ramp[k] = {v, v, v};
  }
  const std::vector<photogrammetry::XyzRecord> mesh = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const std::vector<float> scores = {0.0f, 1.1f, 1.6f, 2.0f};
  const overlay::DrawOps ops = ScoreMarkOps(images_, view_, mesh, scores, ramp);
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0], DrawOp::Width(0, 1));
  EXPECT_EQ(ops[1].colour, (photogrammetry::RgbColour{32, 32, 32}));
  EXPECT_NEAR(ops[1].x, 110.0, 1e-9);
  EXPECT_EQ(ops[2].colour, (photogrammetry::RgbColour{63, 63, 63}));
}

}  // namespace
}  // namespace quorv::treematch
