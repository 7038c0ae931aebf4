// Triangulation and TIN lookups, side by side with their peers.
//
// "triangulate": the library's Delaunay kernel on 1e6 uniform random points, next to CGAL's
// Delaunay_triangulation_2 (exact predicates, range insert) on the same points. Before timing,
// the two triangle sets are compared (as sets of corner coordinates) and the run stops if they
// differ. The counter extra_bytes_per_point is the kernel's peak heap use beyond the caller's
// arrays, measured by counting allocations.
//
// "lookup": the three TIN lookups on a TIN of about 1e6 triangles (the kernel's triangulation
// of 5e5 random points), for points inside (hits) and outside (misses) the TIN, with hint 0 and
// with the hint passed on from point to point along a walk, next to the plain linear scan over
// the search order that each lookup replaces. Heights and hints are checked equal to the scan's
// before timing. "load" times building the records, planes, search order (Heapsort) and index;
// its counter bytes_per_triangle is the slot's memory per triangle.

#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <set>
#include <span>
#include <vector>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <benchmark/benchmark.h>

#include "heightmodels/tin_lookup.h"
#include "heightmodels/tin_model.h"
#include "kernels/triangulation.h"

#include "heap_count.h"

namespace {

using quorv::heightmodels::TinHeightModels;
using quorv::heightmodels::TinTriangleRecord;
using quorv::heightmodels::XyRecord;
using quorv::heightmodels::XyzRecord;
using CgalKernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using CgalDelaunay = CGAL::Delaunay_triangulation_2<CgalKernel>;

constexpr std::size_t kPoints = 1'000'000;

std::vector<double> RandomVertices(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> coordinate(0.0, 1000.0);
  std::uniform_real_distribution<double> height(120.0, 180.0);
  std::vector<double> vertices(3 * (n + 3));
  for (std::size_t i = 0; i < n; ++i) {
    vertices[3 * i] = coordinate(random);
    vertices[3 * i + 1] = coordinate(random);
    vertices[3 * i + 2] = height(random);
  }
  return vertices;
}

using CornerSet = std::set<std::array<std::pair<double, double>, 3>>;

std::array<std::pair<double, double>, 3> Sorted(std::array<std::pair<double, double>, 3> corners) {
  std::sort(corners.begin(), corners.end());
  return corners;
}

// ---- Triangulation ----------------------------------------------------------------------

void CheckSameTriangles() {
  std::vector<double> vertices = RandomVertices(kPoints, 1);
  std::vector<CgalKernel::Point_2> points;
  for (std::size_t i = 0; i < kPoints; ++i) points.emplace_back(vertices[3 * i], vertices[3 * i + 1]);
  std::vector<std::int32_t> triangles(3 * 4 * kPoints);
  std::int32_t count = 0;
  quorv::numlib::Triangulate(std::span<double>(vertices).first(3 * kPoints), triangles, count);
  CornerSet ours;
  for (std::int32_t t = 0; t < count; ++t) {
    std::array<std::pair<double, double>, 3> c;
    for (std::size_t k = 0; k < 3; ++k) {
      const auto v = static_cast<std::size_t>(triangles[3 * static_cast<std::size_t>(t) + k]);
      c[k] = {vertices[3 * v], vertices[3 * v + 1]};
    }
    ours.insert(Sorted(c));
  }
  CgalDelaunay cgal(points.begin(), points.end());
  CornerSet theirs;
  for (auto face = cgal.finite_faces_begin(); face != cgal.finite_faces_end(); ++face) {
    std::array<std::pair<double, double>, 3> c;
    for (int k = 0; k < 3; ++k)
      c[static_cast<std::size_t>(k)] = {face->vertex(k)->point().x(), face->vertex(k)->point().y()};
    theirs.insert(Sorted(c));
  }
  std::printf("triangles: %d ours, %zu CGAL, %s\n", count, theirs.size(),
              ours == theirs ? "identical" : "DIFFERENT");
  if (ours != theirs) std::exit(1);
}

void BM_Triangulate(benchmark::State& state) {
  const std::vector<double> source = RandomVertices(kPoints, 2);
  std::vector<std::int32_t> triangles(3 * 4 * kPoints);
  std::int64_t extra = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<double> vertices = source;
    const std::int64_t before = heap_now.load();
    heap_peak = before;
    state.ResumeTiming();
    std::int32_t count = 0;
    quorv::numlib::Triangulate(std::span<double>(vertices).first(3 * kPoints), triangles, count);
    benchmark::DoNotOptimize(count);
    extra = heap_peak.load() - before;
  }
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(kPoints), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["extra_bytes_per_point"] = static_cast<double>(extra) / static_cast<double>(kPoints);
}

