/*
 * Checks how a grid run lays its nodes, searches those inside a polygon, accepts results and
 * writes them to a file. Geometry, walk order, marks and output lines are compared with numbers
 * worked out by hand. RunGrid is driven with a scripted search, so seeds, stops and lines follow
 * from a known list of outcomes. PrepareGridRun and VerticalLineSearch work on small rasters below
 * a TempRoot, which has to exist before a c:\data path is resolved, since it redirects those
 * paths. Many expected numbers rest on ExactSet and its scale of 80 for image 0.
 */
#include "surfacematch/grid_matching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/progress.h"
#include "common/random.h"
#include "photogrammetry/camera_model.h"
#include "support/temp_root.h"
#include "support/vertical_camera.h"

namespace quorv::surfacematch {
namespace {

using photogrammetry::ImageRecord;

// A vertical camera at (x0, 0, z0) with camera constant c over a w x h raster "c:\data\<name>.raw".
ImageRecord Camera(const std::string& name, double x0, double z0, double c, int w = 40, int h = 40) {
  return test::RasterCamera(name, x0, z0, c, w, h);
}

// Fills the slots from 0 in list order. Each record is moved into its slot first, because
// ComputeRotationMatrix is given the set and an index and works on the stored record.
photogrammetry::ImageSet Set(std::vector<ImageRecord> records) {
  photogrammetry::ImageSet set;
  for (ImageRecord& record : records) {
    const auto i = static_cast<std::size_t>(set.ImageCount++);
    set.ImageRecords[i] = std::move(record);
    photogrammetry::ComputeRotationMatrix(set, static_cast<int>(i));
  }
  return set;
}

// Image 0 has the scale 80 at the height 100 (Z0 180, c 1): node step 0.25, hx 12.5, both exact.
// Image 1 and 2 have other scales, so a grid laid with theirs shows.
photogrammetry::ImageSet ExactSet() {
  // The scale is (Z0 - height) / c: (180 - 100) / 1 = 80 for image 0, (1100 - 100) / 0.1 = 10000
  // for image 1 and (400 - 100) / 0.5 = 600 for image 2. The polygon grid's step is then 20 / 80 =
  // 0.25, which binary floating point holds exactly, so nodes can be compared with EXPECT_EQ.
  return Set({Camera("a", 0, 180, 1.0), Camera("b", 0, 1100, 0.1), Camera("c", 0, 400, 0.5)});
}

// X and Y are fixed and differ from the nodes of the scripted runs, so a line starting with 10,20
// shows that the run writes the point the search returned and not the node it asked for.
SearchResult Result(double z, double score) {
  SearchResult r;
  r.X = 10.0;
  r.Y = 20.0;
  r.Z = z;
  r.BestScore = score;
  r.BestTrial = 1;
  r.TrialCount = 1;
  return r;
}

// The end is kFound whatever the score; whether the score is good enough is left to the run under
// test.
SearchOutcome Found(double z, double score) {
  SearchOutcome o;
  o.End = SearchEnd::kFound;
  o.Result = Result(z, score);
  return o;
}

SearchOutcome Ended(SearchEnd end) {
  SearchOutcome o;
  o.End = end;
  return o;
}

// A polygon around the nodes of the rectangle (x0 .. x1) x (y0 .. y1), margins of half a step.
ImagePolygon Around(double x0, double y0, double x1, double y1) {
  // Smaller than the step 0.25, so neighbouring nodes stay outside: Around(0.25, -0.5, 0.5, -0.25)
  // spans x 0.15 to 0.6 and leaves out the columns at 0 and 0.75.
  const double m = 0.1;
  return {{x0 - m, y0 - m}, {x1 + m, y0 - m}, {x1 + m, y1 + m}, {x0 - m, y1 + m}};
}

// A run with a scripted search: the outcomes in call order (the rest: no texture), and what the
// run did.
class GridRunTest : public ::testing::Test {
 protected:
  // Takes the input through StartGridOutput, GridGeometryOf, PlanGrid and RunGrid, and records
  // what the search and the hooks are given. The output is started first, so the lines read
  // afterwards belong to this run.
  GridRunReport Run(GridRunInput input) {
    const std::filesystem::path file = root_.Path() / "maa.nod";
    const std::optional<common::Refusal> refusal = StartGridOutput(file);
    // The reason is streamed only when the expectation fails, that is when the refusal holds a
    // value.
    EXPECT_FALSE(refusal) << refusal->reason;
    common::Progress progress;
    // A negative stop_after_ ends the condition early, so the run is never stopped and nothing is
    // counted. With 2, the checks made at counts 0 and 1 pass and the third asks to stop.
    progress.stop_requested = [this] { return stop_after_ >= 0 && checks_++ >= stop_after_; };
    GridHooks hooks;
    hooks.node_entered = [this](const std::string& x, const std::string& y) {
      entered_.push_back(x + "," + y);
    };
    hooks.matched = [this](const SearchResult& r, float dtm) {
      matched_.push_back(r.Z);
      dtm_.push_back(dtm);
    };
    hooks.draw = [this](const overlay::DrawOps&) { ++draws_; };
    // Records the start height of each search, which is how the tests see the seed move from node
    // to node.
    const NodeSearch search = [this](const SearchParameters& p, double x, double y) {
      centres_.push_back(p.StartHeight);
      nodes_.push_back({x, y});
      // A search beyond the script adds no match and no line, but it still lands in nodes_ and
      // centres_, so a surplus node is noticed there.
      if (outcomes_.empty()) return Ended(SearchEnd::kNoTexture);
      SearchOutcome o = outcomes_.front();
      outcomes_.pop_front();
      return o;
    };
    // A constant makes the fourth item of a triplet line predictable.
    const GroundHeight ground = [](double, double) { return -99.0; };
    // The scale comes from the master image of the mode: image 0 for the polygon grid, image 1 for
    // the triplet grid.
    const std::optional<GridGeometry> geometry = GridGeometryOf(
        input.mode, images_.ImageRecords[static_cast<std::size_t>(GridMasterImage(input.mode))],
        input.start_height);
    EXPECT_TRUE(geometry.has_value());
    return RunGrid(PlanGrid(input, *geometry), search, ground, images_, {}, file, progress, hooks);
  }
  // The lines of the output file, each ended by CR LF.
  std::vector<std::string> Lines() const {
    const std::string text = test::TempRoot::Read(root_.Path() / "maa.nod");
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < text.size();) {
      const std::size_t end = text.find("\r\n", from);
      if (end == std::string::npos) {
        // The marker keeps an unfinished last line from equalling an expected one: a file of "a",
        // CR LF, "b" gives "a" and "b (no line end)".
        lines.push_back(text.substr(from) + " (no line end)");
        break;
      }
      lines.push_back(text.substr(from, end - from));
      from = end + 2;
    }
    return lines;
  }

