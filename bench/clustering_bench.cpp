// The index sort and the clustering of scored mesh points, side by side with their peers, and
// the memory a back-projection run takes at the largest mesh.
//
// The points are a search mesh of 105 x 105 positions (0.5 m apart) with 19 heights each, scored
// over a synthetic plot of 60 trees: a score rises from 1 towards 1.9 near a tree top, rounded to
// 1/64 so that many points tie, as stacked mesh points do.
//
// "sort": the library's index sort (MYFUNC_INDEXX's kernel) next to std::sort of the same indices
// by value; the two value orders are checked equal first.
// "clusters": the library's clustering (XYt 1.5, Rl 0.3 and 1.3) next to a brute force written
// here from the steps the clustering is defined by (every point compared with every cluster in
// creation order), keeping each cluster's centroid as it changes; their counts, sums and member
// counts are checked bit for bit first, and that neither run overflows.
// "clusters side by side": the same two runs taken in turn within each iteration, each timed by
// the thread's CPU clock; the counters give the least time of each and their ratio, which load on
// the machine, coming and going between the two benchmarks above, cannot decide.
// "backprojection_memory": one back-projection run (two calls of the export per slot, nine
// slots) of a 5 million point mesh through the loader; the counter peak_growth_bytes is the
// heap's peak growth beyond the mesh and the correlation store, counted by allocation.

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <random>
#include <span>
#include <vector>

#include <benchmark/benchmark.h>

#include "calcclient/calc_client.h"
#include "kernels/clustering.h"
#include "photogrammetry/image_set.h"
#include "treematch/mesh.h"
#include "treematch/search.h"

#include "heap_count.h"
#include "thread_clock.h"

