// The index sort and the clustering exports, called through the run-time loader on the built
// library. Their arrays count from 1: element 0 is poisoned and must stay as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "calcclient/calc_client.h"
#include "support/library_messages.h"

namespace quorv::numlib {
namespace {

constexpr float kPoisonValue = std::numeric_limits<float>::quiet_NaN();
constexpr std::int32_t kPoisonIndex = -12345;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

class ClusteringTest : public ::testing::Test {
 protected:
  ClusteringTest() { library_.SetMessageHandler(&test::KeepMessage, &messages_); }

  // The index table of `values` (given from 1), as the export writes it (element 0 included).
  std::vector<std::int32_t> Sort(const std::vector<float>& values) {
    std::vector<float> from_one = {kPoisonValue};
    from_one.insert(from_one.end(), values.begin(), values.end());
    std::vector<std::int32_t> index(from_one.size(), kPoisonIndex);
    EXPECT_EQ(library_.Indexx(static_cast<std::int32_t>(values.size()), from_one.data(), index.data()), 1.0);
    EXPECT_EQ(index[0], kPoisonIndex);
    return {index.begin() + 1, index.end()};
  }

  calc::CalcLibrary library_;
  std::vector<std::string> messages_;
};

// ---- Index sort ----------------------------------------------------------------------------

TEST_F(ClusteringTest, IndexSortGivesTheOrderOfItsStepsForEqualValues) {
  struct Case {
    const char* name;
    std::vector<float> values;
    std::vector<std::int32_t> expected;
  };
  const Case cases[] = {
      // Traced by hand: point 4 goes next to the left end, point 8 becomes the pivot (the median of
      // 2, 1, 1), the scans swap 3 with 6 and 2 with itself and the partition leaves 6 4 8 2 |
      // 5 3 7 1; the insertion sorts move nothing among equal values.
      {"eight values, two keys", {2, 1, 2, 1, 2, 1, 2, 1}, {6, 4, 8, 2, 5, 3, 7, 1}},
      {"three values", {3, 1, 2}, {2, 3, 1}},
      {"short range keeps equal values in place", {1, 0, 1, 0}, {2, 4, 1, 3}},
      {"one value", {4}, {1}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Sort(c.values), c.expected);
  }
}

TEST_F(ClusteringTest, IndexSortOrdersAnyInputAscending) {
  std::mt19937 random(61);
  std::uniform_int_distribution<int> few_keys(0, 9);
  std::uniform_real_distribution<float> spread(-1000, 1000);
  struct Case {
    const char* name;
    std::vector<float> values;
  };
  std::vector<Case> cases = {{"many ties", {}}, {"random", {}}, {"equal", {}}, {"descending", {}}};
  for (int i = 0; i < 5000; ++i) {
    cases[0].values.push_back(static_cast<float>(few_keys(random)));
    cases[1].values.push_back(spread(random));
  }
  cases[2].values.assign(100000, 1.5F);
  for (int i = 0; i < 100000; ++i) cases[3].values.push_back(static_cast<float>(100000 - i));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::int32_t> index = Sort(c.values);
    std::vector<std::int32_t> sorted = index;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::int32_t> all(c.values.size());
    std::iota(all.begin(), all.end(), 1);
    ASSERT_EQ(sorted, all);  // a permutation of 1..n
    for (std::size_t k = 1; k < index.size(); ++k) {
      ASSERT_LE(c.values[static_cast<std::size_t>(index[k - 1] - 1)],
                c.values[static_cast<std::size_t>(index[k] - 1)])
          << k;
    }
  }
}

// ---- Clustering ----------------------------------------------------------------------------

// The caller's arrays of one clustering run, from 1 as the program passes them, element 0
// poisoned.
struct ClusterRun {
  std::vector<std::int32_t> index = {kPoisonIndex};
  std::vector<float> weight = {kPoisonValue};
  std::vector<double> points;
  std::vector<double> weight_sums = std::vector<double>(2001, 0.0);
  std::vector<double> sums = std::vector<double>(3 * 2001, 0.0);
  std::vector<float> counts = std::vector<float>(2001, 0.0F);