  test::TempRoot root_;
  photogrammetry::ImageSet images_ = ExactSet();
  std::deque<SearchOutcome> outcomes_;
  // Number of stop checks that pass before one asks to stop; -1 for a run that is never stopped.
  int stop_after_ = -1;
  int checks_ = 0;
  std::vector<std::string> entered_;
  std::vector<double> matched_;
  std::vector<float> dtm_;
  std::vector<double> centres_;
  std::vector<GridNode> nodes_;
  int draws_ = 0;
};

// The height 100 gives image 0 its scale of 80. The start point keeps its default, and the nodes
// the tests expect are counted from 0, 0: columns at x 0, 0.25, 0.5 and rows at y 0, -0.25, -0.5.
GridRunInput PolygonInput(ImagePolygon polygon) {
  GridRunInput input;
  input.mode = GridMode::kPolygon;
  input.polygon = std::move(polygon);
  input.start_height = 100.0;
  return input;
}

TEST(GridGeometryTest, TheScaleIsTheMastersAndAHeightAtTheCentreIsRefused) {
  struct Case {
    const char* name;
    GridMode mode;
    double z0, c, height;
    double step, half_x, half_y;  // 0: refused
  };
  // In the first two rows the scale s is (2160 - 160) / 0.15 = 13333.3. The polygon grid has step
  // 20 / s = 0.0015 and half sides 1000 / s = 0.075; the triplet grid has step 3 / s = 0.000225
  // and half sides 100 / s = 0.0075 and 125 / s = 0.009375. In the other rows the scale would be
  // zero, negative or a division by zero.
  const Case cases[] = {
      {"polygon grid, 2000 m below a 0.15 m camera", GridMode::kPolygon, 2160, 0.15, 160, 0.0015, 0.075,
       0.075},
      {"triplet grid, the same camera", GridMode::kTriplet, 2160, 0.15, 160, 0.000225, 0.0075, 0.009375},
      {"height at the projection centre", GridMode::kPolygon, 2160, 0.15, 2160, 0, 0, 0},
      {"height above it", GridMode::kTriplet, 2160, 0.15, 2200, 0, 0, 0},
      {"camera constant 0", GridMode::kPolygon, 2160, 0.0, 160, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<GridGeometry> grid = GridGeometryOf(c.mode, Camera("m", 0, c.z0, c.c), c.height);
    if (c.step == 0) {
      EXPECT_FALSE(grid.has_value());
      continue;
    }
    ASSERT_TRUE(grid.has_value());
    EXPECT_NEAR(grid->step, c.step, 1e-15);
    EXPECT_NEAR(grid->half_x, c.half_x, 1e-15);
    EXPECT_NEAR(grid->half_y, c.half_y, 1e-15);
  }
}

TEST(GridWalkTest, PolygonWalkIsASerpentineOf101ColumnsFromTheStartDownward) {
  const GridGeometry grid{80.0, 12.5, 12.5, 0.25};
  const std::vector<GridNode> walk = PolygonGridWalk(1.0, 2.0, grid);
  // Each side is 2 x 12.5 = 25 long, which is 100 steps of 0.25 and so 101 nodes. The start is the
  // corner of the grid here, not its centre: x runs from 1 to 26 and y from 2 down to -23.
  ASSERT_EQ(walk.size(), 101u * 101u);
  for (std::size_t column = 0; column < 101; ++column) {
    SCOPED_TRACE("column " + std::to_string(column + 1));
    const GridNode& first = walk[column * 101];
    const GridNode& last = walk[column * 101 + 100];
    EXPECT_EQ(first.x, 1.0 + 0.25 * static_cast<double>(column));
    EXPECT_EQ(last.x, first.x);
    // The 1st, 3rd, ... column runs down from the start row, the others up to it.
    const bool down = column % 2 == 0;
    EXPECT_EQ(first.y, down ? 2.0 : 2.0 - 25.0);
    EXPECT_EQ(last.y, down ? 2.0 - 25.0 : 2.0);
    // The second node proves the direction within the column: 1.75 when it runs down, -22.75 when
    // it runs up.
    EXPECT_EQ(walk[column * 101 + 1].y, down ? 2.0 - 0.25 : 2.0 - 24.75);
  }
}

TEST(GridWalkTest, TripletWalkRunsEveryColumnBottomToTopAroundTheCentre) {
  const GridGeometry grid{1.0, 100.0, 125.0, 3.0};
  std::vector<std::size_t> ends;
  // The width 200 holds 66 whole steps of 3 and the height 250 holds 83, hence 67 columns of 84
  // nodes. The last node of a column is at -125 + 83 x 3 = 124, short of the upper edge 125. The
  // ends are running node counts, 84, 168 and so on, each one past the last node of its column.
  const std::vector<GridNode> walk = TripletGridWalk(0.0, 0.0, grid, &ends);
  ASSERT_EQ(ends.size(), 67u);
  ASSERT_EQ(walk.size(), 67u * 84u);
  for (std::size_t column = 0; column < 67; ++column) {
    SCOPED_TRACE("column " + std::to_string(column + 1));
    EXPECT_EQ(ends[column], 84 * (column + 1));
    EXPECT_EQ(walk[column * 84].x, -100.0 + 3.0 * static_cast<double>(column));
    EXPECT_EQ(walk[column * 84].y, -125.0);
    EXPECT_EQ(walk[column * 84 + 83].y, 124.0);
  }
}

TEST(GridMarkTest, RampEntriesFollowTheUnroundedRule) {
  struct Case {
    double z;
    int entry;
  };
  // The outer rows check the limits: -5 gets the same entry as 400, and 500 the same as 490, so
  // heights outside the ramp stay on entries 1 and 63.
  const Case cases[] = {{445, 32}, {400, 1},  {401.4, 1},  {-5, 1},
                        {490, 63}, {500, 63}, {489.5, 63}, {460, 42} /* q 170: 42.5 halves to 42 */};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    EXPECT_EQ(PolygonMarkEntry(c.z), c.entry);
  }
}

TEST(GridMarkTest, MarksAreDotsLeftOfThePointInViewsZeroAndOne) {
  photogrammetry::ImageSet images =
      Set({Camera("a", 0, 1000, 0.1), Camera("b", 0, 1000, 0.1), Camera("c", 0, 1000, 0.1)});
  const std::vector<overlay::TileRecord> tiles(3, overlay::TileRecord{0, 0, 40, 40, 1.0, 1.0});
  viewer::JetColorMap ramp{};
  // Entries count from 1 and the array from 0. The height 445 selects entry 32, and the rest of
  // the ramp is zero, so a mark taken from a neighbouring entry would come out black.
  ramp[31] = {1, 2, 3};  // entry 32
  SearchResult r = Result(445.0, 0.9);
  r.X = 0.0;
  r.Y = 0.0;
  // The ground point under the cameras shows at the raster's centre, column 19.5, row 19.5.
  using overlay::DrawOp;
  // The dot is one pixel left of the projected point, 18.5 instead of 19.5. Width 3 applies to the
  // dot alone and is set back to 1 before the next view.
  const overlay::DrawOps polygon = GridMarks(GridMode::kPolygon, r, ramp, images, tiles);
  const overlay::DrawOps expected_polygon = {
      DrawOp::Width(0, 3),
      DrawOp::PointAt(0, 18.5, 19.5, photogrammetry::RgbColour{1, 2, 3}),
      DrawOp::Width(0, 1),
      DrawOp::Width(1, 3),
      DrawOp::PointAt(1, 18.5, 19.5, photogrammetry::RgbColour{1, 2, 3}),
      DrawOp::Width(1, 1)};
  EXPECT_EQ(polygon, expected_polygon);
  const overlay::DrawOps triplet = GridMarks(GridMode::kTriplet, r, ramp, images, tiles);
  // Fatal on a mismatch, because the lines below index into the list. Twelve operations are six
  // for each of two views, although three images are loaded.
  ASSERT_EQ(triplet.size(), 12u);  // views 0 and 1 only
  EXPECT_EQ(triplet[1], DrawOp::Font(0, 12));
  EXPECT_EQ(triplet[2], DrawOp::Fore(0, photogrammetry::RgbColour{125, 255, 125}));
  EXPECT_EQ(triplet[3], DrawOp::PointAt(0, 18.5, 19.5, photogrammetry::RgbColour{225, 255, 25}));
  // The text position is offset from the projected point at 19.5, 19.5 by 14 columns and 35 rows.
  EXPECT_EQ(triplet[4], DrawOp::MoveTo(0, 33.5, 54.5));
}

TEST_F(GridRunTest, MatchesExactlyTheNodesInsideThePolygonInWalkOrder) {
  // Nodes x 0.25 and 0.5, y -0.25 and -0.5 (columns 2 and 3): the 2nd column runs up, the 3rd down.
  outcomes_ = {Found(100, 0.9), Found(100, 0.9), Found(100, 0.9), Found(100, 0.9)};
  // Walking in the serpentine, the run meets x 0.25 from below, so -0.5 comes before -0.25, and x
  // 0.5 from above. A fifth node inside the polygon would be searched too and make nodes_ longer
  // than four.
  const GridRunReport report = Run(PolygonInput(Around(0.25, -0.5, 0.5, -0.25)));
  EXPECT_EQ(entered_, (std::vector<std::string>{"0.25,-0.5", "0.25,-0.25", "0.5,-0.25", "0.5,-0.5"}));
  ASSERT_EQ(nodes_.size(), 4u);
  EXPECT_EQ(nodes_[0].x, 0.25);
  EXPECT_EQ(nodes_[0].y, -0.5);
  EXPECT_FALSE(report.stopped);
  EXPECT_EQ(report.accepted, 4);
  EXPECT_EQ(Lines(), std::vector<std::string>(4, "10,20,100"));
}

TEST_F(GridRunTest, OnlyAcceptedNodesMoveTheSeedWhichCarriesAcrossColumns) {
  // Column 2 (x 0.25) up, then column 3 (x 0.5) down: two nodes each.
  outcomes_ = {Found(185.5, 0.8), Found(170.0, 0.65), Ended(SearchEnd::kNoResult), Found(150.0, 0.66)};
  GridRunInput input = PolygonInput(Around(0.25, -0.5, 0.5, -0.25));
  const GridRunReport report = Run(input);
  // The first search starts at the input height 100. The result 185.5 with score 0.8 is accepted
  // and becomes the seed. The score 0.65 is not enough and the third node has no result, so both
  // leave the seed alone, and it also survives the change of column between the second and third
  // node. The score 0.66 is accepted, but no node follows to start from 150.
  EXPECT_EQ(centres_, (std::vector<double>{100.0, 185.5, 185.5, 185.5}));
  // Every node with a result is matched (shared state), whatever its score.
  EXPECT_EQ(matched_, (std::vector<double>{185.5, 170.0, 150.0}));
  EXPECT_EQ(report.matched, 3);
  EXPECT_EQ(report.accepted, 2);
  EXPECT_EQ(report.no_result, 1);
  EXPECT_EQ(report.no_texture, 0);
  // Marks are drawn for the accepted nodes only, two of the three that were matched.
  EXPECT_EQ(draws_, 2);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"10,20,185.5", "10,20,150"}));
  // The trial heights of the seed 185.5 reach 165.5 .. 205.5.
  const SearchParameters p = GridSearchParameters(GridMode::kPolygon, 185.5);
  EXPECT_EQ(p.StartHeight - p.HeightHalfRange, 165.5);
  EXPECT_EQ(p.StartHeight + p.HeightHalfRange, 205.5);
}

