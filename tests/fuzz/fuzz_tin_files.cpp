// The TIN node and triangle files and the loads that build a slot from them. Input: a 2-byte
// little-endian length of the node file, the node file, then the triangle file. Invariants:
// every refusal names its file; a failed load leaves both slots as they were; a loaded slot
// holds one record per triangle of the file, each corner the node it names (raised by 0.3 in
// the canopy slot), a search order that is a permutation ascending in MinX, and an extent that
// holds the nodes; every lookup answers as a plain scan over the triangles does.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "fuzz_support.h"
#include "heightmodels/tin_lookup.h"
#include "heightmodels/tin_model.h"

namespace {

using namespace quorv;
using heightmodels::TinHeightModels;
using heightmodels::TinTriangleRecord;
using heightmodels::XyRecord;
using heightmodels::XyzRecord;
using Triangles = std::vector<std::array<std::int32_t, 3>>;

constexpr std::string_view kNodeFile = "c:\\data\\Scene\\fuzz.nod";
constexpr std::string_view kTriangleFile = "c:\\data\\Scene\\fuzz.tri";
// Bounds the cost of the lookup checks: 24 triangles with 7 points each make at most 168 queries
// per slot, and each query is compared with a linear scan.
constexpr std::size_t kCheckedTriangles = 24;

// Both slots already holding one triangle, so that a failed load has something to keep.
TinHeightModels LoadedBefore() {
  // Three nodes with ids 0, 1 and 2 form one triangle on the plane z = 5 + y. The file names
  // differ from kNodeFile and kTriangleFile, so the input's own files are not overwritten.
  const std::filesystem::path nodes =
      fuzz::WriteProgramFile("c:\\data\\Scene\\before.nod", "0,0,5\r\n10,0,5\r\n0,10,15\r\n");
  const std::filesystem::path triangles = fuzz::WriteProgramFile("c:\\data\\Scene\\before.tri", "0,1,2\r\n");
  TinHeightModels models;
  heightmodels::LoadTinDem(models, nodes, triangles, fuzz::Root() / "c/Data/Tris");
  heightmodels::LoadTinChm(models, nodes, triangles);
  return models;
}

// NaN is unequal to itself, so two NaN heights need this extra case to count as the same value.
bool SameValue(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// The four-iterator form of std::equal also fails on different lengths. Ids, the first corner's
// height, Gx and HasPlane stand in for the whole record.
bool SameTriangles(const std::vector<TinTriangleRecord>& a, const std::vector<TinTriangleRecord>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& s, const auto& t) {
    return s.Node1.Id == t.Node1.Id && s.Node2.Id == t.Node2.Id && s.Node3.Id == t.Node3.Id &&
           SameValue(s.Node1.Z, t.Node1.Z) && SameValue(s.Gx, t.Gx) && s.HasPlane == t.HasPlane;
  });
}

// Covers both slots, because one failed load must leave the other slot alone as well. The extent
// is compared for the DEM slot.
bool Unchanged(const TinHeightModels& now, const TinHeightModels& before) {
  return SameTriangles(now.TinDemTriangles, before.TinDemTriangles) &&
         now.TinDemOrder == before.TinDemOrder && now.TinDemNodeCount == before.TinDemNodeCount &&
         now.TinDemMinX == before.TinDemMinX && now.TinDemMinY == before.TinDemMinY &&
         now.TinDemMaxX == before.TinDemMaxX && now.TinDemMaxY == before.TinDemMaxY &&
         SameTriangles(now.TinChmTriangles, before.TinChmTriangles) &&
         now.TinChmOrder == before.TinChmOrder && now.TinChmNodeCount == before.TinChmNodeCount;
}

