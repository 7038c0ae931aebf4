// TIN lookups: point in polygon, the hint rules of the three lookups, the bin names, and the
// lookups against a plain scan on random overlapping TINs.
#include "heightmodels/tin_lookup.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/tin_models.h"

namespace quorv::heightmodels {
namespace {

TEST(InsidePolygonTest, LowerAndLeftEdgesAreOutsideUpperAndRightOnesInside) {
  struct Case {
    double x, y;
    int expected;
  };
  const std::array<XyRecord, 3> lower_left{{{0, 0}, {10, 0}, {0, 10}}};
  const Case lower_left_cases[] = {
      {1, 1, 1}, {5, 5, 1},  {2, 8, 1},               // inside, on the slanted edge
      {5, 0, 0}, {0, 5, 0},                           // bottom and left edges
      {0, 0, 0}, {10, 0, 0}, {0, 10, 0}, {11, 1, 0},  // the vertices, outside
  };
  for (const Case& c : lower_left_cases) {
    SCOPED_TRACE(::testing::Message() << "first triangle at (" << c.x << ", " << c.y << ")");
    EXPECT_EQ(InsidePolygon(lower_left, 3, {c.x, c.y}), c.expected);
  }
  const std::array<XyRecord, 3> upper_left{{{0, 0}, {10, 10}, {0, 10}}};
  const Case upper_left_cases[] = {{5, 10, 1}, {10, 10, 1}, {0, 5, 0}, {0, 10, 0}, {2, 5, 1}};
  for (const Case& c : upper_left_cases) {
    SCOPED_TRACE(::testing::Message() << "second triangle at (" << c.x << ", " << c.y << ")");
    EXPECT_EQ(InsidePolygon(upper_left, 3, {c.x, c.y}), c.expected);
  }
  // A concave polygon of five vertices, and n cut to what the polygon holds.
  const std::array<XyRecord, 5> notch{{{0, 0}, {10, 0}, {10, 10}, {5, 2}, {0, 10}}};
  EXPECT_EQ(InsidePolygon(notch, 5, {5, 1}), 1);
  EXPECT_EQ(InsidePolygon(notch, 5, {5, 5}), 0);
  EXPECT_EQ(InsidePolygon(notch, 5, {2, 5}), 1);
  EXPECT_EQ(InsidePolygon(notch, 9, {2, 5}), 1);
  EXPECT_EQ(InsidePolygon(notch, 0, {2, 5}), 0);
}

// A slot built from corner triples, the search order sorted by MinX as a load sorts it.
TinHeightModels ModelsOf(const std::vector<std::array<XyzRecord, 3>>& triangles, double raise = 0.0) {
  return test::TinModelsOf(triangles, raise);
}

const std::array<XyzRecord, 3> kWorked{{{1000, 2000, 5}, {1010, 2000, 5}, {1000, 2010, 15}}};

TEST(TinLookupTest, WorkedExampleAndMissesFollowEachLookupsRules) {
  const TinHeightModels models = ModelsOf({kWorked}, 0.3);
  std::int32_t hint = 0;
  EXPECT_NEAR(GetTinDemZ(models, 1002.5, 2002.5, hint), 7.5, 1e-9);
  EXPECT_EQ(hint, 1);
  EXPECT_EQ(GetTinDemZ(models, 900, 2002.5, hint), -99.0);
  EXPECT_EQ(hint, 0);

  hint = 0;
  EXPECT_NEAR(GetTinChmZ(models, 1002.5, 2002.5, hint), 7.8, 1e-9);
  EXPECT_EQ(hint, 1);
  EXPECT_EQ(GetTinChmZ(models, 900, 2002.5, hint), 0.0);
  EXPECT_EQ(hint, -99);

  EXPECT_NEAR(GetTinDemZBinned(models, 1002.5, 2002.5, 0), 7.5, 1e-9);
  EXPECT_EQ(GetTinDemZBinned(models, 900, 2002.5, 0), -99.0);

  // Empty slots.
  const TinHeightModels empty;
  hint = 3;
  EXPECT_EQ(GetTinDemZ(empty, 1, 1, hint), -99.0);
  EXPECT_EQ(hint, 0);
  hint = 3;
  EXPECT_EQ(GetTinChmZ(empty, 1, 1, hint), 0.0);
  EXPECT_EQ(hint, -99);
  EXPECT_EQ(GetTinDemZBinned(empty, 1, 1, 0), -99.0);
}

TEST(TinLookupTest, HintsAreProbedWithinEachLookupsRange) {
  // Three triangles, search order = storage order (MinX 0, 1, 2). Triangles 0 and 2 overlap
  // at P = (5, 1) with heights 10 and 30; triangle 1 lies apart (height 20 at Q = (5, 52)).
  const TinHeightModels models = ModelsOf({
      {{{0, 0, 10}, {20, 0, 10}, {0, 20, 10}}},
      {{{1, 50, 20}, {20, 50, 20}, {1, 70, 20}}},
      {{{2, 0, 30}, {20, 0, 30}, {2, 20, 30}}},
  });
  ASSERT_EQ(models.TinDemOrder, (std::vector<std::int32_t>{0, 1, 2}));
  struct Case {
    const char* name;
    double x, y;
    std::int32_t hint_in;
    double dem;
    std::int32_t dem_hint;
    double chm;
    std::int32_t chm_hint;
    double binned;
  };
  const Case cases[] = {
      // Position 3 = the count: never probed by the DEM lookup, probed by the CHM one; as a
      // triangle number (binned) it is outside 0 < hint < count.
      {"hint at the count", 5, 1, 3, 10, 1, 30, 3, 10},
      // Position 2 names triangle 1, which does not hold P: the full search finds position 1.
      // As a triangle number 2 names triangle 2, which holds P.
      {"hint in another triangle", 5, 1, 2, 10, 1, 10, 1, 30},
      // The hint's own triangle answers and the hint stays.
      {"hint in the same triangle", 5, 52, 2, 20, 2, 20, 2, 20},
      {"hint beyond the order", 5, 1, 99, 10, 1, 10, 1, 10},
      {"negative hint", 5, 1, -99, 10, 1, 10, 1, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t dem_hint = c.hint_in;
    EXPECT_NEAR(GetTinDemZ(models, c.x, c.y, dem_hint), c.dem, 1e-9);
    EXPECT_EQ(dem_hint, c.dem_hint);
    std::int32_t chm_hint = c.hint_in;
    EXPECT_NEAR(GetTinChmZ(models, c.x, c.y, chm_hint), c.chm, 1e-9);
    EXPECT_EQ(chm_hint, c.chm_hint);
    EXPECT_NEAR(GetTinDemZBinned(models, c.x, c.y, c.hint_in), c.binned, 1e-9);
  }
}

TEST(TinLookupTest, APlaneHeightOfZeroIsAMissForTheDemLookupOnly) {
  // Heights -10 .. 10 over x: 0 at x = 10.
  const TinHeightModels models = ModelsOf({{{{0, 0, -10}, {20, 0, 10}, {0, 20, -10}}}});
  std::int32_t hint = 0;
  EXPECT_EQ(GetTinDemZ(models, 10, 1, hint), -99.0);
  EXPECT_EQ(hint, 0);
  hint = 0;
  EXPECT_EQ(GetTinChmZ(models, 10, 1, hint), 0.0);
  EXPECT_EQ(hint, -99);
  EXPECT_EQ(GetTinDemZBinned(models, 10, 1, 0), 0.0);
  // A negative height is a height.
  hint = 0;
  EXPECT_NEAR(GetTinDemZ(models, 5, 1, hint), -5.0, 1e-9);
  EXPECT_EQ(hint, 1);
}

TEST(TinLookupTest, BinNamesCutEachIndexToThreeCharacters) {
  struct Case {
    double x, y;
    const char* expected;
  };
  const Case cases[] = {
      {2050, 8650, "002003.bin"},          {1750, 8650, "-00003.bin"},
      {1800 + 100000, 8650, "100003.bin"}, {1800, 8300, "000000.bin"},
      {1899.99, 8399.99, "000000.bin"},    {1800 + 123456, 8300 - 4321, "123-04.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(TriangleBinName(c.x, c.y, 1800, 8300), c.expected);
  }
  EXPECT_EQ(TriangleBinName(1e308, 1, -1e308, 0), "");
}

TEST(TinLookupTest, BinnedLookupTriesTheBinThenEveryTriangle) {
  // Triangle 0 and 2 overlap at (5, 1) with heights 10 and 30; triangle 1 lies apart.
  TinHeightModels models = ModelsOf({
      {{{0, 0, 10}, {20, 0, 10}, {0, 20, 10}}},
      {{{1, 50, 20}, {20, 50, 20}, {1, 70, 20}}},
      {{{2, 0, 30}, {20, 0, 30}, {2, 20, 30}}},
  });
  models.TinDemMinX = 0;
  models.TinDemMinY = 0;
  struct Case {
    const char* name;
    std::vector<std::int32_t> bin;  // of 000000.bin; empty: no bin
    bool has_bin;
    double expected;
  };
  const Case cases[] = {
      {"bin order wins", {2, 0}, true, 30},
      {"bad entries skipped", {-1, 7, 3, 1, 2}, true, 30},
      {"bin lacks the triangle: last resort in storage order", {1}, true, 10},
      {"no bin: full search", {}, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    models.TinDemBins.clear();
    if (c.has_bin) models.TinDemBins["000000.bin"] = c.bin;
    EXPECT_NEAR(GetTinDemZBinned(models, 5, 1, 0), c.expected, 1e-9);
  }
}

// The lookups' rules written out as plain scans, for comparison.
double ScanInOrder(const std::vector<TinTriangleRecord>& triangles, const std::vector<std::int32_t>& order,
                   double x, double y, std::int32_t& position) {
  for (std::size_t k = 0; k < order.size(); ++k) {
    const TinTriangleRecord& t = triangles[static_cast<std::size_t>(order[k])];
    if (t.HasPlane && InsidePolygon(t.Corners, 3, {x, y}) == 1) {
      position = static_cast<std::int32_t>(k + 1);
      return t.HeightAt(x, y);
    }
  }
  position = 0;
  return 0.0;
}

TEST(TinLookupTest, LookupsEqualAPlainScanOnRandomOverlappingTins) {
  std::mt19937_64 random(99);
  std::uniform_real_distribution<double> corner(0.0, 200.0);
  std::uniform_real_distribution<double> size(1.0, 40.0);
  std::uniform_real_distribution<double> height(100.0, 200.0);
  std::vector<std::array<XyzRecord, 3>> triangles;
  for (int i = 0; i < 400; ++i) {
    const double x = corner(random);
    const double y = corner(random);
    triangles.push_back({{{x, y, height(random)},
                          {x + size(random), y + size(random) / 4, height(random)},
                          {x + size(random) / 3, y + size(random), height(random)}}});
  }
  // A few triangles over most of the area, and some without a plane.
  triangles.push_back({{{-5, -5, 150}, {230, 10, 160}, {20, 240, 170}}});
  triangles.push_back({{{250, 250, 150}, {0, 240, 120}, {240, 0, 190}}});
  for (int i = 0; i < 10; ++i) {
    const double x = corner(random);
    triangles.push_back({{{x, x, 150}, {x + 5, x + 5, 160}, {x + 10, x + 10, 170}}});
  }
  TinHeightModels models = ModelsOf(triangles, 0.3);
  // Bins that list only some of their triangles.
  for (std::int32_t t = 0; t < models.TinDemTriangleCount(); t += 3) {
    const TinTriangleRecord& r = models.TinDemTriangles[static_cast<std::size_t>(t)];
    models.TinDemBins[TriangleBinName(r.MinX, r.MinY, 0, 0)].push_back(t);
  }
  // The same slots without their index answer by plain scans.
  TinHeightModels unindexed = models;
  unindexed.TinDemIndex = TinIndex();
  unindexed.TinChmIndex = TinIndex();
  std::int32_t unindexed_dem_hint = 0;
  std::int32_t unindexed_chm_hint = 0;
  std::uniform_real_distribution<double> query(-10.0, 260.0);
  std::int32_t dem_hint = 0;
  std::int32_t chm_hint = 0;
  for (int i = 0; i < 3000; ++i) {
    const double x = query(random);
    const double y = query(random);
    std::int32_t position = 0;
    const double dem = ScanInOrder(models.TinDemTriangles, models.TinDemOrder, x, y, position);
    // Without a hint the first enclosing triangle in the search order answers.
    std::int32_t fresh = 0;
    ASSERT_EQ(GetTinDemZ(models, x, y, fresh), dem != 0.0 ? dem : -99.0);
    ASSERT_EQ(fresh, dem != 0.0 ? position : 0);
    // With the hint passed on, an enclosing triangle answers (the hint's, when it encloses).
    const double with_hint = GetTinDemZ(models, x, y, dem_hint);
    ASSERT_EQ(GetTinDemZ(unindexed, x, y, unindexed_dem_hint), with_hint);
    ASSERT_EQ(unindexed_dem_hint, dem_hint);
    if (dem == 0.0) {
      ASSERT_EQ(with_hint, -99.0);
    } else {
      ASSERT_GE(dem_hint, 1);
      const TinTriangleRecord& t = models.TinDemTriangles[static_cast<std::size_t>(
          models.TinDemOrder[static_cast<std::size_t>(dem_hint - 1)])];
      ASSERT_EQ(InsidePolygon(t.Corners, 3, {x, y}), 1);
      ASSERT_EQ(with_hint, t.HeightAt(x, y));
    }
    std::int32_t chm_position = 0;
    const double chm = ScanInOrder(models.TinChmTriangles, models.TinChmOrder, x, y, chm_position);
    std::int32_t chm_fresh = 0;
    ASSERT_EQ(GetTinChmZ(models, x, y, chm_fresh), chm);
    ASSERT_EQ(chm_fresh, chm != 0.0 ? chm_position : -99);
    ASSERT_EQ(GetTinChmZ(models, x, y, chm_hint), GetTinChmZ(unindexed, x, y, unindexed_chm_hint));
    ASSERT_EQ(chm_hint, unindexed_chm_hint);

    // Binned: the bin's first enclosing entry, else the first in storage order.
    double binned = -99.0;
    bool found = false;
    if (const auto bin = models.TinDemBins.find(TriangleBinName(x, y, 0, 0));
        bin != models.TinDemBins.end()) {
      for (const std::int32_t t : bin->second) {
        const TinTriangleRecord& r = models.TinDemTriangles[static_cast<std::size_t>(t)];
        if (r.HasPlane && InsidePolygon(r.Corners, 3, {x, y}) == 1) {
          binned = r.HeightAt(x, y);
          found = true;
          break;
        }
      }
    }
    for (std::size_t t = 0; !found && t < models.TinDemTriangles.size(); ++t) {
      const TinTriangleRecord& r = models.TinDemTriangles[t];
      if (r.HasPlane && InsidePolygon(r.Corners, 3, {x, y}) == 1) {
        binned = r.HeightAt(x, y);
        found = true;
      }
    }
    ASSERT_EQ(GetTinDemZBinned(models, x, y, 0), binned);
    ASSERT_EQ(GetTinDemZBinned(unindexed, x, y, 0), binned);
  }
}

}  // namespace
}  // namespace quorv::heightmodels
