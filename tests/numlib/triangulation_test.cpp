// The exact predicates (in the kernels) and the triangulation exports, called through the
// run-time loader on the built library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "calcclient/calc_client.h"
#include "kernels/predicates.h"
#include "support/library_messages.h"
#include "support/temp_root.h"

namespace quorv::numlib {
namespace {

using calc::CalcLibrary;

// ---- Predicates ------------------------------------------------------------------------

TEST(PredicatesTest, OrientationNearALineIsExact) {
  // c = (0.5 + i u, 0.5 + j u) against the line through (12, 12) and (24, 24): the exact
  // determinant is 12 (c.y - c.x), so its sign is the sign of j - i, far below what plain
  // double evaluation resolves.
  constexpr double u = 0x1p-53;
  for (int i = 0; i < 16; ++i) {
    for (int j = 0; j < 16; ++j) {
      SCOPED_TRACE(::testing::Message() << "i=" << i << " j=" << j);
      const int expected = j > i ? 1 : (j < i ? -1 : 0);
      EXPECT_EQ(Orient2d(12, 12, 24, 24, 0.5 + i * u, 0.5 + j * u), expected);
      EXPECT_EQ(Orient2d(24, 24, 12, 12, 0.5 + i * u, 0.5 + j * u), -expected);
    }
  }
}

TEST(PredicatesTest, CircleTestDecidesOneUlpOffTheCircle) {
  struct Case {
    const char* name;
    double offset_x, offset_y, dy;  // d = offset + (0, dy); circle of radius 1 around offset
    int expected;
  };
  const double near_map = 0x1p-33;  // ulp of 999999 and of 6.8e6 - 1 region below 2^23
  const Case cases[] = {
      {"on the circle", 0, 0, -1.0, 0},
      {"just inside", 0, 0, -1.0 + 0x1p-53, 1},
      {"just outside", 0, 0, -1.0 - 0x1p-52, -1},
      {"map offset, on", 1e6, 1e6, -1.0, 0},
      {"map offset, just inside", 1e6, 1e6, -1.0 + near_map, 1},
      {"map offset, just outside", 1e6, 1e6, -1.0 - near_map, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double x = c.offset_x;
    const double y = c.offset_y;
    // counter-clockwise (1, 0), (0, 1), (-1, 0) around the offset
    EXPECT_EQ(InCircle(x + 1, y, x, y + 1, x - 1, y, x, y + c.dy), c.expected);
    // clockwise order reverses the sign
    EXPECT_EQ(InCircle(x - 1, y, x, y + 1, x + 1, y, x, y + c.dy), -c.expected);
  }
}

// ---- Triangulation through the library -------------------------------------------------

struct Vertex {
  double x, y, z;
  friend bool operator<(const Vertex& a, const Vertex& b) {
    return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
  }
  friend bool operator==(const Vertex&, const Vertex&) = default;
};

struct Triangulation {
  std::int32_t status = -1;
  std::vector<Vertex> vertices;  // as the library left them (the n given ones)
  std::vector<std::array<std::int32_t, 3>> triangles;
};

class TriangulateTest : public ::testing::Test {
 protected:
  Triangulation Run(const std::vector<Vertex>& points) {
    const std::size_t n = points.size();
    std::vector<double> vertices(3 * (n + 3), -7.0);
    for (std::size_t i = 0; i < n; ++i) {
      vertices[3 * i] = points[i].x;
      vertices[3 * i + 1] = points[i].y;
      vertices[3 * i + 2] = points[i].z;
    }
    std::vector<std::int32_t> triangles(3 * 4 * std::max<std::size_t>(n, 1), -1);
    std::int32_t count = -1;
    Triangulation result;
    result.status =
        library_.Triangulate(static_cast<std::int32_t>(n), vertices.data(), triangles.data(), &count);
    for (std::size_t i = 0; i < n; ++i) {
      result.vertices.push_back({vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]});
    }
    // The three places after the n points are left as they were.
    for (std::size_t i = 3 * n; i < vertices.size(); ++i) EXPECT_EQ(vertices[i], -7.0);
    EXPECT_GE(count, 0);
    for (std::int32_t t = 0; t < count; ++t) {
      const auto at = static_cast<std::size_t>(3 * t);
      result.triangles.push_back({triangles[at], triangles[at + 1], triangles[at + 2]});
    }
    return result;
  }

  CalcLibrary library_;
};

// The boundary of the convex hull of the distinct points, counter-clockwise, every point on it
// included (also those in the middle of a straight stretch): Andrew's monotone chain.
std::vector<Vertex> HullBoundary(std::vector<Vertex> points) {
  std::sort(points.begin(), points.end(),
            [](const Vertex& a, const Vertex& b) { return std::tie(a.x, a.y) < std::tie(b.x, b.y); });
  points.erase(std::unique(points.begin(), points.end(),
                           [](const Vertex& a, const Vertex& b) { return a.x == b.x && a.y == b.y; }),
               points.end());
  std::vector<Vertex> hull;
  const auto chain = [&](auto begin, auto end) {
    const std::size_t base = hull.size();
    for (auto it = begin; it != end; ++it) {
      while (hull.size() >= base + 2 && Orient2d(hull[hull.size() - 2].x, hull[hull.size() - 2].y,
                                                 hull.back().x, hull.back().y, it->x, it->y) < 0) {
        hull.pop_back();
      }
      hull.push_back(*it);
    }
    hull.pop_back();
  };
  chain(points.begin(), points.end());
  chain(points.rbegin(), points.rend());
  return hull;
}

// Checks that `result` is the Delaunay triangulation of the convex hull of `input`.
void ExpectDelaunayOfHull(const std::vector<Vertex>& input, const Triangulation& result) {
  ASSERT_EQ(result.status, QUORVCALC_TRIANGULATE_DONE);
  // The same points, sorted by x (and y).
  std::vector<Vertex> given = input;
  std::vector<Vertex> returned = result.vertices;
  std::sort(given.begin(), given.end());
  std::sort(returned.begin(), returned.end());
  ASSERT_EQ(given, returned);
  for (std::size_t i = 1; i < result.vertices.size(); ++i) {
    const Vertex& a = result.vertices[i - 1];
    const Vertex& b = result.vertices[i];
    ASSERT_TRUE(a.x < b.x || (a.x == b.x && a.y <= b.y)) << "vertex " << i << " out of order";
  }
  const auto& v = result.vertices;
  const auto n = static_cast<std::int32_t>(v.size());
  // A corner's vertex; every corner is checked to lie in 0 .. n - 1 before it is looked up.
  const auto at = [&v](std::int32_t i) -> const Vertex& { return v[static_cast<std::size_t>(i)]; };

  // Every distinct point is a corner exactly once over all its copies; duplicates join nothing.
  std::map<std::pair<double, double>, std::set<std::int32_t>> corner_of;
  std::map<std::pair<std::int32_t, std::int32_t>, int> directed_edges;
  for (const auto& t : result.triangles) {
    for (std::size_t k = 0; k < 3; ++k) {
      ASSERT_GE(t[k], 0);
      ASSERT_LT(t[k], n);
      corner_of[{at(t[k]).x, at(t[k]).y}].insert(t[k]);
      ++directed_edges[{t[k], t[(k + 1) % 3]}];
    }
    ASSERT_EQ(Orient2d(at(t[0]).x, at(t[0]).y, at(t[1]).x, at(t[1]).y, at(t[2]).x, at(t[2]).y), 1)
        << "triangle not counter-clockwise or of zero area";
  }
  std::set<std::pair<double, double>> distinct;
  for (const Vertex& p : v) distinct.insert({p.x, p.y});
  ASSERT_EQ(corner_of.size(), distinct.size()) << "a point joins no triangle";
  for (const auto& [point, ids] : corner_of) ASSERT_EQ(ids.size(), 1u) << "a duplicate joins a triangle";

  // Each directed edge once; an edge without its reverse lies on the hull, and those edges are
  // exactly the hull's boundary, every point on it included.
  std::set<std::pair<std::pair<double, double>, std::pair<double, double>>> boundary;
  for (const auto& [edge, uses] : directed_edges) {
    ASSERT_EQ(uses, 1);
    if (!directed_edges.contains({edge.second, edge.first})) {
      boundary.insert({{at(edge.first).x, at(edge.first).y}, {at(edge.second).x, at(edge.second).y}});
    }
  }
  const std::vector<Vertex> hull = HullBoundary(v);
  std::set<std::pair<std::pair<double, double>, std::pair<double, double>>> expected_boundary;
  for (std::size_t i = 0; i < hull.size(); ++i) {
    const Vertex& a = hull[i];
    const Vertex& b = hull[(i + 1) % hull.size()];
    expected_boundary.insert({{a.x, a.y}, {b.x, b.y}});
  }
  EXPECT_EQ(boundary, expected_boundary);
  // A triangulation of m points with b on the hull boundary has 2m - b - 2 triangles.
  EXPECT_EQ(result.triangles.size(), 2 * distinct.size() - hull.size() - 2);

  // Empty circles: no point strictly inside any triangle's circumcircle.
  for (const auto& t : result.triangles) {
    for (const auto& p : distinct) {
      ASSERT_LE(
          InCircle(at(t[0]).x, at(t[0]).y, at(t[1]).x, at(t[1]).y, at(t[2]).x, at(t[2]).y, p.first, p.second),
          0)
          << "point (" << p.first << ", " << p.second << ") inside a circumcircle";
    }
  }
}

TEST_F(TriangulateTest, SmallSetsGiveTheirTrianglesAndSortTheVertices) {
  struct Case {
    const char* name;
    std::vector<Vertex> points;
    std::size_t triangles;
  };
  const Case cases[] = {
      {"three corners", {{0, 1, 3}, {1, 0, 2}, {0, 0, 1}}, 1},
      {"square", {{1, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 2},
      {"square with its centre", {{1, 1, 0}, {0, 0, 0}, {0.5, 0.5, 9}, {1, 0, 0}, {0, 1, 0}}, 4},
      {"collinear points and one apex", {{0, 0, 0}, {3, 0, 0}, {1, 0, 0}, {2, 0, 0}, {1.5, -1, 0}}, 3},
      {"apex first in the sweep", {{-1, 5, 0}, {0, 0, 0}, {0, 1, 0}, {0, 2, 0}}, 2},
      {"vertical line then a point right", {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {1, 1.5, 0}}, 3},
      {"point collinear with a hull edge", {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}, {3, -1, 0}}, 2},
      {"duplicate corner", {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {1, 1, 0}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Triangulation result = Run(c.points);
    EXPECT_EQ(result.triangles.size(), c.triangles);
    ExpectDelaunayOfHull(c.points, result);
  }
  // The three-corner case's vertices in sorted order, z carried along.
  const Triangulation three = Run({{0, 1, 3}, {1, 0, 2}, {0, 0, 1}});
  EXPECT_EQ(three.vertices, (std::vector<Vertex>{{0, 0, 1}, {0, 1, 3}, {1, 0, 2}}));
  // Of two equal points the one given first is the corner.
  const Triangulation duplicate = Run({{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {1, 1, 0}});
  std::set<double> corner_heights;
  for (const auto& t : duplicate.triangles) {
    for (const std::int32_t i : t) corner_heights.insert(duplicate.vertices[static_cast<std::size_t>(i)].z);
  }
  EXPECT_FALSE(corner_heights.contains(2.0));
}

TEST_F(TriangulateTest, SetsWithoutATriangleGiveStatusFiveAndNoTriangle) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Vertex> points;
  };
  const Case cases[] = {
      {"no point", {}},
      {"one point", {{1, 2, 3}}},
      {"two points", {{1, 2, 3}, {0, 0, 0}}},
      {"three equal points", {{1, 1, 0}, {1, 1, 1}, {1, 1, 2}}},
      {"two distinct points with copies", {{1, 1, 0}, {2, 2, 0}, {1, 1, 1}, {2, 2, 5}}},
      {"points on a line", {{0, 0, 0}, {3, 3, 0}, {1, 1, 0}, {2, 2, 0}, {1, 1, 4}}},
      {"points on a vertical line", {{5, 0, 0}, {5, 3, 0}, {5, 1, 0}}},
      {"a coordinate not a number", {{0, 0, 0}, {1, 0, 0}, {0, nan, 0}}},
      {"a coordinate beyond the range", {{0, 0, 0}, {1, 0, 0}, {0, 1e61, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Triangulation result = Run(c.points);
    EXPECT_EQ(result.status, QUORVCALC_TRIANGULATE_NO_TRIANGLE);
    EXPECT_TRUE(result.triangles.empty());
  }
  std::int32_t count = 9;
  EXPECT_EQ(library_.Triangulate(3, nullptr, nullptr, &count), QUORVCALC_TRIANGULATE_NO_TRIANGLE);
  EXPECT_EQ(count, 9);
}

TEST_F(TriangulateTest, RandomAndDegenerateSetsAreDelaunayTriangulationsOfTheirHull) {
  std::mt19937_64 random(20261212);
  struct Case {
    std::string name;
    std::vector<Vertex> points;
  };
  std::vector<Case> cases;
  {
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    Case c{"uniform", {}};
    for (int i = 0; i < 1500; ++i) c.points.push_back({u(random), u(random), u(random)});
    cases.push_back(std::move(c));
  }
  {
    // Map coordinates a few centimetres apart: far below what plain double tests resolve.
    std::uniform_real_distribution<double> u(0.0, 0.5);
    Case c{"map coordinates", {}};
    for (int i = 0; i < 800; ++i) c.points.push_back({2516880.0 + u(random), 6858340.0 + u(random), 150.0});
    cases.push_back(std::move(c));
  }
  {
    // A full lattice: collinear rows and columns, four points on every cell's circle.
    Case c{"lattice", {}};
    for (int x = 0; x < 25; ++x) {
      for (int y = 0; y < 25; ++y) c.points.push_back({x * 0.1, y * 0.1, 0.0});
    }
    std::shuffle(c.points.begin(), c.points.end(), random);
    cases.push_back(std::move(c));
  }
  {
    // Few distinct values: many duplicates, collinear and cocircular points.
    std::uniform_int_distribution<int> small(0, 6);
    Case c{"small integers with duplicates", {}};
    for (int i = 0; i < 300; ++i)
      c.points.push_back({double(small(random)), double(small(random)), double(i)});
    cases.push_back(std::move(c));
  }
  {
    // Points on a circle (all cocircular) and its centre.
    Case c{"circle", {{0, 0, 0}}};
    const double r = 5.0;
    const std::pair<double, double> on_circle[] = {{3, 4}, {4, 3}, {5, 0}, {0, 5}};
    for (const auto& [a, b] : on_circle) {
      for (const double sx : {-1.0, 1.0}) {
        for (const double sy : {-1.0, 1.0}) c.points.push_back({sx * a, sy * b, r});
      }
    }
    cases.push_back(std::move(c));
  }
  {
    // Points on a parabola: every new point in the sweep flips many edges.
    Case c{"parabola", {}};
    for (int i = -60; i <= 60; ++i) c.points.push_back({double(i), double(i) * double(i) * 0.01, 0.0});
    cases.push_back(std::move(c));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectDelaunayOfHull(c.points, Run(c.points));
  }
}

// ---- Vertex filter ---------------------------------------------------------------------

class FindPeaksTest : public ::testing::Test {
 protected:
  FindPeaksTest() { library_.SetMessageHandler(&test::KeepMessage, &messages_); }
  ~FindPeaksTest() override { library_.SetMessageHandler(nullptr, nullptr); }

  std::filesystem::path OutputFolder() const { return root_.Path() / "c" / "temp" / "tolmark" / "sd_demo"; }

  std::int32_t Run(std::vector<double> vertices, std::vector<std::int32_t> triangles, double limit) {
    return library_.FindPeaks(static_cast<std::int32_t>(vertices.size() / 3), vertices.data(),
                              triangles.data(), static_cast<std::int32_t>(triangles.size() / 3), limit);
  }

  test::TempRoot root_;
  CalcLibrary library_;
  std::vector<std::string> messages_;
};

// A spike: vertex 0 at the centre, 10 m above a square ring of four vertices at height 0 and a
// fifth vertex 4 outside the ring, on a gently sloping triangle.
const std::vector<double> kSpike = {
    0,  0,  10,  // 0: centre, the spike
    -1, -1, 0,   // 1
    1,  -1, 0,   // 2
    1,  1,  0,   // 3
    -1, 1,  0,   // 4
    3,  0,  0.5  // 5
};

TEST_F(FindPeaksTest, DropsSteepSpikesAndKeepsWhatAFlatTriangleTouches) {
  std::filesystem::create_directories(OutputFolder());
  const std::filesystem::path file = OutputFolder() / "Vertices.txt";
  struct Case {
    const char* name;
    std::vector<std::int32_t> triangles;
    double limit;
    std::string expected;
  };
  const std::string ring = "-1.000000 -1.000000 0.000000\r\n1.000000 -1.000000 0.000000\r\n";
  const Case cases[] = {
      // Counter-clockwise fan: the spike is higher than all its neighbours and every triangle
      // of it is steep (about 84 degrees); the ring vertices lie lower than the spike and not
      // lower than any other corner: each is a pit and steep too, except where a flat
      // triangle (2, 5, 3) reaches.
      {"counter-clockwise",
       {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 2, 5, 3},
       45.0,
       "1.000000 -1.000000 0.000000\r\n1.000000 1.000000 0.000000\r\n3.000000 0.000000 0.500000\r\n"},
      // The same triangles turned clockwise give the same slopes.
      {"clockwise",
       {0, 2, 1, 0, 3, 2, 0, 4, 3, 0, 1, 4, 2, 3, 5},
       45.0,
       "1.000000 -1.000000 0.000000\r\n1.000000 1.000000 0.000000\r\n3.000000 0.000000 0.500000\r\n"},
      // A limit above the fan's slope keeps every vertex of a triangle.
      {"steep limit",
       {0, 1, 2, 0, 2, 3},
       89.0,
       "0.000000 0.000000 10.000000\r\n" + ring + "1.000000 1.000000 0.000000\r\n"},
      // Zero-area triangle (1, 2, 2): never flat, but vertex 1 and 2 still compare heights;
      // the degenerate triangle (0, 0, 5) makes vertex 5 lower than 0: 5 is a pit, 0 a peak.
      {"zero-area triangles", {1, 2, 2, 0, 0, 5}, 89.9, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(file);
    EXPECT_EQ(Run(kSpike, c.triangles, c.limit), static_cast<std::int32_t>(c.triangles.size() / 3));
    EXPECT_EQ(test::TempRoot::Read(file), c.expected);
  }
  // A vertex between a lower and a higher neighbour is neither peak nor pit: written whatever
  // the slope.
  const std::vector<double> ramp = {0, 0, 0, 1, 0, 5, 0, 1, 10};
  EXPECT_EQ(Run(ramp, {0, 1, 2}, 1.0), 1);
  EXPECT_EQ(test::TempRoot::Read(file), "1.000000 0.000000 5.000000\r\n");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(FindPeaksTest, AMissingVertexOrOutputFolderIsReportedAndGivesMinusOne) {
  // Without the folder: nothing is created.
  EXPECT_EQ(Run(kSpike, {0, 1, 2}, 45.0), -1);
  EXPECT_FALSE(std::filesystem::exists(root_.Path() / "c" / "temp"));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], "Msgbox from withn quorvcalc.DLL|FindPeaks: Opening the output file failed\n");

  // A triangle naming a vertex that is not there: reported before the file is touched.
  std::filesystem::create_directories(OutputFolder());
  root_.Write("c/temp/tolmark/sd_demo/Vertices.txt", "old\r\n");
  messages_.clear();
  EXPECT_EQ(Run(kSpike, {0, 1, 2, 0, 6, 1}, 45.0), -1);
  EXPECT_EQ(Run(kSpike, {-1, 1, 2}, 45.0), -1);
  EXPECT_THAT(messages_,
              ::testing::ElementsAre(
                  "Msgbox from withn quorvcalc.DLL|FindPeaks: triangle 1 names a missing vertex\n",
                  "Msgbox from withn quorvcalc.DLL|FindPeaks: triangle 0 names a missing vertex\n"));
  EXPECT_EQ(test::TempRoot::Read(OutputFolder() / "Vertices.txt"), "old\r\n");
}

}  // namespace
}  // namespace quorv::numlib