// The slot as the files give it: one record per triangle, corners copied from the nodes they name
// (heights raised by `raise`), the search order a permutation by ascending single-precision MinX.
void CheckSlot(const std::vector<TinTriangleRecord>& slot, const std::vector<std::int32_t>& order,
               const std::vector<XyzRecord>& nodes, const Triangles& triangles, double raise) {
  // Must pass before the loop, which indexes the file's triangles by slot position. The caller has
  // also established that the node ids are in range, since they index the nodes unchecked below.
  QUORV_FUZZ_CHECK(slot.size() == triangles.size(), "the slot holds one record per triangle of the file");
  for (std::size_t t = 0; t < slot.size(); ++t) {
    const std::array<const heightmodels::TinNodeRecord*, 3> corners{&slot[t].Node1, &slot[t].Node2,
                                                                    &slot[t].Node3};
    for (std::size_t k = 0; k < 3; ++k) {
      const XyzRecord& node = nodes[static_cast<std::size_t>(triangles[t][k])];
      // The expected height is formed by the same double addition, node.Z + raise, so no tolerance
      // is needed. X and Y are held twice in a record, in the node and in Corners, and both copies
      // must match.
      QUORV_FUZZ_CHECK(corners[k]->Id == triangles[t][k] && corners[k]->X == node.X &&
                           corners[k]->Y == node.Y && SameValue(corners[k]->Z, node.Z + raise) &&
                           slot[t].Corners[k].X == node.X && slot[t].Corners[k].Y == node.Y,
                       "every corner is the node its triangle names");
    }
  }
  QUORV_FUZZ_CHECK(order.size() == slot.size(), "the search order names every triangle");
  // Equal size, ids in range and no repeats together prove a permutation. For three triangles {2,
  // 0, 1} passes, while {2, 0, 0} fails at the second 0.
  std::vector<bool> seen(slot.size(), false);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::int32_t t = order[k];
    QUORV_FUZZ_CHECK(
        t >= 0 && static_cast<std::size_t>(t) < slot.size() && !seen[static_cast<std::size_t>(t)],
        "the search order is a permutation of the triangles");
    seen[static_cast<std::size_t>(t)] = true;
    if (k > 0) {
      // Compared as floats, because values that round to the same float may stand in either order:
      // 2531630.05 may come before 2531630.02, as both become 2531630.0.
      QUORV_FUZZ_CHECK(static_cast<float>(slot[static_cast<std::size_t>(order[k - 1])].MinX) <=
                           static_cast<float>(slot[static_cast<std::size_t>(t)].MinX),
                       "the search order ascends in MinX");
    }
  }
}

// The first triangle in `order` (0-based positions) that encloses p; -1 when none does.
std::int64_t FirstEnclosing(const std::vector<TinTriangleRecord>& slot,
                            const std::vector<std::int32_t>& order, const XyRecord& p) {
  // Returns a position in the order, not a triangle index; the callers look the triangle up
  // through the order again. Triangles without a plane are passed over, even where their corners
  // enclose the point.
  for (std::size_t k = 0; k < order.size(); ++k) {
    const TinTriangleRecord& t = slot[static_cast<std::size_t>(order[k])];
    if (t.HasPlane && heightmodels::InsidePolygon(t.Corners, 3, p) == 1) return static_cast<std::int64_t>(k);
  }
  return -1;
}

// Points worth asking: the corners, the edge midpoints and the centroid of the first triangles.
std::vector<XyRecord> QueryPoints(const std::vector<TinTriangleRecord>& slot) {
  // Corners and edge midpoints lie on borders that neighbours can share, where the order of the
  // search decides the answer. For (0,0), (10,0), (0,10) the midpoints are (5,0), (5,5) and (0,5);
  // the centroid is about (3.33, 3.33).
  std::vector<XyRecord> points;
  for (std::size_t t = 0; t < std::min(slot.size(), kCheckedTriangles); ++t) {
    const auto& c = slot[t].Corners;
    for (std::size_t k = 0; k < 3; ++k) {
      points.push_back(c[k]);
      points.push_back({(c[k].X + c[(k + 1) % 3].X) / 2, (c[k].Y + c[(k + 1) % 3].Y) / 2});
    }
    points.push_back({(c[0].X + c[1].X + c[2].X) / 3, (c[0].Y + c[1].Y + c[2].Y) / 3});
  }
  return points;
}