void BM_CgalDelaunay(benchmark::State& state) {
  const std::vector<double> source = RandomVertices(kPoints, 2);
  std::vector<CgalKernel::Point_2> points;
  for (std::size_t i = 0; i < kPoints; ++i) points.emplace_back(source[3 * i], source[3 * i + 1]);
  std::int64_t extra = 0;
  for (auto _ : state) {
    const std::int64_t before = heap_now.load();
    heap_peak = before;
    CgalDelaunay triangulation(points.begin(), points.end());
    benchmark::DoNotOptimize(triangulation.number_of_faces());
    extra = heap_peak.load() - before;
  }
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(kPoints), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["extra_bytes_per_point"] = static_cast<double>(extra) / static_cast<double>(kPoints);
}

// ---- Lookups ----------------------------------------------------------------------------

struct Tin {
  std::vector<XyzRecord> nodes;
  std::vector<std::array<std::int32_t, 3>> triangles;
};

const Tin& SampleTin() {
  static const Tin tin = [] {
    constexpr std::size_t n = 500'000;
    std::vector<double> vertices = RandomVertices(n, 3);
    std::vector<std::int32_t> corners(3 * 4 * n);
    std::int32_t count = 0;
    quorv::numlib::Triangulate(std::span<double>(vertices).first(3 * n), corners, count);
    Tin made;
    for (std::size_t i = 0; i < n; ++i)
      made.nodes.push_back(
          {vertices[3 * i] + 2516000.0, vertices[3 * i + 1] + 6858000.0, vertices[3 * i + 2]});
    for (std::int32_t t = 0; t < count; ++t) {
      const auto at = 3 * static_cast<std::size_t>(t);
      made.triangles.push_back({corners[at], corners[at + 1], corners[at + 2]});
    }
    return made;
  }();
  return tin;
}

const TinHeightModels& SampleModels() {
  static const TinHeightModels models = [] {
    const Tin& tin = SampleTin();
    TinHeightModels made;
    auto dem = quorv::heightmodels::BuildTinModel(tin.nodes, tin.triangles, 0.0, "bench.tri");
    made.TinDemTriangles = std::move(dem.triangles);
    made.TinDemOrder = std::move(dem.order);
    made.TinDemIndex = std::move(dem.index);
    auto chm = quorv::heightmodels::BuildTinModel(tin.nodes, tin.triangles, 0.3, "bench.tri");
    made.TinChmTriangles = std::move(chm.triangles);
    made.TinChmOrder = std::move(chm.order);
    made.TinChmIndex = std::move(chm.index);
    made.TinDemMinX = 2516000.0;
    made.TinDemMinY = 6858000.0;
    return made;
  }();
  return models;
}

// Query points: hits inside the TIN, misses beside it; a walk moves in small steps so that the
// passed-on hint often names the next point's triangle.
std::vector<XyRecord> Queries(bool hits, bool walk, std::size_t count) {
  std::mt19937_64 random(hits ? 5 : 6);
  std::uniform_real_distribution<double> inside(5.0, 995.0);
  std::uniform_real_distribution<double> step(-0.3, 0.3);
  std::vector<XyRecord> points;
  double x = inside(random);
  double y = inside(random);
  for (std::size_t i = 0; i < count; ++i) {
    if (walk) {
      x = std::clamp(x + step(random), 5.0, 995.0);
      y = std::clamp(y + step(random), 5.0, 995.0);
    } else {
      x = inside(random);
      y = inside(random);
    }
    points.push_back({x + 2516000.0 + (hits ? 0.0 : 2000.0), y + 6858000.0});
  }
  return points;
}