TEST_F(GridRunTest, TripletNodesSearchAroundOneHeightAndAcceptAboveFourTenths) {
  // s = (400 - 100) / 0.5 = 600 for image 2 would differ; image 1: (1100 - 100) / 0.1 = 10000.
  GridRunInput input;
  input.mode = GridMode::kTriplet;
  input.start_height = 100.0;
  // The step at the scale 10000. Columns start at x -0.01, so the 34th is at -0.0001 and the 35th
  // at 0.0002; the polygon reaches only 0.00015 to either side and holds the 34th alone. Its rows
  // start at y -0.0125, and the upper edge 1.5 steps above lets in just two of them.
  const double d = 3.0 / 10000.0;
  // The two lowest nodes of the middle column.
  input.polygon = {{-0.5 * d, -0.0125 - 0.5 * d},
                   {0.5 * d, -0.0125 - 0.5 * d},
                   {0.5 * d, -0.0125 + 1.5 * d},
                   {-0.5 * d, -0.0125 + 1.5 * d}};
  outcomes_ = {Found(104.0, 0.405), Found(96.0, 0.4)};
  const GridRunReport report = Run(input);
  // The second search starts at 100 again although 104 was accepted before it: unlike the polygon
  // grid, the triplet grid does not carry a seed. The score 0.4 itself is not accepted, 0.405 is.
  EXPECT_EQ(centres_, (std::vector<double>{100.0, 100.0}));
  EXPECT_EQ(report.accepted, 1);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"10,20,104,-99"}));
}

