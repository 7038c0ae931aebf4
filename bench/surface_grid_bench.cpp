// The pair grid matching over the medium sample scene's polygon (about 100 nodes of 81 trials)
// and over the grid block's (10,201 nodes; made apart with quorv_make_scene --grid-block DIR, and
// found through QUORV_GRID_BLOCK=DIR; skipped when missing): the core run (walk, searches, node
// file, marks as drawing steps, no window) with MYFUNC_CCORA, beside the same run with every trial
// scored by the peer correlation on the same windows. Beside the times: accepted
// nodes, nodes without a result and the accepted nodes' height error against the visible surface
// (median, 95th percentile), the bytes the store's kept rows hold and the peak resident size (on
// the medium scene the whole process's, its making included; on the grid block the run's own).
// The peer correlation is written on OpenCV as its users would write it (cv::sum and
// cv::Mat::dot, the template's sums formed once; one thread). Before timing, both runs are made
// once and checked to accept the same points with the same scores (within 1e-12).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "calcclient/calc_client.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "opencv_correlation.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_set.h"
#include "resident_memory.h"
#include "scene/scene.h"
#include "surfacematch/grid_matching.h"
#include "surfacematch/image_polygon.h"
#include "viewer/image_store.h"

namespace {

namespace sm = quorv::surfacematch;

struct Scene {
  std::filesystem::path root;    // the data root the images' raw paths map below
  std::filesystem::path output;  // the run's node file
  std::function<double(double, double)> visible_surface;
  quorv::photogrammetry::ImageSet images;
  sm::GridRunInput input;
  std::size_t inside = 0;  // nodes of the walk inside the polygon
  std::string error;
};

std::unique_ptr<Scene> g_scene;
std::unique_ptr<Scene> g_block;

// Images 0 and 1 from their headers, the polygon and the start pixel observed in image 0.
void LoadPair(Scene& s, const std::vector<std::filesystem::path>& headers,
              const std::filesystem::path& polygon, double start_column, double start_row,
              double start_height) {
  std::vector<std::int16_t> kinds(quorv::photogrammetry::kImageEntries, 0);
  for (std::size_t k = 0; k < 2; ++k) {
    quorv::common::TextItemReader reader = quorv::common::TextItemReader::FromFile(headers[k]);
    quorv::photogrammetry::AppendImageFromHeader(s.images, reader, kinds);
  }
  const quorv::photogrammetry::ImageRecord& r = s.images.ImageRecords[0];
  const auto xy = quorv::photogrammetry::ApplyImageAffine(r, quorv::photogrammetry::AffineMode::PixelToCamera,
                                                          start_column, r.FullHeight - 1 - start_row);
  s.input.mode = sm::GridMode::kPolygon;
  s.input.polygon = sm::ReadImagePolygon(polygon);
  s.input.start_x = xy->X;
  s.input.start_y = xy->Y;
  s.input.offset_x = 0.25;
  s.input.offset_y = 0.75;
  s.input.start_height = start_height;
}

// The medium scene, made on first use in the temporary folder; img1101 and img1102, the pair
// polygon and the start pixel observed in image 0.
Scene& MediumScene() {
  if (g_scene) return *g_scene;
  g_scene = std::make_unique<Scene>();
  Scene& s = *g_scene;
  s.root = std::filesystem::temp_directory_path() / ("quorv_grid_bench_" + std::to_string(::getpid()));
  ::setenv("QUORVELT_ROOT", s.root.c_str(), 1);
  quorv::scene::SceneOptions options;
  options.medium = true;
  options.root = s.root;
  s.output = s.root / "maa.nod";
  try {
    const quorv::scene::SceneTruth truth = quorv::scene::MakeScene(options);
    s.visible_surface = truth.visible_surface;
    LoadPair(s, truth.header_files, truth.pair_polygon_file, truth.pair_start_column, truth.pair_start_row,
             truth.grid_start_height);
  } catch (const std::exception& e) {
    s.error = e.what();
  }
  return s;
}

// The grid block below $QUORV_GRID_BLOCK, made with the default seed; its node file goes to the
// temporary folder.
Scene& GridBlockScene() {
  if (g_block) return *g_block;
  g_block = std::make_unique<Scene>();
  Scene& s = *g_block;
  const char* root = std::getenv("QUORV_GRID_BLOCK");
  if (root == nullptr || *root == '\0' || !quorv::scene::GridBlockIsMade(root)) {
    s.error =
        "skipped: no grid block (make one with quorv_make_scene --grid-block DIR, then set "
        "QUORV_GRID_BLOCK=DIR)";
    return s;
  }
  s.root = root;
  s.output =
      std::filesystem::temp_directory_path() / ("quorv_grid_block_" + std::to_string(::getpid()) + ".nod");
  try {
    const quorv::scene::GridBlock block = quorv::scene::DescribeGridBlock({s.root, 1});
    s.visible_surface = block.visible_surface;
    LoadPair(s, block.header_files, block.polygon_file, block.start_column, block.start_row,
             block.start_height);
  } catch (const std::exception& e) {
    s.error = e.what();
  }
  return s;
}

// The peak resident size in MB since the last reset (VmHWM); a reset starts the count afresh
// from the present size.
double PeakResidentMB(bool reset) {
  if (reset) {
    quorv::bench::ResetPeak();
    return 0.0;
  }
  return quorv::bench::StatusKilobytes("VmHWM") / 1024.0;
}

quorv::calc::CalcLibrary& Library() {
  static quorv::calc::CalcLibrary library;
  return library;
}

// One run's outcome.
struct RunOutcome {
  std::size_t inside = 0;
  sm::GridRunReport report;
  std::vector<sm::SearchResult> accepted;
  double cache_bytes = 0.0;
};

// One run of the grid: the core's searches, or the same loop with the peer correlation.
RunOutcome RunOnce(Scene& scene, bool peer) {
  RunOutcome out;
  sm::StartGridOutput(scene.output);
  // A store per run, as each command makes one; the colour master keeps its rows.
  quorv::viewer::ImageStore store(std::span(scene.images.ImageRecords.data(), 2));
  const sm::GridPlan plan = sm::PlanGrid(
      scene.input,
      *sm::GridGeometryOf(sm::GridMode::kPolygon, scene.images.ImageRecords[0], scene.input.start_height));
  const std::vector<sm::GridNode> inside_nodes = sm::InsideNodes(plan.walk, scene.input.polygon);
  out.inside = inside_nodes.size();
  sm::PrepareGridStore(sm::GridMode::kPolygon, scene.images, store, inside_nodes, scene.input.start_height);
  sm::NodeSearch search;
  quorv::bench::FairCorrelator correlator;
  if (peer) {
    search = [&](const sm::SearchParameters& p, double x, double y) {
      sm::SearchParameters q = p;
      q.Statistics = sm::GridStatistics(Library());
      return sm::VerticalLineSearch(scene.images, store, std::ref(correlator), q, x, y);
    };
  } else {
    search = sm::LibraryNodeSearch(scene.images, store, Library());
  }
  sm::GridHooks hooks;
  hooks.matched = [&](const sm::SearchResult& r, float) {
    if (r.BestScore > 0.65) out.accepted.push_back(r);
  };
  std::size_t drawn = 0;
  hooks.draw = [&drawn](const quorv::overlay::DrawOps& ops) { drawn += ops.size(); };
  out.report = sm::RunGrid(
      plan, search, [](double, double) { return -99.0; }, scene.images, {}, scene.output, {}, hooks);
  benchmark::DoNotOptimize(drawn);
  out.cache_bytes = static_cast<double>(store.KeptBytes());
  return out;
}

// An error text when the two runs differ: the same counts and accepted points, every score
// within 1e-12.
std::string SameRuns(const RunOutcome& ours, const RunOutcome& peer) {
  if (ours.report.accepted != peer.report.accepted || ours.report.no_result != peer.report.no_result ||
      ours.report.no_texture != peer.report.no_texture || ours.accepted.size() != peer.accepted.size())
    return "the runs' counts differ";
  for (std::size_t k = 0; k < ours.accepted.size(); ++k) {
    const sm::SearchResult& a = ours.accepted[k];
    const sm::SearchResult& b = peer.accepted[k];
    if (a.X != b.X || a.Y != b.Y || a.Z != b.Z || std::abs(a.BestScore - b.BestScore) > 1e-12)
      return "an accepted point differs";
  }
  return {};
}

template <bool kPeer, Scene& (*kScene)(), bool kOwnPeak>
void BM_PolygonGrid(benchmark::State& state) {
  Scene& scene = kScene();
  if (!scene.error.empty()) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  ::setenv("QUORVELT_ROOT", scene.root.c_str(), 1);
  if (const std::string error = SameRuns(RunOnce(scene, false), RunOnce(scene, true)); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  if constexpr (kOwnPeak) PeakResidentMB(true);
  RunOutcome run;
  std::vector<double> errors;
  for (auto _ : state) {
    run = RunOnce(scene, kPeer);
    state.PauseTiming();
    errors.clear();
    for (const sm::SearchResult& r : run.accepted)
      errors.push_back(std::abs(r.Z - scene.visible_surface(r.X, r.Y)));
    state.ResumeTiming();
  }
  std::sort(errors.begin(), errors.end());
  const auto at = [&](double q) {
    return errors.empty() ? -1.0
                          : errors[static_cast<std::size_t>(q * static_cast<double>(errors.size() - 1))];
  };
  state.counters["inside"] = static_cast<double>(run.inside);
  state.counters["accepted"] = run.report.accepted;
  state.counters["no_result"] = run.report.no_result;
  state.counters["no_texture"] = run.report.no_texture;
  state.counters["err_median_m"] = at(0.5);
  state.counters["err_p95_m"] = at(0.95);
  state.counters["cache_MB"] = run.cache_bytes / 1e6;
  if constexpr (kOwnPeak) {
    state.counters["peak_rss_MB"] = PeakResidentMB(false);
  } else {
    // The peak of the whole process, the scene's making included.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
}

}  // namespace

BENCHMARK(BM_PolygonGrid<false, MediumScene, false>)
    ->Name("BM_PolygonGrid/ccora")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolygonGrid<true, MediumScene, false>)
    ->Name("BM_PolygonGrid/fair_peer")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolygonGrid<false, GridBlockScene, true>)
    ->Name("BM_GridBlock/ccora")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_PolygonGrid<true, GridBlockScene, true>)
    ->Name("BM_GridBlock/fair_peer")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  if (g_scene) std::filesystem::remove_all(g_scene->root, ec);
  if (g_block && !g_block->output.empty()) {
    std::filesystem::remove(g_block->output, ec);
    std::filesystem::remove(g_block->output.string() + ".bak", ec);
  }
  return 0;
}