// Works out the answer with FirstEnclosing and HeightAt, then demands the same height and hint
// from GetTinDemZ, and the same height from GetTinDemZBinned.
void CheckDemLookups(const TinHeightModels& models) {
  const auto& slot = models.TinDemTriangles;
  std::vector<std::int32_t> storage(slot.size());
  // The identity order makes FirstEnclosing scan in storage order, so the position it returns is
  // also the triangle's index.
  for (std::size_t t = 0; t < storage.size(); ++t) storage[t] = static_cast<std::int32_t>(t);
  for (const XyRecord& p : QueryPoints(slot)) {
    const std::int64_t k = FirstEnclosing(slot, models.TinDemOrder, p);
    double expected = -99.0;
    std::int32_t expected_hint = 0;
    if (k >= 0) {
      expected =
          slot[static_cast<std::size_t>(models.TinDemOrder[static_cast<std::size_t>(k)])].HeightAt(p.X, p.Y);
      // Hints count from 1, which leaves 0 free to mean no triangle: a hit at position 0 gives
      // hint 1.
      expected_hint = static_cast<std::int32_t>(k + 1);
      // A height of exactly 0.0 is reported like a miss, with -99 and hint 0, although a triangle
      // encloses the point.
      if (expected == 0.0) {
        expected = -99.0;
        expected_hint = 0;
      }
    }
    std::int32_t hint = 0;
    const double z = heightmodels::GetTinDemZ(models, p.X, p.Y, hint);
    QUORV_FUZZ_CHECK(SameValue(z, expected) && hint == expected_hint,
                     "GetTinDemZ finds the first enclosing triangle of the search order");
    // The hint is passed by reference, so a copy goes into the second call; that call is checked
    // for its height alone.
    std::int32_t again = hint;
    QUORV_FUZZ_CHECK(SameValue(heightmodels::GetTinDemZ(models, p.X, p.Y, again), z),
                     "GetTinDemZ answers the same with the hint it gave");

    // Where triangles overlap or share an edge, storage order can find another triangle than the
    // search order, so the expected height is worked out anew. Here a height of 0.0 stays 0.0.
    const std::int64_t s = FirstEnclosing(slot, storage, p);
    const double binned = s < 0 ? -99.0 : slot[static_cast<std::size_t>(s)].HeightAt(p.X, p.Y);
    QUORV_FUZZ_CHECK(SameValue(heightmodels::GetTinDemZBinned(models, p.X, p.Y, 0), binned),
                     "without bins GetTinDemZBinned finds the first enclosing triangle in storage order");
  }
}