TEST_F(GridRunTest, TheStopBoxEndsTheRunBeforeTheNextNodeKeepingTheLinesWritten) {
  // Column 1 runs down from the start; the polygon holds its first three nodes.
  outcomes_ = {Found(101.0, 0.9), Found(102.0, 0.9), Found(103.0, 0.9)};
  stop_after_ = 2;  // the third check asks to stop
  // The polygon holds the first three nodes of the walk, so the number of checks and the number of
  // searched nodes agree up to the stop. The third outcome, 103, is never asked for.
  const GridRunReport report = Run(PolygonInput(Around(0.0, -0.5, 0.0, 0.0)));
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(report.matched, 2);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"10,20,101", "10,20,102"}));
}

// A prepared run over ExactSet's images, their rasters, a polygon and a ramp below a temporary
// root.
class PrepareGridRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One byte for each pixel of the 40 x 40 rasters that Camera describes by default.
    for (const char* name : {"a", "b", "c"})
      root_.Write(std::string("c/data/") + name + ".raw", std::string(1600, 'x'));
    root_.Write("c/data/IMA_polyline.txt", "0,0\r\n1,0\r\n1,1\r\n");
    std::string ramp;
    for (int k = 1; k <= 64; ++k) ramp += "1,2,3\r\n";
    root_.Write("c/data/JetColorMAP.csv", ramp);
    // A run is refused when the folder of its output file does not exist.
    std::filesystem::create_directories(root_.Path() / "c" / "temp");
  }
  // A request that PrepareGridRun accepts with the images of ExactSet; the refusal cases each
  // spoil one part of it.
  static GridRequest Request(GridMode mode) {
    GridRequest request;
    request.mode = mode;
    request.start_x = 1.0;
    request.start_y = 2.0;
    request.solution_valid = true;
    request.start_height = 100.0;
    return request;
  }
  test::TempRoot root_;
  photogrammetry::ImageSet images_ = ExactSet();
};

