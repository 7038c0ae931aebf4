// TIN loading: the index heap sort, the node and triangle readers, the planes, the extent, the
// triangle bins and the transactional loads.
#include "heightmodels/tin_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/errors.h"
#include "heightmodels/heapsort.h"
#include "support/temp_root.h"

namespace quorv::heightmodels {
namespace {

using ::testing::HasSubstr;

// ---- Heapsort --------------------------------------------------------------------------

TEST(HeapsortTest, FollowsTheHeapStepsIncludingTheOrderOfTies) {
  struct Case {
    const char* name;
    std::vector<float> keys;  // keys 1 .. n
    std::vector<std::int32_t> expected;
  };
  // Each expected list names the 1-based positions of the keys in rising order. For 3, 1, 2 the
  // smallest key stands at position 2, then 3, then 1, so the list is 2, 3, 1. The tie cases pin
  // one exact order: two equal keys come out as 2, 1, so a stable sort, which gives 1, 2, would
  // fail here.
  const Case cases[] = {
      {"three keys", {3, 1, 2}, {2, 3, 1}},       {"two equal keys", {5, 5}, {2, 1}},
      {"three equal keys", {1, 1, 1}, {2, 3, 1}}, {"one key", {7}, {1}},
      {"sorted", {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<std::int32_t>(c.keys.size());
    // Keys count from 1, so slot 0 is filler. Its -1 is smaller than every key in the cases, so
    // reading it as a key would disturb the order.
    std::vector<float> keys{-1.0F};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    keys.push_back(-1.0F);  // beyond n: never read
    // -5 cannot be a position, so finding it still in the first and last slot afterwards shows
    // that Heapsort wrote to 1 .. n alone.
    std::vector<std::int32_t> index(keys.size(), -5);
    Heapsort(n, keys, index);
    EXPECT_EQ(index.front(), -5);
    EXPECT_EQ(index.back(), -5);
    EXPECT_EQ(std::vector<std::int32_t>(index.begin() + 1, index.end() - 1), c.expected);
  }
  // n = 0: nothing written.
  std::vector<float> keys{0.0F, 1.0F};
  std::vector<std::int32_t> index{-5, -5};
  Heapsort(0, keys, index);
  EXPECT_EQ(index, (std::vector<std::int32_t>{-5, -5}));
}

TEST(HeapsortTest, SortsManyKeysWithTies) {
  std::mt19937 random(7);
  // With 41 possible values, the run of 1000 keys is bound to hold ties. The fixed seed above
  // keeps the keys the same from run to run with a given standard library.
  std::uniform_int_distribution<int> value(0, 40);
  for (const int n : {2, 3, 5, 17, 1000}) {
    SCOPED_TRACE(n);
    std::vector<float> keys(static_cast<std::size_t>(n) + 1);
    for (std::size_t j = 1; j < keys.size(); ++j) keys[j] = static_cast<float>(value(random));
    std::vector<std::int32_t> index(keys.size(), 0);
    Heapsort(n, keys, index);
    // Sorting a copy of the index must give exactly 1 .. n, which proves that no position was lost
    // or repeated. Checking the key order alone would miss an index that names one key several
    // times.
    std::vector<std::int32_t> seen(index.begin() + 1, index.end());
    std::sort(seen.begin(), seen.end());
    // A fatal assertion, because the order check below uses these values as subscripts into keys.
    for (int j = 1; j <= n; ++j) ASSERT_EQ(seen[static_cast<std::size_t>(j - 1)], j);
    // Every index lies in 1 .. n (checked above).
    const auto key = [&](std::size_t j) { return keys[static_cast<std::size_t>(index[j])]; };
    // Less-or-equal, since neighbours may tie. The order among equal keys is pinned by the small
    // cases of the test before.
    for (std::size_t j = 2; j < index.size(); ++j) ASSERT_LE(key(j - 1), key(j));
  }
}

// ---- Readers ---------------------------------------------------------------------------

TEST(TinNodeFileTest, ReadsThreeNumbersPerNodeWhereverTheLinesEnd) {
  struct Case {
    const char* name;
    std::string content;
  };
  // Six numbers make two nodes in all three layouts. In the second, node 0 takes 1, 2 from the
  // first line and 3 from the next, and node 1 starts in the middle of that line, so a line end
  // separates numbers without closing a record.
  const Case cases[] = {
      {"one node a line", "1,2,3\r\n4.5,5,6\r\n"},
      {"split over lines", "1,2\r\n3,4.5\r\n5\r\n6\r\n"},
      {"blanks, no final line end", "1 2 3\n  4.5 5 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<XyzRecord> nodes = ParseTinNodes(c.content, "a.nod");
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1].X, 4.5);
    EXPECT_EQ(nodes[1].Y, 5.0);
    EXPECT_EQ(nodes[1].Z, 6.0);
  }
}

TEST(TinNodeFileTest, ErrorsNameTheFileTheLineAndTheRecord) {
  struct Case {
    const char* name;
    std::string content;
    // Lines count from 1, while 0 stands for an error that belongs to the file as a whole.
    int line;
    std::string message;
  };
  // Records count from 0, so the second node is "node 1". When the text runs out inside a node,
  // the reported line is the one after the last line end: two complete lines give 3.
  const Case cases[] = {
      {"ends inside a node", "1,2,3\r\n4,5\r\n", 3, "node 1 (Z)"},
      {"not a number", "1,2,3\r\n4,x,6\r\n", 2, "node 1 (Y): \"x\" is not a number"},
      {"empty", "\r\n \r\n", 0, "the file holds no node"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseTinNodes(c.content, "dem_tin.nod");
      ADD_FAILURE() << "no error";
    } catch (const common::InputError& error) {
      EXPECT_EQ(error.file(), "dem_tin.nod");
      EXPECT_EQ(error.line(), c.line);
      EXPECT_THAT(error.message(), HasSubstr(c.message));
    }
  }
}

TEST(TinTriangleFileTest, ReadsNodeNumbersAndRefusesWhatIsNoWholeNumberInRange) {
  // Triangle 1 is put together from "2 3" and the following "0", with a blank and a line end as
  // separators in place of commas.
  const auto triangles = ParseTinTriangles("0,1,2\r\n2 3\r\n0\r\n", "a.tri");
  ASSERT_EQ(triangles.size(), 2u);
  EXPECT_EQ(triangles[1], (std::array<std::int32_t, 3>{2, 3, 0}));
  struct Case {
    const char* name;
    std::string content;
    std::string message;
  };
  // 3e10 is a whole number but lies beyond the 32-bit limit of 2147483647. The empty field in
  // "0,,2" is an error for Node2; were it skipped, the 2 would slide into its place and the report
  // would name Node3.
  const Case cases[] = {
      {"out of range", "0,1,2\r\n0,1,3e10\r\n", "triangle 1 (Node3)"},
      {"missing number", "0,1,2\r\n0,,2\r\n", "triangle 1 (Node2)"},
      {"incomplete", "0,1,2\r\n0", "triangle 1 (Node2)"},
      {"empty", "", "the file holds no triangle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ParseTinTriangles(c.content, "a.tri");
      ADD_FAILURE() << "no error";
    } catch (const common::InputError& error) {
      EXPECT_EQ(error.file(), "a.tri");
      EXPECT_THAT(error.message(), HasSubstr(c.message));
    }
  }
}

// ---- Triangle records and planes -------------------------------------------------------

// The height of the plane by Cramer's rule in coordinates relative to the bounding box's lower
// left corner, as the plane was first defined: A (MinX - x) + B (MinY - y) + C z = 1.
double CramerHeight(const std::array<XyzRecord, 3>& c, double x, double y) {
  const double min_x = std::min({c[0].X, c[1].X, c[2].X});
  const double min_y = std::min({c[0].Y, c[1].Y, c[2].Y});
  // Expands the 3 x 3 determinant along its first row.
  const auto det = [](const std::array<std::array<double, 3>, 3>& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  std::array<std::array<double, 3>, 3> m{};
  // One row for each corner, holding its equation A (MinX - X) + B (MinY - Y) + C Z = 1.
  // Subtracting the box corner first keeps the factors small even for coordinates in the millions.
  for (std::size_t k = 0; k < 3; ++k) m[k] = {min_x - c[k].X, min_y - c[k].Y, c[k].Z};
  // The rule needs a triangle with area in plan, otherwise C becomes 0, and a plane that is not at
  // height 0 above the box corner, otherwise d is 0. The random heights from 120 to 180 avoid the
  // flat case at 0.
  const double d = det(m);
  std::array<double, 3> coefficient{};
  for (std::size_t column = 0; column < 3; ++column) {
    auto replaced = m;
    // Cramer's rule puts the right-hand side, 1 in each equation, in place of the column whose
    // coefficient is sought.
    for (std::size_t k = 0; k < 3; ++k) replaced[k][column] = 1.0;
    coefficient[column] = det(replaced) / d;
  }
  // Solves the plane equation for z. For corners (1000, 2000, 5), (1010, 2000, 5) and (1000, 2010,
  // 15), d is 500, A is 0 and B and C are 0.2. At (1002.5, 2002.5) this gives (1 + 0.2 * 2.5) /
  // 0.2 = 7.5.
  return ((1 - coefficient[0] * (min_x - x)) - coefficient[1] * (min_y - y)) / coefficient[2];
}

TEST(TinModelTest, TrianglesCopyTheirCornersAndGiveThePlaneHeight) {
  // Node 0 is not used by the triangle, so a shift by one in the node numbers would show in the
  // corners.
  const std::vector<XyzRecord> nodes = {{0, 0, 0}, {1000, 2000, 5}, {1010, 2000, 5}, {1000, 2010, 15}};
  const TinModel model = BuildTinModel(nodes, {{1, 2, 3}}, 0.0, "a.tri");
  ASSERT_EQ(model.triangles.size(), 1u);
  const TinTriangleRecord& t = model.triangles[0];
  EXPECT_EQ(t.Node1.Id, 1);
  EXPECT_EQ(t.Node3.Id, 3);
  EXPECT_EQ(t.Corners[2].X, 1000.0);
  EXPECT_EQ(t.Corners[2].Y, 2010.0);
  EXPECT_EQ(t.MinX, 1000.0);
  EXPECT_EQ(t.MaxX, 1010.0);
  EXPECT_EQ(t.MinY, 2000.0);
  EXPECT_EQ(t.MaxY, 2010.0);
  // The count is one more than the four nodes given. The DEM load below expects the same of its
  // slot.
  EXPECT_EQ(model.node_count, 5);
  EXPECT_NEAR(t.HeightAt(1000, 2000), 5.0, 1e-12);
  // The plane rises 10 m over 10 m northwards and is level eastwards, so 2.5 m north of the first
  // corner it stands at 5 + 2.5.
  EXPECT_NEAR(t.HeightAt(1002.5, 2002.5), 7.5, 1e-12);
  // The CHM slot raises every node.
  const TinModel raised = BuildTinModel(nodes, {{1, 2, 3}}, 0.3, "a.tri");
  EXPECT_NEAR(raised.triangles[0].HeightAt(1002.5, 2002.5), 7.8, 1e-12);
}

TEST(TinModelTest, PlaneHeightsAgreeWithCramersRuleOnRandomTriangles) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> offset(0.0, 30.0);
  std::uniform_real_distribution<double> height(120.0, 180.0);
  for (int i = 0; i < 500; ++i) {
    std::array<XyzRecord, 3> c{};
    for (auto& corner : c) corner = {2516880.0 + offset(random), 6858340.0 + offset(random), height(random)};
    const TinModel model = BuildTinModel({c[0], c[1], c[2]}, {{0, 1, 2}}, 0.0, "a.tri");
    const TinTriangleRecord& t = model.triangles[0];
    ASSERT_TRUE(t.HasPlane);
    // The mean of the corners lies inside the triangle whatever its shape, so neither formula has
    // to extrapolate.
    const double x = (c[0].X + c[1].X + c[2].X) / 3;
    const double y = (c[0].Y + c[1].Y + c[2].Y) / 3;
    EXPECT_NEAR(t.HeightAt(x, y), CramerHeight(c, x, y), 1e-9);
  }
}

TEST(TinModelTest, ZeroAreaTrianglesHaveNoPlaneAndAreCounted) {
  const std::vector<XyzRecord> nodes = {{0, 0, 0}, {10, 0, 0},  {0, 10, 0},
                                        {5, 5, 3}, {10, 10, 1}, {15, 2, 1}};
  // 0: flat at height 0 (loads); 1: corners on one line; 2: a corner twice; 3: west of 20.
  const TinModel model = BuildTinModel(nodes, {{0, 1, 2}, {0, 3, 4}, {1, 1, 2}, {1, 5, 4}}, 0.0, "a.tri");
  // Height 0 at each corner leaves a valid plane, although the Cramer form above would divide by
  // zero here. Area in plan decides, not height.
  EXPECT_TRUE(model.triangles[0].HasPlane);
  EXPECT_FALSE(model.triangles[1].HasPlane);
  EXPECT_FALSE(model.triangles[2].HasPlane);
  EXPECT_TRUE(model.triangles[3].HasPlane);
  EXPECT_EQ(model.zero_area_triangles, 2);
  // Triangles without area count here too: the four MinX values are 0, 0, 0 and 10.
  EXPECT_EQ(model.triangles_west_of_20, 4);
  // A part whose count is 0 is left out, a count of 1 takes the singular, and two zeros give an
  // empty text.
  EXPECT_EQ(TinLoadMessage({2, 4}),
            "2 zero-area triangles (they never give a height), 4 triangles with MinX < 20");
  EXPECT_EQ(TinLoadMessage({1, 0}), "1 zero-area triangle (it never gives a height)");
  EXPECT_EQ(TinLoadMessage({0, 0}), "");
}

TEST(TinModelTest, TheSearchOrderSortsByMinXRoundedToSinglePrecision) {
  // MinX 30, 10, 20, then 2516880.1 and 2516880.05, which single precision makes equal.
  const std::vector<XyzRecord> nodes = {{30, 0, 1},      {40, 0, 1},          {30, 10, 1},
                                        {10, 0, 1},      {20, 0, 1},          {2516880.1, 0, 1},
                                        {2516881, 0, 1}, {2516880.05, 10, 1}, {2516882, 5, 1}};
  // Near 2.5 million, single precision moves in steps of 0.25, so 2516880.1 and 2516880.05 both
  // become 2516880. The order holds triangle numbers from 0, one less than the positions Heapsort
  // gives.
  const TinModel model =
      BuildTinModel(nodes, {{0, 1, 2}, {3, 1, 2}, {4, 1, 2}, {5, 6, 8}, {7, 8, 6}}, 0.0, "a.tri");
  // Keys (30, 10, 20, k, k): the heap steps put the tie as 5, 4 (triangle numbers 4, 3).
  EXPECT_EQ(model.order, (std::vector<std::int32_t>{1, 2, 0, 4, 3}));
}

TEST(TinModelTest, TriangleNamingAMissingNodeNamesTheFileAndTheTriangle) {
  try {
    // Three nodes carry the numbers 0 to 2, so 3 is the smallest number that must be refused.
    BuildTinModel({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 3}}, 0.0, "dem_tin.tri");
    ADD_FAILURE() << "no error";
  } catch (const common::InputError& error) {
    EXPECT_EQ(error.file(), "dem_tin.tri");
    EXPECT_EQ(error.message(), "triangle 1 names node 3, but the node file holds 3 nodes");
  }
}

TEST(TinModelTest, ExtentIsWidenedToWholeHundredMetres) {
  struct Case {
    const char* name;
    std::vector<XyzRecord> nodes;
    TinExtent expected;
  };
  // A minimum goes down to the hundred at or below it: 1879.6 gives 1800 and -150.2 gives -200. A
  // maximum loses its part below a hundred, towards zero, and then gains 100. So 8480.7 gives
  // 8500, 2000 on the hundred itself gives 2100, and -120 gives 0. Rounding 1899.6 to a whole
  // metre first would wrongly make the minimum 1900.
  const Case cases[] = {
      {"worked example", {{1879.6, 8340.2, 0}, {2000.0, 8480.7, 0}}, {1800, 8300, 2100, 8500}},
      {"minimum not rounded first", {{1899.6, 8300, 0}, {2043.2, 8399.4, 0}}, {1800, 8300, 2100, 8400}},
      {"negative", {{-150.2, -250.6, 0}, {-120, -200, 0}}, {-200, -300, 0, -100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TinExtent e = TinNodeExtent(c.nodes);
    EXPECT_EQ(e.min_x, c.expected.min_x);
    EXPECT_EQ(e.min_y, c.expected.min_y);
    EXPECT_EQ(e.max_x, c.expected.max_x);
    EXPECT_EQ(e.max_y, c.expected.max_y);
  }
}

// ---- Bins ------------------------------------------------------------------------------

std::string BinBytes(const std::vector<std::int32_t>& words) {
  std::string bytes;
  for (const std::int32_t w : words) {
    // The unsigned copy gives negative words a defined bit pattern to shift: -2 becomes FE FF FF
    // FF.
    const auto u = static_cast<std::uint32_t>(w);
    // Lowest byte first, whatever the byte order of the machine: 70000 is 0x11170 and is stored as
    // 70 11 01 00.
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((u >> (8 * k)) & 0xFF));
  }
  return bytes;
}

TEST(TriangleBinTest, EntriesStopAtTheCountOrTheFilesEnd) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::int32_t> expected;
  };
  // The first word is the count and the rest are entries. A count of 5 with two whole words behind
  // it gives those two, and the two odd bytes at the end are dropped. A negative count gives an
  // empty list, not an error.
  const Case cases[] = {
      {"complete", BinBytes({3, 7, 0, 70000}), {7, 0, 70000}},
      {"bytes beyond the count", BinBytes({1, 7, 8}), {7}},
      {"shorter than its count", BinBytes({5, 7, 8}) + "\x01\x02", {7, 8}},
      {"negative count", BinBytes({-2, 7, 8}), {}},
      {"shorter than a count", "\x01\x00", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseTriangleBin(c.bytes), c.expected);
  }
}

// ---- Loads -----------------------------------------------------------------------------

class TinLoadTest : public ::testing::Test {
 protected:
  TinLoadTest() {
    nodes_ =
        root_.Write("c/data/scene/good.nod", "1000,2000,5\r\n1010,2000,5\r\n1000,2010,15\r\n1010,2010,9\r\n");
    triangles_ = root_.Write("c/data/scene/good.tri", "0,1,2\r\n1,3,2\r\n");
    bins_ = root_.Path() / "c" / "data" / "Tris";
    root_.Write("c/data/Tris/000000.bin", BinBytes({2, 1, 0}));
    // The upper-case extension checks that the file is still taken as a bin; the DEM test looks it
    // up under the lower-case name 000001.bin.
    root_.Write("c/data/Tris/000001.BIN", BinBytes({1, 1}));
    root_.Write("c/data/Tris/readme.txt", "not a bin");
  }