namespace {

using quorv::bench::ThreadSeconds;

namespace numlib = quorv::numlib;
namespace treematch = quorv::treematch;

struct ScoredMesh {
  std::vector<double> points;  // X, Y, Z of point p at 3p
  std::vector<float> scores;
};

const ScoredMesh& Mesh() {
  static const ScoredMesh mesh = [] {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(-24.0, 24.0);
    std::vector<std::array<double, 3>> tops(60);
    for (auto& top : tops) top = {place(random), place(random), 15.0 + place(random) / 4};
    ScoredMesh m;
    for (int i = 0; i < 105; ++i) {
      for (int j = 0; j < 105; ++j) {
        for (int k = 0; k < 19; ++k) {
          const double x = -26.0 + 0.5 * i, y = -26.0 + 0.5 * j, z = 8.0 + 0.5 * k;
          double best = 0.0;
          for (const auto& top : tops) {
            const double d2 = (x - top[0]) * (x - top[0]) + (y - top[1]) * (y - top[1]) +
                              0.25 * (z - top[2]) * (z - top[2]);
            best = std::max(best, std::exp(-d2 / 1.0));
          }
          m.points.insert(m.points.end(), {x, y, z});
          m.scores.push_back(static_cast<float>(std::round((1.0 + 0.9 * best) * 64.0) / 64.0));
        }
      }
    }
    return m;
  }();
  return mesh;
}

std::vector<std::int32_t> LibrarySort(std::span<const float> scores) {
  std::vector<std::int32_t> order(scores.size());
  numlib::IndexSort(scores, order);
  return order;
}

struct Clusters {
  std::vector<double> weights, sums;
  std::vector<float> counts;
  numlib::ClusterOutcome outcome;
};

Clusters LibraryClusters(const std::vector<std::int32_t>& order, double least) {
  const ScoredMesh& m = Mesh();
  Clusters c;
  c.weights.assign(numlib::kMaxClusters, 0.0);
  c.sums.assign(3 * numlib::kMaxClusters, 0.0);
  c.counts.assign(numlib::kMaxClusters, 0.0f);
  c.outcome = numlib::FindClusters(order, m.scores, m.points, 1.5, least, {c.weights, c.sums, c.counts});
  return c;
}

// The clustering as its steps define it: heaviest first, each point against every cluster in
// creation order, its centroid taken at that moment. Each cluster's centroid is kept as the
// cluster changes, so a comparison costs no division.
Clusters BruteForceClusters(const std::vector<std::int32_t>& order, double least) {
  const ScoredMesh& m = Mesh();
  const double R = 1.5;
  Clusters c;
  c.weights.assign(numlib::kMaxClusters, 0.0);
  c.sums.assign(3 * numlib::kMaxClusters, 0.0);
  c.counts.assign(numlib::kMaxClusters, 0.0f);
  std::vector<double> centroid_x(numlib::kMaxClusters), centroid_y(numlib::kMaxClusters);
  std::size_t count = 0;
  for (std::size_t k = order.size(); k-- > 0;) {
    const auto p = static_cast<std::size_t>(order[k]);
    const float w = m.scores[p];
    if (!(w >= least)) break;
    const double X = m.points[3 * p], Y = m.points[3 * p + 1], Z = m.points[3 * p + 2];
    std::size_t joined = count;
    for (std::size_t q = 0; q < count; ++q) {
      const double dx = centroid_x[q] - X;
      const double dy = centroid_y[q] - Y;
      if (std::abs(dx) <= R && std::abs(dy) <= R && std::sqrt(dx * dx + dy * dy) < R) {
        joined = q;
        break;
      }
    }
    if (joined == count) {
      if (count == numlib::kMaxClusters) {
        c.outcome.overflow = true;
        break;
      }
      ++count;
    } else if (c.counts[joined] > 1998) {
      c.outcome.overflow = true;
      break;
    }
    c.counts[joined] += 1.0f;
    c.weights[joined] += w;
    c.sums[3 * joined] += w * X;
    c.sums[3 * joined + 1] += w * Y;
    c.sums[3 * joined + 2] += w * Z;
    centroid_x[joined] = c.sums[3 * joined] / c.weights[joined];
    centroid_y[joined] = c.sums[3 * joined + 1] / c.weights[joined];
  }
  c.outcome.count = static_cast<std::int32_t>(count);
  return c;
}

bool SameBits(const Clusters& a, const Clusters& b) {
  return a.outcome.count == b.outcome.count && a.outcome.overflow == b.outcome.overflow &&
         std::memcmp(a.weights.data(), b.weights.data(), a.weights.size() * sizeof(double)) == 0 &&
         std::memcmp(a.sums.data(), b.sums.data(), a.sums.size() * sizeof(double)) == 0 &&
         std::memcmp(a.counts.data(), b.counts.data(), a.counts.size() * sizeof(float)) == 0;
}

void BM_SortLibrary(benchmark::State& state) {
  const ScoredMesh& m = Mesh();
  std::vector<std::int32_t> order = LibrarySort(m.scores);
  std::vector<std::int32_t> peer(m.scores.size());
  std::iota(peer.begin(), peer.end(), 0);
  std::sort(peer.begin(), peer.end(), [&](std::int32_t a, std::int32_t b) {
    return m.scores[static_cast<std::size_t>(a)] < m.scores[static_cast<std::size_t>(b)];
  });
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (m.scores[static_cast<std::size_t>(order[k])] != m.scores[static_cast<std::size_t>(peer[k])]) {
      state.SkipWithError("the library's value order differs from std::sort's");
      return;
    }
  }
  for (auto _ : state) {
    numlib::IndexSort(m.scores, order);
    benchmark::DoNotOptimize(order.data());
  }
  state.counters["points"] = static_cast<double>(order.size());
}

void BM_SortStdSort(benchmark::State& state) {
  const ScoredMesh& m = Mesh();
  std::vector<std::int32_t> order(m.scores.size());
  for (auto _ : state) {
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
      return m.scores[static_cast<std::size_t>(a)] < m.scores[static_cast<std::size_t>(b)];
    });
    benchmark::DoNotOptimize(order.data());
  }
}