TEST_F(PrepareGridRunTest, TheGridIsLaidWithTheMastersScaleFromTheObservationMovedByTwoDraws) {
  struct Case {
    GridMode mode;
    double step;  // image 0 at the height 100: 80 m per camera metre; image 1: 10000
  };
  for (const Case c : {Case{GridMode::kPolygon, 20.0 / 80.0}, Case{GridMode::kTriplet, 3.0 / 10000.0}}) {
    SCOPED_TRACE(c.mode == GridMode::kPolygon ? "polygon grid" : "triplet grid");
    common::RandomSource random(7);
    // A twin with the same seed replays the draws, so the expected start can be computed without
    // knowing the random numbers. The draw for x has to come before the one for y.
    common::RandomSource same(7);
    const common::OrRefusal<GridRun> run = PrepareGridRun(Request(c.mode), images_, random);
    ASSERT_TRUE(run.has_value()) << run.reason();
    EXPECT_DOUBLE_EQ(run->plan.geometry.step, c.step);
    const double xs = 1.0 + same.Uniform() * 0.00001;
    const double ys = 2.0 + same.Uniform() * 0.00001;
    ASSERT_FALSE(run->plan.walk.empty());
    const GridNode first = run->plan.walk.front();
    // The polygon walk begins at the moved observation itself, the triplet walk at the lower left
    // corner of a grid centred on it.
    EXPECT_EQ(first.x, c.mode == GridMode::kPolygon ? xs : xs - run->plan.geometry.half_x);
    EXPECT_EQ(first.y, c.mode == GridMode::kPolygon ? ys : ys - run->plan.geometry.half_y);
    EXPECT_EQ(run->plan.input.polygon.size(), 3u);
    EXPECT_EQ(run->output, common::MapPath(kSurfacePointFile));
    EXPECT_EQ(random.Next(), same.Next());  // two draws, no more
  }
}