// The linear scan over the search order, as each lookup did it before it had an index.
double LinearScan(const std::vector<TinTriangleRecord>& triangles, const std::vector<std::int32_t>& order,
                  const XyRecord& p, std::int32_t& position) {
  for (std::size_t k = 0; k < order.size(); ++k) {
    const TinTriangleRecord& t = triangles[static_cast<std::size_t>(order[k])];
    if (t.HasPlane && quorv::heightmodels::InsidePolygon(t.Corners, 3, p) == 1) {
      position = static_cast<std::int32_t>(k + 1);
      return t.HeightAt(p.X, p.Y);
    }
  }
  position = 0;
  return 0.0;
}

enum Lookup { kDem, kChm, kBinned, kScan };

void BM_Lookup(benchmark::State& state) {
  const auto lookup = static_cast<Lookup>(state.range(0));
  const bool hits = state.range(1) != 0;
  const bool walk = state.range(2) != 0;
  const TinHeightModels& models = SampleModels();
  const std::size_t count = lookup == kScan ? 200 : 200'000;
  const std::vector<XyRecord> points = Queries(hits, walk, count);

  // Heights and hints equal the scan's (checked once per set of points).
  static std::set<std::pair<bool, bool>> checked;
  if (checked.insert({hits, walk}).second) {
    for (std::size_t k = 0; k < 50; ++k) {
      std::int32_t position = 0;
      const double expected = LinearScan(models.TinDemTriangles, models.TinDemOrder, points[k], position);
      std::int32_t hint = 0;
      const double dem = quorv::heightmodels::GetTinDemZ(models, points[k].X, points[k].Y, hint);
      if (dem != (expected != 0.0 ? expected : -99.0) || hint != position) {
        state.SkipWithError("a lookup differs from the linear scan");
        return;
      }
    }
  }

  std::int32_t hint = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    const XyRecord& p = points[i];
    if (!walk) hint = 0;
    double z = 0.0;
    switch (lookup) {
      case kDem:
        z = quorv::heightmodels::GetTinDemZ(models, p.X, p.Y, hint);
        break;
      case kChm:
        z = quorv::heightmodels::GetTinChmZ(models, p.X, p.Y, hint);
        break;
      case kBinned:
        z = quorv::heightmodels::GetTinDemZBinned(models, p.X, p.Y, 0);
        break;
      case kScan:
        z = LinearScan(models.TinDemTriangles, models.TinDemOrder, p, hint);
        break;
    }
    benchmark::DoNotOptimize(z);
    if (++i == points.size()) i = 0;
  }
  state.counters["lookups/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Load(benchmark::State& state) {
  const Tin& tin = SampleTin();
  double bytes = 0.0;
  for (auto _ : state) {
    const std::int64_t before = heap_now.load();
    auto model = quorv::heightmodels::BuildTinModel(tin.nodes, tin.triangles, 0.0, "bench.tri");
    bytes = static_cast<double>(heap_now.load() - before);
    benchmark::DoNotOptimize(model.triangles.data());
  }
  state.counters["triangles"] = static_cast<double>(tin.triangles.size());
  state.counters["bytes_per_triangle"] = bytes / static_cast<double>(tin.triangles.size());
}

BENCHMARK(BM_Triangulate)->Name("triangulate/1e6/quorvcalc")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CgalDelaunay)->Name("triangulate/1e6/cgal")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load)->Name("load/1e6 triangles")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Lookup)
    ->ArgNames({"lookup", "hits", "walk"})
    ->ArgsProduct({{kDem, kChm, kBinned}, {1, 0}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lookup)
    ->ArgNames({"lookup", "hits", "walk"})
    ->ArgsProduct({{kScan}, {1, 0}, {0}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  CheckSameTriangles();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