void BM_ClustersLibrary(benchmark::State& state) {
  const double least = static_cast<double>(state.range(0)) / 10.0;
  const std::vector<std::int32_t> order = LibrarySort(Mesh().scores);
  const Clusters library = LibraryClusters(order, least);
  const Clusters brute = BruteForceClusters(order, least);
  if (!SameBits(library, brute) || library.outcome.overflow) {
    state.SkipWithError("the library's clusters differ from the brute force's, or overflowed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(LibraryClusters(order, least).outcome.count);
  state.counters["clusters"] = library.outcome.count;
  const auto light = std::find_if(order.rbegin(), order.rend(), [&](std::int32_t p) {
    return !(Mesh().scores[static_cast<std::size_t>(p)] >= least);
  });
  state.counters["visited"] = static_cast<double>(light - order.rbegin());
}

void BM_ClustersBruteForce(benchmark::State& state) {
  const double least = static_cast<double>(state.range(0)) / 10.0;
  const std::vector<std::int32_t> order = LibrarySort(Mesh().scores);
  for (auto _ : state) benchmark::DoNotOptimize(BruteForceClusters(order, least).outcome.count);
}

void BM_ClustersSideBySide(benchmark::State& state) {
  const double least = static_cast<double>(state.range(0)) / 10.0;
  const std::vector<std::int32_t> order = LibrarySort(Mesh().scores);
  if (!SameBits(LibraryClusters(order, least), BruteForceClusters(order, least))) {
    state.SkipWithError("the library's clusters differ from the brute force's");
    return;
  }
  double ours = HUGE_VAL, peer = HUGE_VAL;
  for (auto _ : state) {
    double start = ThreadSeconds();
    benchmark::DoNotOptimize(LibraryClusters(order, least).outcome.count);
    ours = std::min(ours, ThreadSeconds() - start);
    start = ThreadSeconds();
    benchmark::DoNotOptimize(BruteForceClusters(order, least).outcome.count);
    peer = std::min(peer, ThreadSeconds() - start);
  }
  state.counters["ours_least_ms"] = ours * 1e3;
  state.counters["peer_least_ms"] = peer * 1e3;
  state.counters["ratio_of_least"] = ours / peer;
}

void BM_BackProjectionMemory(benchmark::State& state) {
  quorv::photogrammetry::ImageSet images;
  treematch::CorrStore store;
  treematch::SearchState search;
  std::vector<double> patch(
      static_cast<std::size_t>(treematch::CorrStore::kSide) * treematch::CorrStore::kSide, 0.25);
  std::vector<int> selected;
  for (int i = 0; i < treematch::CorrStore::kSlots; ++i) {
    quorv::photogrammetry::ImageRecord& image = images.ImageRecords[static_cast<std::size_t>(i)];
    image.ImageId = 100 + i;
    image.CameraConstant = 0.1;
    image.A1 = image.B2 = 1e5;
    image.A0 = image.B0 = 5000.0;
    image.FullWidth = image.FullHeight = 10000;
    image.X0 = 10.0 * i;
    image.Z0 = 1000.0;
    store.Fill(i, image, treematch::CorrStore::kSide, treematch::CorrStore::kSide, patch, 4400.0, 4400.0);
    selected.push_back(i);
  }
  images.ImageCount = static_cast<std::int16_t>(treematch::CorrStore::kSlots);
  search.SearchMesh.resize(treematch::kMaximumMeshPoints);
  for (std::size_t k = 0; k < search.SearchMesh.size(); ++k) {
    search.SearchMesh[k] = {static_cast<double>(k % 2000) * 0.02, static_cast<double>(k / 2000) * 0.02, 0.0};
  }
  search.MeshGeneration = 1;
  quorv::calc::CalcLibrary library;
  std::int64_t growth = 0;
  for (auto _ : state) {
    search.Corr3D = {};
    search.SortIndex = {};
    const std::int64_t before = heap_now.load();
    heap_peak = before;
    treematch::ComputeBackProjections(search, images, selected, store, library);
    growth = heap_peak.load() - before;
  }
  state.counters["peak_growth_bytes"] = static_cast<double>(growth);
  state.counters["points"] = static_cast<double>(search.SearchMesh.size());
}

}  // namespace

BENCHMARK(BM_SortLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortStdSort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClustersLibrary)->Arg(3)->Arg(13)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClustersBruteForce)->Arg(3)->Arg(13)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClustersSideBySide)->Args({3})->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClustersSideBySide)->Args({13})->Iterations(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BackProjectionMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