TEST_F(PrepareGridRunTest, ARefusalNamesItsReasonAndDrawsNothing) {
  struct Case {
    const char* name;
    std::function<void(GridRequest&, photogrammetry::ImageSet&)> arrange;
    std::string reason;  // the start of it
  };
  const Case cases[] = {
      {"two images for the triplet grid",
       [](GridRequest& r, photogrammetry::ImageSet& s) {
         r.mode = GridMode::kTriplet;
         s.ImageCount = 2;
       },
       "At least 3 images"},
      {"no observation", [](GridRequest& r, photogrammetry::ImageSet&) { r.start_y.reset(); },
       "Image 0 has no observation"},
      {"no solution", [](GridRequest& r, photogrammetry::ImageSet&) { r.solution_valid = false; },
       "Need a 3D solution"},
      {"the height at the camera", [](GridRequest& r, photogrammetry::ImageSet&) { r.start_height = 180.0; },
       "The height of the 3D solution (180) gives image 0 no scale"},
      {"no output folder",
       [](GridRequest& r, photogrammetry::ImageSet&) { r.files.output = "c:\\nowhere\\maa.nod"; },
       "The folder of c:\\nowhere\\maa.nod does not exist."},
      {"a raster missing",
       [](GridRequest&, photogrammetry::ImageSet& s) {
         s.ImageRecords[1].RawImagePath = "c:\\data\\none.raw";
       },
       "Image 1 cannot be matched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Request and images are fresh copies for each case, so one case's change does not reach the
    // next.
    GridRequest request = Request(GridMode::kPolygon);
    photogrammetry::ImageSet images = images_;
    c.arrange(request, images);
    common::RandomSource random(7);
    const common::OrRefusal<GridRun> run = PrepareGridRun(request, images, random);
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.reason().substr(0, c.reason.size()), c.reason);
    // The next number equals the first one of a new source with the same seed, so the refused call
    // has left the random sequence untouched.
    EXPECT_EQ(random.Next(), common::RandomSource(7).Next());
  }
}