// Same scheme as the DEM check but with other miss values: here a miss is height 0.0 with hint
// -99, whereas the DEM lookup gives height -99 with hint 0.
void CheckChmLookups(const TinHeightModels& models) {
  const auto& slot = models.TinChmTriangles;
  for (const XyRecord& p : QueryPoints(slot)) {
    const std::int64_t k = FirstEnclosing(slot, models.TinChmOrder, p);
    double expected = 0.0;
    std::int32_t expected_hint = -99;
    if (k >= 0) {
      expected =
          slot[static_cast<std::size_t>(models.TinChmOrder[static_cast<std::size_t>(k)])].HeightAt(p.X, p.Y);
      // A hit of height 0.0 keeps that height but takes the hint of a miss.
      expected_hint = expected == 0.0 ? -99 : static_cast<std::int32_t>(k + 1);
    }
    std::int32_t hint = 0;
    const double z = heightmodels::GetTinChmZ(models, p.X, p.Y, hint);
    QUORV_FUZZ_CHECK(SameValue(z, expected) && hint == expected_hint,
                     "GetTinChmZ finds the first enclosing triangle of the search order");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Root();
  if (size < 2) return 0;
  // Bytes 0x05 0x01 ask for 5 + 256 = 261 node bytes. If just 100 bytes follow, the node text
  // takes those 100 and the triangle text is empty.
  const std::size_t node_size = std::min(static_cast<std::size_t>(data[0] | (data[1] << 8)), size - 2);
  const std::string node_text(reinterpret_cast<const char*>(data + 2), node_size);
  const std::string triangle_text(reinterpret_cast<const char*>(data + 2 + node_size), size - 2 - node_size);
  const std::filesystem::path node_file = fuzz::WriteProgramFile(kNodeFile, node_text);
  const std::filesystem::path triangle_file = fuzz::WriteProgramFile(kTriangleFile, triangle_text);

  // Stays empty when the parser refuses the text. A successful parse is checked to be non-empty,
  // so emptiness alone tells the two cases apart below.
  std::vector<XyzRecord> nodes;
  try {
    nodes = heightmodels::ParseTinNodes(node_text, node_file.string());
    QUORV_FUZZ_CHECK(!nodes.empty(), "a node file that reads holds a node");
  } catch (const common::InputError& error) {
    QUORV_FUZZ_CHECK(error.file() == node_file.string(), "a node file's refusal names it");
  }
  Triangles triangles;
  try {
    triangles = heightmodels::ParseTinTriangles(triangle_text, triangle_file.string());
    QUORV_FUZZ_CHECK(!triangles.empty(), "a triangle file that reads holds a triangle");
  } catch (const common::InputError& error) {
    QUORV_FUZZ_CHECK(error.file() == triangle_file.string(), "a triangle file's refusal names it");
  }
  // Ids are 0-based positions in the node list, so with 3 nodes the valid ids are 0 to 2. The test
  // is true for an empty triangle list, which is why loadable checks for emptiness separately.
  const bool names_known_nodes =
      std::all_of(triangles.begin(), triangles.end(), [&](const std::array<std::int32_t, 3>& t) {
        return std::all_of(t.begin(), t.end(), [&](std::int32_t id) {
          return id >= 0 && static_cast<std::size_t>(id) < nodes.size();
        });
      });
  const bool loadable = !nodes.empty() && !triangles.empty() && names_known_nodes;

  // Built once and kept as the reference; each input works on its own copy, so one input's loads
  // do not reach the next.
  static const TinHeightModels before = LoadedBefore();
  TinHeightModels models = before;
  try {
    // Both loads share one try block. If the first succeeded and the second refused the same
    // files, the DEM slot would have changed and the Unchanged check would fail, so the two loads
    // must also agree on what they accept.
    heightmodels::LoadTinDem(models, node_file, triangle_file, fuzz::Root() / "c/Data/Tris");
    heightmodels::LoadTinChm(models, node_file, triangle_file);
  } catch (const common::InputError& error) {
    // The separate parses above predict the outcome: a refusal is accepted only for files judged
    // not loadable, and the check after the catch demands the converse.
    QUORV_FUZZ_CHECK(!loadable, "files that read and name known nodes load");
    QUORV_FUZZ_CHECK(error.file() == node_file.string() || error.file() == triangle_file.string(),
                     "a refused load names one of its files");
    QUORV_FUZZ_CHECK(Unchanged(models, before), "a failed load changes nothing");
    return 0;
  }
  QUORV_FUZZ_CHECK(loadable, "a load succeeds only on files that read and name known nodes");
  QUORV_FUZZ_CHECK(models.TinDemLoaded && models.TinChmLoaded, "a completed load marks its slot");
  // Three nodes give a count of 4; the cap keeps the value within 32 bits.
  QUORV_FUZZ_CHECK(
      models.TinDemNodeCount == static_cast<std::int32_t>(std::min<std::size_t>(nodes.size() + 1, INT32_MAX)),
      "the node count is the nodes read plus 1");
  CheckSlot(models.TinDemTriangles, models.TinDemOrder, nodes, triangles, 0.0);
  CheckSlot(models.TinChmTriangles, models.TinChmOrder, nodes, triangles, heightmodels::kTinChmNodeRaise);
  for (const XyzRecord& node : nodes) {
    if (std::fabs(node.X) > 1e12 || std::fabs(node.Y) > 1e12) continue;
    // With the tolerance of 0.5, a node at X = 10 passes while the minimum is at most 10.5 and the
    // maximum at least 9.5.
    QUORV_FUZZ_CHECK(models.TinDemMinX <= node.X + 0.5 && models.TinDemMinY <= node.Y + 0.5 &&
                         models.TinDemMaxX >= node.X - 0.5 && models.TinDemMaxY >= node.Y - 0.5,
                     "the extent holds every node (within the rounding of the maxima)");
  }
  // The lookup checks come after CheckSlot because their reference scan indexes the slot through
  // the search order, which CheckSlot has by then shown to be in range.
  CheckDemLookups(models);
  CheckChmLookups(models);
  return 0;
}