  ClusterRun() {
    weight_sums[0] = kNan;
    sums[0] = sums[1] = sums[2] = kNan;
    counts[0] = kPoisonValue;
  }
  // Points are added lightest first: the index table lists them in the order added.
  void Add(double x, double y, double z, float w) {
    points.insert(points.end(), {x, y, z});
    weight.push_back(w);
    index.push_back(static_cast<std::int32_t>(weight.size() - 1));
  }
  double Call(calc::CalcLibrary& library, double radius, double least) {
    const double result = library.FindClusters(
        static_cast<std::int32_t>(weight.size() - 1), radius, least, nullptr, index.data(), weight.data(),
        nullptr, points.data(), weight_sums.data(), sums.data(), counts.data(), nullptr, nullptr);
    EXPECT_TRUE(std::isnan(weight_sums[0]) && std::isnan(sums[0]) && std::isnan(sums[2]) &&
                std::isnan(counts[0]));
    return result;
  }
};

// A run over `points` and `weights` (from 0) visited through the index table `order` (from 1).
ClusterRun RunOf(const std::vector<std::int32_t>& order, const std::vector<float>& weights,
                 const std::vector<double>& points) {
  ClusterRun run;
  run.index.insert(run.index.end(), order.begin(), order.end());
  run.weight.insert(run.weight.end(), weights.begin(), weights.end());
  run.points = points;
  return run;
}

TEST_F(ClusteringTest, APointJoinsOnlyStrictlyInsideTheRadius) {
  struct Case {
    const char* name;
    double dx, dy;
    int clusters;
  };
  const Case cases[] = {
      {"3-4-5 triangle: exactly R away", 3, 4, 2},
      {"0.9 R away", 2.7, 3.6, 1},
      {"R away in x only (passes the box, not the distance)", 5, 0, 2},
      {"just inside in y only", 0, 4.999, 1},
      {"beyond the box", -5.001, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClusterRun run;
    run.Add(100 + c.dx, 200 + c.dy, 7, 4.0F);
    run.Add(100, 200, 1, 5.0F);  // visited first: founds cluster 1
    EXPECT_EQ(run.Call(library_, 5.0, 0.5), c.clusters);
    if (c.clusters == 1) {
      EXPECT_EQ(run.weight_sums[1], 9.0);
      EXPECT_EQ(run.counts[1], 2.0F);
      EXPECT_DOUBLE_EQ(run.sums[3], 5 * 100 + 4 * (100 + c.dx));
      EXPECT_DOUBLE_EQ(run.sums[4], 5 * 200 + 4 * (200 + c.dy));
      EXPECT_DOUBLE_EQ(run.sums[5], 5 * 1 + 4 * 7);
    } else {
      EXPECT_EQ(run.weight_sums[1], 5.0);
      EXPECT_EQ(run.weight_sums[2], 4.0);
      EXPECT_EQ(run.counts[1], 1.0F);
      EXPECT_EQ(run.counts[2], 1.0F);
      EXPECT_EQ(run.sums[6], 4 * (100 + c.dx));
    }
    EXPECT_EQ(run.weight_sums[3], 0.0);
  }
  EXPECT_TRUE(messages_.empty());
}

// Near the rim the rounded square decides: a square a unit or two in the last place below the
// rounded R * R can still have R as its rounded root, and such a point stays out.
TEST_F(ClusteringTest, AtTheRimTheRootOfTheRoundedSquareDecides) {
  for (const double radius : {1.3, 0.3, 0.7, 1.5}) {
    // Points (x, y) near the rim, found by widening y from zero with x one step inside R.
    const double x = std::nextafter(radius, 0.0);
    double last_inside = -1, first_outside = -1;
    for (int i = 0; i < 4000 && first_outside < 0; ++i) {
      const double y = i * 1e-10;
      if (std::sqrt(x * x + y * y) < radius) {
        last_inside = y;
      } else {
        first_outside = y;
      }
    }
    ASSERT_GE(last_inside, 0.0);
    ASSERT_GT(first_outside, 0.0);
    struct Case {
      const char* name;
      double y;
      double clusters;
    };
    const Case cases[] = {{"largest square with a root below R", last_inside, 1.0},
                          {"smallest square with the root R", first_outside, 2.0}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", radius " + std::to_string(radius));
      ClusterRun run;
      run.Add(x, c.y, 0, 4.0F);
      run.Add(0, 0, 0, 5.0F);  // founds cluster 1 with its centroid at the origin
      EXPECT_EQ(run.Call(library_, radius, 0.0), c.clusters);
    }
  }
}

TEST_F(ClusteringTest, APointJoinsTheFirstClusterWhoseCentroidTakesItAtThatMoment) {
  ClusterRun run;
  // Visited from the last added: A founds 1, B (6 m east) founds 2, C lies 4 m from A and 2 m
  // from B but joins 1, the first one created. D lies 5.5 m from A and 0.5 m from B, but 4.17 m
  // from cluster 1's centroid as C moved it: it joins 1 too. Z plays no part.
  run.Add(5.5, 0, -1000, 1.0F);  // D
  run.Add(4, 0, 1000, 2.0F);     // C
  run.Add(6, 0, 0, 3.0F);        // B
  run.Add(0, 0, 0, 4.0F);        // A
  EXPECT_EQ(run.Call(library_, 5.0, 0.0), 2.0);
  EXPECT_EQ(run.counts[1], 3.0F);
  EXPECT_EQ(run.counts[2], 1.0F);
  EXPECT_EQ(run.weight_sums[1], 7.0);
  EXPECT_EQ(run.sums[3], 13.5);
  EXPECT_EQ(run.sums[4], 0.0);
  EXPECT_EQ(run.sums[5], 1000.0);
}

TEST_F(ClusteringTest, TheWalkStopsAtTheFirstLightOrUndefinedWeight) {
  struct Case {
    const char* name;
    float stopper;
    double least;
    double clusters;
  };
  const Case cases[] = {
      {"weight below the least", 2.0F, 3.0, 1.0},
      {"weight equal to the least goes on", 3.0F, 3.0, 3.0},
      {"weight not a number", std::numeric_limits<float>::quiet_NaN(), 0.0, 1.0},
      {"least weight not a number", 4.0F, kNan, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClusterRun run;
    run.Add(100, 0, 0, 9.0F);  // heavier, but listed before the stopper: never visited
    run.Add(50, 0, 0, c.stopper);
    run.Add(0, 0, 0, 10.0F);
    EXPECT_EQ(run.Call(library_, 1.0, c.least), c.clusters);
    const double expected_third = c.clusters == 3.0 ? 9.0 : 0.0;
    EXPECT_EQ(run.weight_sums[3], expected_third);
    EXPECT_EQ(run.counts[3], static_cast<float>(expected_third != 0.0 ? 1 : 0));
  }
}

TEST_F(ClusteringTest, TwoThousandClustersAndNineteenNinetyNineMembersPassOneMoreStops) {
  struct Case {
    const char* name;
    int points;
    bool apart;  // each point its own cluster, or all stacked on one
    double result;
    int counted;  // clusters with a count written
  };
  const Case cases[] = {
      {"2000 clusters", 2000, true, 2000.0, 2000},
      {"a 2001st cluster", 2001, true, -1.0, 2000},
      {"1999 members", 1999, false, 1.0, 1},
      {"a 2000th member", 2000, false, -1.0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages_.clear();
    ClusterRun run;
    for (int p = 0; p < c.points; ++p) run.Add(c.apart ? 10.0 * p : 0.0, 0, 0, 1.0F);
    EXPECT_EQ(run.Call(library_, 1.0, 0.5), c.result);
    if (c.result < 0) {
      EXPECT_EQ(messages_, std::vector<std::string>{"MyFuncMatlabCall|Virhe, liikaa kandeja!  \n"});
    } else {
      EXPECT_TRUE(messages_.empty());
    }
    if (c.apart) {
      EXPECT_EQ(run.counts[1], 1.0F);
      EXPECT_EQ(run.counts[2000], 1.0F);
      EXPECT_EQ(run.weight_sums[2000], 1.0);
    } else {
      EXPECT_EQ(run.counts[1], 1999.0F);
      EXPECT_EQ(run.weight_sums[1], 1999.0);
      EXPECT_EQ(run.counts[2], 0.0F);
    }
  }
}

// The clustering as its steps read: every cluster tested in creation order for every point.
struct BruteForce {
  std::vector<double> weight_sums, sums;
  std::vector<float> counts;
  double result = 0;
};

BruteForce ClusterByEveryCluster(const ClusterRun& run, double radius, double least) {
  BruteForce out;
  int count = 0;
  for (std::size_t k = run.index.size() - 1; k >= 1; --k) {
    const auto p = static_cast<std::size_t>(run.index[k]);
    const float w = run.weight[p];
    if (!(w >= least)) break;
    const double x = run.points[3 * (p - 1)], y = run.points[3 * (p - 1) + 1],
                 z = run.points[3 * (p - 1) + 2];
    int joined = 0;
    for (int c = 1; c <= count && joined == 0; ++c) {
      const auto cell = static_cast<std::size_t>(c);
      const double dx = out.sums[3 * cell] / out.weight_sums[cell] - x;
      const double dy = out.sums[3 * cell + 1] / out.weight_sums[cell] - y;
      if (std::abs(dx) <= radius && std::abs(dy) <= radius && std::sqrt(dx * dx + dy * dy) < radius)
        joined = c;
    }
    if (joined == 0) {
      if (count == 2000) return out.result = -1, out;
      joined = ++count;
      out.weight_sums.resize(static_cast<std::size_t>(count) + 1, 0.0);
      out.sums.resize(3 * (static_cast<std::size_t>(count) + 1), 0.0);
      out.counts.resize(static_cast<std::size_t>(count) + 1, 0.0F);
    } else if (out.counts[static_cast<std::size_t>(joined)] >= 1999) {
      return out.result = -1, out;
    }
    const auto c = static_cast<std::size_t>(joined);
    out.counts[c] += 1;
    out.weight_sums[c] += w;
    out.sums[3 * c] += w * x;
    out.sums[3 * c + 1] += w * y;
    out.sums[3 * c + 2] += w * z;
    out.result = count;
  }
  return out;
}

TEST_F(ClusteringTest, ClustersAreThoseOfTestingEveryClusterInTurnToTheBit) {
  struct Case {
    const char* name;
    double radius, least;
    float lightest, heaviest;
    bool strays;           // a few negative weights and points off the mesh
    bool stacked = false;  // the heights of a mesh position share one weight: the walk meets
                           // them in a row, the centroid of their cluster moving between them
  };
  const Case cases[] = {
      {"scored mesh, radius 1.5, least 1.3", 1.5, 1.3, 0.5F, 2.5F, false},
      {"scored mesh, radius 1.5, least 0.3", 1.5, 0.3, 0.5F, 2.5F, false},
      {"radius smaller than the mesh step", 0.3, 0.0, 0.0F, 2.0F, false},
      {"radius of eight mesh steps", 4.0, 0.0, 0.5F, 2.5F, false},
      {"radius wider than the plot: a 2000th member stops", 40.0, 0.0, 0.5F, 2.5F, false},
      {"negative weights pull centroids away", 2.0, -5.0, -1.0F, 2.0F, true},
      {"stacked points, few clusters", 1.5, 1.3, 0.5F, 2.5F, false, true},
      {"stacked points, many clusters", 0.6, 0.0, 0.5F, 2.5F, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(81);
    std::uniform_int_distribution<int> score(0, 40);  // few values: many ties
    std::vector<float> weights;
    std::vector<double> points;
    for (int i = 0; i < 40; ++i) {
      for (int j = 0; j < 40; ++j) {
        const int column_score = c.stacked ? score(random) : 0;
        for (int k = 0; k < 5; ++k) {
          const float w = c.lightest + (c.heaviest - c.lightest) *
                                           static_cast<float>(c.stacked ? column_score : score(random)) /
                                           40.0F;
          weights.push_back(w);
          const bool stray = c.strays && score(random) == 0;
          points.insert(points.end(), {0.5 * i + (stray ? 300.0 : 0.0), 0.5 * j, 0.5 * k});
        }
      }
    }
    // The walk visits them in the index sort's order, as the program does.
    ClusterRun run = RunOf(Sort(weights), weights, points);
    const BruteForce expected = ClusterByEveryCluster(run, c.radius, c.least);
    EXPECT_EQ(run.Call(library_, c.radius, c.least), expected.result);
    ASSERT_NE(expected.result, 0.0);
    for (std::size_t cluster = 1; cluster < expected.weight_sums.size(); ++cluster) {
      SCOPED_TRACE(cluster);
      ASSERT_EQ(run.weight_sums[cluster], expected.weight_sums[cluster]);
      ASSERT_EQ(run.counts[cluster], expected.counts[cluster]);
      for (std::size_t axis = 0; axis < 3; ++axis)
        ASSERT_EQ(run.sums[3 * cluster + axis], expected.sums[3 * cluster + axis]);
    }
    EXPECT_EQ(run.weight_sums[expected.weight_sums.size()], 0.0);
  }
}

// Bit patterns, so that sums that are not numbers compare too.
std::vector<std::uint64_t> Bits(const std::vector<double>& values) {
  std::vector<std::uint64_t> bits;
  for (const double v : values) bits.push_back(std::bit_cast<std::uint64_t>(v));
  return bits;
}

TEST_F(ClusteringTest, PointsOnTheRimAndOddRadiiClusterAsTestingEveryClusterInTurn) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    double radius;
    double step;    // lattice step: multiples of the radius put centroids right on the rim
    double origin;  // far from zero, coordinates round coarsely
    double least;
    int strays;  // one point in this many has a coordinate that is not finite (0: none)
  };
  const Case cases[] = {
      {"lattice of the radius", 1.5, 1.5, 0.0, 0.0, 0},
      {"lattice of half the radius, below zero", 0.3, 0.15, -7.2, 0.0, 0},
      {"lattice of a third of the radius, far off", 1.3, 1.3 / 3, 6.5e5, 0.0, 0},
      {"lattice of the radius, very far off", 0.3, 0.3, -3.1e9, 0.0, 0},
      {"so far off that the bounds' margin is a third of a cell", 1.5, 0.5, 1e9, 0.0, 0},
      {"so far off that the neighbourhood spans every bucket", 0.3, 0.3, 1.83e10, 0.0, 0},
      {"beyond the cells' limit: coordinates round by more than the radius", 1.5, 1.5, 1e19, 0.0, 0},
      {"small radius over a wide plot", 1e-3, 1e-3, 12.0, 0.0, 0},
      {"negative weights", 1.5, 0.75, 0.0, -2.0, 0},
      {"coordinates that are not finite", 1.5, 1.5, 0.0, 0.0, 7},
      {"huge radius", 1e200, 1e199, 0.0, 0.0, 0},
      {"radius too small to grid", 1e-310, 1e-310, 0.0, 0.0, 0},
      {"infinite radius", kInf, 1.0, 0.0, 0.0, 0},
      {"zero radius", 0.0, 1.0, 0.0, 0.0, 0},
      {"radius not a number", kNan, 1.0, 0.0, 0.0, 0},
  };
  for (const Case& c : cases) {
    for (int seed = 0; seed < 4; ++seed) {
      SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
      std::mt19937 random(static_cast<std::mt19937::result_type>(91 + seed));
      std::uniform_int_distribution<int> lattice(-20, 20), nudge(0, 5), score(0, 6), stray(1, 3);
      std::vector<float> weights;
      std::vector<double> points;
      // Coordinates on the lattice, some moved by one unit in the last place or by a hair: the
      // box and distance tests meet values on, just inside and just outside their limits.
      auto coordinate = [&] {
        double v = c.origin + c.step * lattice(random);
        switch (nudge(random)) {
          case 1:
            return std::nextafter(v, kInf);
          case 2:
            return std::nextafter(v, -kInf);
          case 3:
            return v + c.step * 1e-12;
          default:
            return v;
        }
      };
      for (int p = 0; p < 1500; ++p) {
        double x = coordinate(), y = coordinate();
        if (c.strays != 0 && p % c.strays == 0) {
          const int kind = stray(random);
          (kind == 1 ? x : y) = kind == 3 ? kNan : (kind == 1 ? kInf : -kInf);
        }
        points.insert(points.end(), {x, y, c.origin + p});
        weights.push_back(static_cast<float>(score(random) - (c.least < 0 ? 2 : 0)) * 0.5F);
      }
      ClusterRun run = RunOf(Sort(weights), weights, points);
      const BruteForce expected = ClusterByEveryCluster(run, c.radius, c.least);
      ASSERT_EQ(run.Call(library_, c.radius, c.least), expected.result);
      ASSERT_GT(expected.weight_sums.size(), 1U);
      const auto made = static_cast<std::ptrdiff_t>(expected.weight_sums.size());
      EXPECT_EQ(Bits({run.weight_sums.begin() + 1, run.weight_sums.begin() + made}),
                Bits({expected.weight_sums.begin() + 1, expected.weight_sums.end()}));
      EXPECT_EQ(Bits({run.sums.begin() + 3, run.sums.begin() + 3 * made}),
                Bits({expected.sums.begin() + 3, expected.sums.end()}));
      if (expected.result >= 0) {
        EXPECT_EQ(std::vector<float>(run.counts.begin() + 1, run.counts.begin() + made),
                  std::vector<float>(expected.counts.begin() + 1, expected.counts.end()));
      }
      EXPECT_EQ(run.weight_sums[static_cast<std::size_t>(made)], 0.0);
    }
  }
}

TEST_F(ClusteringTest, AnIndexTableThatIsNotOfItsPointsIsRefusedUntouched) {
  for (const std::int32_t wrong : {0, 3, -1}) {
    SCOPED_TRACE(wrong);
    ClusterRun run;
    run.Add(0, 0, 0, 5.0F);
    run.Add(9, 9, 0, 6.0F);
    run.index[1] = wrong;
    EXPECT_EQ(run.Call(library_, 1.0, 0.0), 0.0);
    EXPECT_EQ(run.weight_sums[1], 0.0);
    EXPECT_EQ(run.counts[1], 0.0F);
  }
}

}  // namespace
}  // namespace quorv::numlib