TEST(GridOutputTest, StartingKeepsThePreviousContentAsBackupAndEmptiesTheFile) {
  test::TempRoot root;
  const std::filesystem::path file = root.Write("maa.nod", "1,2,3\r\n");
  std::optional<common::Refusal> refusal = StartGridOutput(file);
  ASSERT_FALSE(refusal) << refusal->reason;
  EXPECT_EQ(test::TempRoot::Read(file), "");
  EXPECT_EQ(test::TempRoot::Read(root.Path() / "maa.nod.bak"), "1,2,3\r\n");
  // A missing file starts empty and leaves the backup alone.
  std::filesystem::remove(file);
  // The backup has to survive this second start: with no file there is no content to keep, and
  // replacing the backup would lose the earlier points.
  refusal = StartGridOutput(file);
  ASSERT_FALSE(refusal) << refusal->reason;
  EXPECT_EQ(test::TempRoot::Read(file), "");
  EXPECT_EQ(test::TempRoot::Read(root.Path() / "maa.nod.bak"), "1,2,3\r\n");
}

TEST(GridOutputTest, NodeLinesAreTinNodeLinesAndTheTripletAddsTheGroundHeight) {
  SearchResult r = Result(181.5, 0.8);
  r.X = 512.25;
  r.Y = 807.5;
  EXPECT_EQ(GridNodeLine(GridMode::kPolygon, r, 179.2f), "512.25,807.5,181.5");
  // The ground height is a float and is written with the digits a float needs: 179.2f widened to
  // double is about 179.199997, yet the line ends in 179.2. The polygon line above leaves the
  // height out.
  EXPECT_EQ(GridNodeLine(GridMode::kTriplet, r, 179.2f), "512.25,807.5,181.5,179.2");
  EXPECT_EQ(GridNodeLine(GridMode::kTriplet, r, -99.0f), "512.25,807.5,181.5,-99");
}

