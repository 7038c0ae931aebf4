/*
 * Exercises the batch tools with lists held in memory and synthetic vertical cameras, so that
 * expected results can be worked out by hand. Lists given as text go through the parsers, which
 * drop malformed lines and count them. The runs then take the surviving rows and a header lookup
 * passed in as a function, and return output lines together with counts. A record or pair that
 * cannot be used is counted and the run goes on with the rest; the closing message is built from
 * those counts alone.
 */
#include "photogrammetry/batch_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/progress.h"
#include "common/text_items.h"
#include "support/vertical_camera.h"

namespace quorv::photogrammetry {
namespace {

TEST(PrintZoneLine, ValuesStartAtEveryFourteenthColumn) {
  const double values[] = {3, 1085.94, -2000, 140.6};
  // A number's first column is its sign: the blank before 1085.94 and the minus of -2000 stand at
  // columns 14 and 28, counted from 0. The last value gets its trailing blank but no padding.
  EXPECT_EQ(PrintZoneLine(values), " 3             1085.94      -2000          140.6 ");
  EXPECT_EQ(PairCheckLine(12, 101, 102, {0.25, -0.004, 1e-5}),
            " 12            101           102           .25          -.004          1E-05 ");
}

// Vertical cameras 1000 m up: at 140.6 m a camera point (x, y) lies 8594 x, 8594 y from the nadir.
std::optional<ImageRecord> Header(const std::string& path) {
  if (path == "e:\\lk\\a.hdr") return test::VerticalCamera(1, 1000.0, 2000.0);
  if (path == "e:\\lk\\b.hdr") return test::VerticalCamera(2, 5000.0, 6000.0);
  if (path == "e:\\lk\\flat.hdr") {
    ImageRecord flat = test::VerticalCamera(3);
    flat.CameraConstant = 0.0;  // every ray is the null vector: no plane crossing
    return flat;
  }
  return std::nullopt;
}

TEST(RunMonoplot, AscendingIdsLaterRecordsReplaceAndEverySkipCounted) {
  // Camera a stands at (1000, 2000), so x = 0.01 lands at 1000 + 85.94. Id 4000 is the highest
  // accepted; 0 and 4001 fall just outside.
  const auto rows = ParseLineObservations(
      "b,x,7,0.01,0.02\n"
      "a,x,3,0.01,0\n"
      "not a record\n"
      "a,x,7,0,-0.01\n"  // replaces the first id 7
      "a,x,4001,0,0\n"
      "a,x,0,0,0\n"
      "missing,x,5,0,0\n"
      "flat,x,6,0,0\n"
      "a,x,4000,0,0\n");
  std::vector<std::int64_t> advanced;
  common::Progress progress;
  progress.advanced = [&](std::int64_t n, std::int64_t total) {
    advanced.push_back(n);
    EXPECT_EQ(total, 8);
  };
  const MonoplotResult result = RunMonoplot(rows, Header, progress);
  ASSERT_EQ(result.lines.size(), 3u);
  EXPECT_EQ(result.lines[0], " 3             1085.94       2000          140.6 ");
  // The later record brings its own camera: y = -0.01 from a gives 2000 - 85.94 = 1914.06, and
  // nothing of b's record for id 7 remains.
  EXPECT_EQ(result.lines[1], " 7             1000          1914.06       140.6 ");
  EXPECT_EQ(result.lines[2], " 4000          1000          2000          140.6 ");
  const MonoplotCounts& c = result.counts;
  // The eight parsed records are three written, one replaced, two with ids out of range, one
  // without a header and one with a horizontal ray. The malformed line is counted apart from them.
  EXPECT_EQ(c.records_read, 8u);
  EXPECT_EQ(c.lines_written, 3u);
  EXPECT_EQ(c.malformed, 1u);
  EXPECT_EQ(c.id_out_of_range, 2u);
  EXPECT_EQ(c.unreadable_header, 1u);
  EXPECT_EQ(c.horizontal_ray, 1u);
  // Progress moves once for each parsed record, skipped and replaced ones included, so it ends at
  // the total.
  EXPECT_EQ(advanced, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(
      MonoplotMessage(c),
      "8 records read, 3 lines written. Skipped: 1 unreadable line(s), 2 point id(s) outside 1..4000, 1 "
      "unreadable header(s), 1 horizontal ray(s).");
}

TEST(BatchFiles, MalformedLinesAreSkippedAndCounted) {
  const auto ground = ParseGroundPoints("1,0,100,200,50\n2,0,100,200\n3,0,1,2,3,4\nx,0,1,2,3\n4 0 1 2 3\n");
  ASSERT_EQ(ground.rows.size(), 2u);
  EXPECT_EQ(ground.rows[1].Id, 4);
  EXPECT_EQ(ground.skipped_lines, 3u);
  EXPECT_EQ(ground.first_skipped_line, 2);

  // Image id first, then point id.
  const auto observations = ParsePairObservations("101,7,0.001,-0.002\n101,7,0.001\n");
  ASSERT_EQ(observations.rows.size(), 1u);
  EXPECT_EQ(observations.rows[0].ImageId, 101);
  EXPECT_EQ(observations.rows[0].PointId, 7);
  EXPECT_EQ(observations.skipped_lines, 1u);

  const auto pairs = ParseStereoPairs("101,102,\"e:\\lk\\a.hdr\",e:\\lk\\b.hdr\n101,102,a.hdr\n");
  ASSERT_EQ(pairs.rows.size(), 1u);
  EXPECT_EQ(pairs.rows[0].LeftHeader, "e:\\lk\\a.hdr");
  EXPECT_EQ(pairs.rows[0].RightHeader, "e:\\lk\\b.hdr");
  EXPECT_EQ(pairs.skipped_lines, 1u);

  // Refused for a sixth item, an empty header name and an id far too large. An id such as 4001
  // does parse; it is the run that rejects it.
  const auto lines = ParseLineObservations("a,x,7,0.1,0.2,9\n,x,7,0.1,0.2\na,x,7.5e9,0,0\n");
  EXPECT_TRUE(lines.rows.empty());
  EXPECT_EQ(lines.skipped_lines, 3u);
}

TEST(CompletedPairs, FlagOrders) {
  // L = left image 1, R = right image 2; x numbers the observation, y = 0.
  struct Case {
    const char* order;
    std::vector<std::pair<double, double>> expected;  // x of left and right per completed pair
  };
  // The newest observation of each side is held until both are there, and a completed pair uses up
  // both. LLR therefore pairs 2 with 3, and the last L of LRL waits in vain instead of pairing
  // with the old R.
  const Case cases[] = {
      {"L", {}},         {"LR", {{1, 2}}},  {"RL", {{2, 1}}},
      {"LLR", {{2, 3}}}, {"LRL", {{1, 2}}}, {"LRLR", {{1, 2}, {3, 4}}},
      {"RRL", {{3, 2}}}, {"LOR", {{1, 3}}},  // an observation of another point between them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    std::vector<PairObservation> observations;
    double x = 0;
    for (const char* p = c.order; *p; ++p) {
      x += 1;
      const std::int32_t image = *p == 'L' ? 1 : 2;
      // O is also an observation in the right image, so only its point id 99 keeps it from
      // completing the pair as (1, 2).
      observations.push_back({image, *p == 'O' ? 99 : 7, x, 0.0});
    }
    const std::vector<ObservedPair> pairs = CompletedPairs(observations, 7, 1, 2);
    ASSERT_EQ(pairs.size(), c.expected.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      EXPECT_EQ(pairs[k].left.X, c.expected[k].first);
      EXPECT_EQ(pairs[k].right.X, c.expected[k].second);
    }
  }
  // The start is the known point moved by (-2, +6, -5), so a run that merely returned its start
  // would show differences of metres.
  const XyzRecord start = PairCheckStart({1, 0, 100.0, 200.0, 50.0});
  EXPECT_EQ(start.X, 98.0);
  EXPECT_EQ(start.Y, 206.0);
  EXPECT_EQ(start.Z, 45.0);
}

// Two vertical cameras 1000 m up, 500 m apart; exact observations of the ground point 7.
struct PairScene {
  common::ListRows<GroundPoint> points = ParseGroundPoints("7,0,100,200,150\n8,0,300,-50,140\nbad\n");
  common::ListRows<PairObservation> observations;
  common::ListRows<StereoPair> pairs = ParseStereoPairs("1,2,left.hdr,right.hdr\n1,2,left.hdr,gone.hdr\n");
  PairScene() {
    // Central projection with camera constant 0.1: point 7 in the left image has x = 0.1 * 100 /
    // 850, about 0.01176. The same formula serves for y, with both cameras at Y = 0.
    const auto camera_x = [](double X, double X0, double Z) { return 0.1 * (X - X0) / (1000.0 - Z); };
    observations.rows = {
        {1, 7, camera_x(100, 0, 150), camera_x(200, 0, 150)},
        {2, 7, camera_x(100, 500, 150), camera_x(200, 0, 150)},
        {1, 8, camera_x(300, 0, 140), camera_x(-50, 0, 140)},  // no right observation of point 8
    };
  }
  static std::optional<ImageRecord> Header(const std::string& path) {
    if (path == "left.hdr") return test::VerticalCamera(1, 0.0);
    if (path == "right.hdr") return test::VerticalCamera(2, 500.0);
    return std::nullopt;
  }
};

TEST(RunPairCheck, IntersectsEachCompletedPairFromTheMovedStart) {
  const PairScene scene;
  const PairCheckResult result =
      RunPairCheck(scene.points, scene.observations, scene.pairs, PairScene::Header, {});
  // Only point 7 yields a line: point 8 lacks its right observation, and the second pair fails on
  // gone.hdr.
  ASSERT_EQ(result.lines.size(), 1u);
  const double ids[] = {7, 1, 2};
  const std::string zones = PrintZoneLine(ids);
  EXPECT_EQ(result.lines[0].substr(0, zones.size()), zones);
  // Computed minus known, each well below the stop limits.
  common::TextItemReader items(result.lines[0].substr(42), "line");
  for (int k = 0; k < 3; ++k) EXPECT_LT(std::abs(items.NextNumber()), 1e-6) << k;
  const PairCheckCounts& c = result.counts;
  EXPECT_EQ(c.pairs_read, 2u);
  EXPECT_EQ(c.unreadable_header, 1u);
  EXPECT_EQ(c.malformed, 1u);
  EXPECT_EQ(c.not_converged, 0u);

  // Stop limits of 0 are never met: the 10th step's estimate is written and counted.
  const PairCheckResult unstopped =
      RunPairCheck(scene.points, scene.observations, scene.pairs, PairScene::Header, {0.0, 0.0, 0.0});
  EXPECT_EQ(unstopped.lines.size(), 1u);
  EXPECT_EQ(unstopped.counts.not_converged, 1u);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(PairCheckMessage(unstopped.counts).rfind("2 pairs read, 1 lines written (1 not converged", 0),
            0u);
}

TEST(RunPairCheck, AKnownPointLevelWithTheCamerasIsSkippedAndCounted) {
  PairScene scene;
  // The right camera stands at the height the run starts from: q = 0 for it.
  const auto level = [](const std::string& path) -> std::optional<ImageRecord> {
    if (path == "right.hdr") return test::VerticalCamera(2, 500.0, 0.0, 140.0);
    return PairScene::Header(path);
  };
  scene.pairs = ParseStereoPairs("1,2,left.hdr,right.hdr\n");
  scene.points = ParseGroundPoints("7,0,100,200,145\n");  // the start lies 5 m lower: level
  const PairCheckResult result = RunPairCheck(scene.points, scene.observations, scene.pairs, level, {});
  // No line is written here, unlike a run that merely fails to converge, whose last estimate is
  // kept.
  EXPECT_TRUE(result.lines.empty());
  EXPECT_EQ(result.counts.degenerate, 1u);
}

}  // namespace
}  // namespace quorv::photogrammetry