  test::TempRoot root_;
  std::filesystem::path nodes_;
  std::filesystem::path triangles_;
  std::filesystem::path bins_;
};

TEST_F(TinLoadTest, ADemLoadFillsTheSlotTheExtentAndTheBins) {
  TinHeightModels models;
  const TinLoadReport report = LoadTinDem(models, nodes_, triangles_, bins_);
  EXPECT_EQ(report.zero_area_triangles, 0);
  EXPECT_TRUE(models.TinDemLoaded);
  EXPECT_EQ(models.TinDemTriangleCount(), 2);
  EXPECT_EQ(models.TinDemNodeCount, 5);
  // The nodes span 1000 to 1010 in X and 2000 to 2010 in Y. The minima already lie on a hundred
  // and stay, and the maxima move up to 1100 and 2100.
  EXPECT_EQ(models.TinDemMinX, 1000.0);
  EXPECT_EQ(models.TinDemMaxX, 1100.0);
  EXPECT_EQ(models.TinDemMinY, 2000.0);
  EXPECT_EQ(models.TinDemMaxY, 2100.0);
  // Two bins from three files: the text file in the folder is passed over without an error.
  EXPECT_EQ(models.TinDemBins.size(), 2u);
  EXPECT_EQ(models.TinDemBins.at("000000.bin"), (std::vector<std::int32_t>{1, 0}));
  EXPECT_EQ(models.TinDemBins.at("000001.bin"), (std::vector<std::int32_t>{1}));
  EXPECT_FALSE(models.TinChmLoaded);

  const TinLoadReport chm = LoadTinChm(models, nodes_, triangles_);
  EXPECT_EQ(chm.triangles_west_of_20, 0);
  EXPECT_TRUE(models.TinChmLoaded);
  // Node3 of triangle 0 is node 2 with file height 15, raised by the 0.3 of the CHM slot.
  EXPECT_NEAR(models.TinChmTriangles[0].Node3.Z, 15.3, 1e-12);
  // The extent belongs to the DEM slot, and a CHM load leaves it alone.
  EXPECT_EQ(models.TinDemMinX, 1000.0);
}

TEST_F(TinLoadTest, AFailedLoadLeavesTheSlotAsItWas) {
  TinHeightModels models;
  LoadTinDem(models, nodes_, triangles_, bins_);
  LoadTinChm(models, nodes_, triangles_);
  // A full copy taken after both loads, against which each failed load is compared.
  const TinHeightModels before = models;

  const auto bad_nodes = root_.Write("c/data/scene/bad.nod", "1,2,3\r\n4,5\r\n");
  // A well-formed node file far from the loaded one. The cases using it fail at the triangles,
  // after good nodes are at hand, so a load that stored nodes or extent too early would show in
  // the checks.
  const auto far_nodes = root_.Write("c/data/scene/far.nod", "9000,9000,1\r\n9010,9000,1\r\n9000,9010,1\r\n");
  const auto empty = root_.Write("c/data/scene/empty.tri", "\r\n");
  const auto missing_node = root_.Write("c/data/scene/missing.tri", "0,1,2\r\n0,1,4\r\n");
  const auto absent = root_.Path() / "c" / "data" / "scene" / "absent.nod";
  struct Case {
    const char* name;
    // The last path is the file the error has to name, which is the triangle file when the nodes
    // are good.
    std::filesystem::path nodes, triangles, named;
  };
  const Case cases[] = {
      {"malformed node file", bad_nodes, triangles_, bad_nodes},
      {"missing node file", absent, triangles_, absent},
      {"empty triangle file", far_nodes, empty, empty},
      {"triangle names a missing node", far_nodes, missing_node, missing_node},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The models are not reset between rounds, so the slots have to survive eight failed loads in
    // a row.
    for (const bool dem : {true, false}) {
      try {
        if (dem) {
          LoadTinDem(models, c.nodes, c.triangles, bins_);
        } else {
          LoadTinChm(models, c.nodes, c.triangles);
        }
        ADD_FAILURE() << "no error";
      } catch (const common::InputError& error) {
        // Compares the file name alone, so the test does not depend on how the folder part of the
        // path is spelled.
        EXPECT_THAT(error.file(), HasSubstr(c.named.filename().string()));
      }
      // Both slots are checked after either kind of load, so a failed CHM load that touched the
      // DEM slot, or the reverse, would also be caught.
      EXPECT_EQ(models.TinDemTriangleCount(), before.TinDemTriangleCount());
      EXPECT_EQ(models.TinDemOrder, before.TinDemOrder);
      EXPECT_EQ(models.TinDemMinX, before.TinDemMinX);
      EXPECT_EQ(models.TinDemMaxY, before.TinDemMaxY);
      EXPECT_EQ(models.TinDemNodeCount, before.TinDemNodeCount);
      EXPECT_EQ(models.TinDemBins, before.TinDemBins);
      EXPECT_EQ(models.TinDemTriangles[0].Node1.X, before.TinDemTriangles[0].Node1.X);
      EXPECT_EQ(models.TinChmTriangleCount(), before.TinChmTriangleCount());
      EXPECT_EQ(models.TinChmTriangles[1].Node2.Z, before.TinChmTriangles[1].Node2.Z);
    }
  }
}

}  // namespace
}  // namespace quorv::heightmodels