// Searches of the grid parameters through a store of two small rasters.
class GridSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bytes;
    for (int k = 0; k < 40 * 40; ++k) bytes.push_back(static_cast<char>((k * 37 + k / 7) % 256));
    for (const char* name : {"a", "b", "c"}) root_.Write(std::string("c/data/") + name + ".raw", bytes);
    // At the height 900 the scale is (1000 - 900) / 0.01 = 10000, so a pixel of 0.1 mm covers 1 m
    // of ground. The point 0, 0 lies below all three cameras and stays at the raster centre at
    // every trial height.
    images_ = Set({Camera("a", 0, 1000, 0.01), Camera("b", 0, 1000, 0.01), Camera("c", 0, 1000, 0.01)});
  }
  SearchOutcome Search(GridMode mode, double mean, double sd, const WindowCorrelator& correlate) {
    const viewer::ImageStore store(std::span(images_.ImageRecords.data(), 3));
    SearchParameters p = GridSearchParameters(mode, 900.0);
    // Replaces the window statistics with fixed values, so a test sets the texture ratio directly,
    // whatever the raster bytes are.
    p.Statistics = [mean, sd](const std::uint8_t*, int, double& m, double& s) {
      m = mean;
      s = sd;
    };
    return VerticalLineSearch(images_, store, correlate, p, 0.0, 0.0);
  }
  test::TempRoot root_;
  photogrammetry::ImageSet images_;
};

TEST_F(GridSearchTest, TextureRatiosAtTheBoundariesOfEachGrid) {
  // A constant correlation gives every textured search a result, so the end depends on the texture
  // ratio alone.
  const WindowCorrelator one = [](const std::uint8_t*, const std::uint8_t*, double, int) { return 0.5; };
  struct Case {
    const char* name;
    GridMode mode;
    double mean, sd;
    SearchEnd end;
  };
  // The ratio is sd / (mean + 0.1), and the pairs lie close to either side of 0.05 for the polygon
  // grid and 0.02 for the triplet grid. The added 0.1 keeps the divisor above zero for the uniform
  // window.
  const Case cases[] = {
      {"polygon 10 / 200.1 = 0.04998", GridMode::kPolygon, 200, 10.0, SearchEnd::kNoTexture},
      {"polygon 10.01 / 200.1", GridMode::kPolygon, 200, 10.01, SearchEnd::kFound},
      {"triplet 2.01 / 100.1 = 0.02008", GridMode::kTriplet, 100, 2.01, SearchEnd::kFound},
      {"triplet 2 / 100.1 = 0.01998", GridMode::kTriplet, 100, 2.0, SearchEnd::kNoTexture},
      {"uniform 0", GridMode::kPolygon, 0, 0, SearchEnd::kNoTexture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Search(c.mode, c.mean, c.sd, one).End, c.end);
  }
}

TEST_F(GridSearchTest, TripletTrialsScoreTheMeanOfBothCorrelations) {
  int calls = 0;
  // Image 0's window correlates 0.9, image 2's is flat.
  const WindowCorrelator alternate = [&calls](const std::uint8_t*, const std::uint8_t*, double, int) {
    // The alternation relies on two correlations per trial, so each trial gets one 0.9 and one
    // -2.0. Their mean is (0.9 - 2.0) / 2 = -0.55: the value for a flat window is averaged in, not
    // skipped.
    return calls++ % 2 == 0 ? 0.9 : -2.0;
  };
  const SearchOutcome o = Search(GridMode::kTriplet, 100, 50, alternate);
  ASSERT_EQ(o.End, SearchEnd::kFound) << o.Why;
  EXPECT_NEAR(o.Result.BestScore, -0.55, 1e-12);
  EXPECT_TRUE(o.Result.TrialCount == 70 || o.Result.TrialCount == 71);
  // All trials tie at -0.55, so the height shows which of equal trials is kept: the one at 893, 7
  // below the start height 900.
  EXPECT_EQ(o.Result.Z, 893.0);
}

}  // namespace
}  // namespace quorv::surfacematch
