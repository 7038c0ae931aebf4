// The pair grid matching over the medium sample scene's polygon (about 100 nodes of 81 trials):
// the core run (walk, searches, node file, marks as drawing steps, no window) with MYFUNC_CCORA,
// beside the same run with every trial scored by cv::matchTemplate (TM_CCOEFF_NORMED) on the same
// windows. Beside the times: accepted nodes, nodes without a result and the accepted nodes' height
// error against the visible surface (median, 95th percentile), the bytes the store's kept rows
// hold and the process's peak resident size.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "calcclient/calc_client.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_set.h"
#include "scene/scene.h"
#include "surfacematch/grid_matching.h"
#include "surfacematch/image_polygon.h"
#include "viewer/image_store.h"

namespace {

namespace sm = quorv::surfacematch;

struct Scene {
  std::filesystem::path root;
  quorv::scene::SceneTruth truth;
  quorv::photogrammetry::ImageSet images;
  sm::GridRunInput input;
  std::string error;
};

std::unique_ptr<Scene> g_scene;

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
  try {
    s.truth = quorv::scene::MakeScene(options);
    std::vector<std::int16_t> kinds(quorv::photogrammetry::kImageEntries, 0);
    for (std::size_t k = 0; k < 2; ++k) {
      quorv::common::TextItemReader reader = quorv::common::TextItemReader::FromFile(s.truth.header_files[k]);
      quorv::photogrammetry::AppendImageFromHeader(s.images, reader, kinds);
    }
    const quorv::photogrammetry::ImageRecord& r = s.images.ImageRecords[0];
    const auto xy = quorv::photogrammetry::ApplyImageAffine(
        r, quorv::photogrammetry::AffineMode::PixelToCamera, s.truth.pair_start_column,
        r.FullHeight - 1 - s.truth.pair_start_row);
    s.input.mode = sm::GridMode::kPolygon;
    s.input.polygon = sm::ReadImagePolygon(s.truth.pair_polygon_file);
    s.input.start_x = xy->X;
    s.input.start_y = xy->Y;
    s.input.offset_x = 0.25;
    s.input.offset_y = 0.75;
    s.input.start_height = s.truth.grid_start_height;
  } catch (const std::exception& e) {
    s.error = e.what();
  }
  return s;
}

double OpenCvCorrelation(const std::uint8_t* master, const std::uint8_t* window, double, int side) {
  const cv::Mat templ(side, side, CV_8UC1, const_cast<std::uint8_t*>(master));
  const cv::Mat image(side, side, CV_8UC1, const_cast<std::uint8_t*>(window));
  thread_local cv::Mat result;
  cv::matchTemplate(image, templ, result, cv::TM_CCOEFF_NORMED);
  return result.at<float>(0, 0);
}

quorv::calc::CalcLibrary& Library() {
  static quorv::calc::CalcLibrary library;
  return library;
}

template <bool kOpenCv>
void BM_PolygonGrid(benchmark::State& state) {
  Scene& scene = MediumScene();
  if (!scene.error.empty()) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  const std::filesystem::path output = scene.root / "maa.nod";
  std::vector<double> errors;
  sm::GridRunReport report;
  double cache_bytes = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string why;
    sm::StartGridOutput(output, why);
    std::vector<sm::SearchResult> accepted;
    state.ResumeTiming();
    // A store per run, as each command makes one; the colour master keeps its rows.
    quorv::viewer::ImageStore store(std::span(scene.images.ImageRecords.data(), 2));
    const auto walk = sm::PolygonGridWalk(
        scene.input.start_x + scene.input.offset_x * 0.00001,
        scene.input.start_y + scene.input.offset_y * 0.00001,
        *sm::GridGeometryOf(sm::GridMode::kPolygon, scene.images.ImageRecords[0], scene.input.start_height));
    sm::PrepareGridStore(sm::GridMode::kPolygon, scene.images, store,
                         sm::InsideNodes(walk, scene.input.polygon), scene.input.start_height, why);
    sm::NodeSearch search;
    if constexpr (kOpenCv) {
      search = [&](const sm::SearchParameters& p, double x, double y) {
        sm::SearchParameters q = p;
        q.Statistics = sm::GridStatistics(Library());
        return sm::VerticalLineSearch(scene.images, store, &OpenCvCorrelation, q, x, y);
      };
    } else {
      search = sm::LibraryNodeSearch(scene.images, store, Library());
    }
    sm::GridHooks hooks;
    hooks.matched = [&](const sm::SearchResult& r, float) {
      if (r.BestScore > 0.65) accepted.push_back(r);
    };
    std::size_t drawn = 0;
    hooks.draw = [&drawn](const quorv::overlay::DrawOps& ops) { drawn += ops.size(); };
    report = sm::RunGrid(
        scene.input, search, [](double, double) { return -99.0; }, scene.images, {}, output, hooks);
    benchmark::DoNotOptimize(drawn);
    cache_bytes = static_cast<double>(store.KeptBytes());
    state.PauseTiming();
    errors.clear();
    for (const sm::SearchResult& r : accepted)
      errors.push_back(std::abs(r.Z - scene.truth.visible_surface(r.X, r.Y)));
    state.ResumeTiming();
  }
  std::sort(errors.begin(), errors.end());
  const auto at = [&](double q) {
    return errors.empty() ? -1.0
                          : errors[static_cast<std::size_t>(q * static_cast<double>(errors.size() - 1))];
  };
  state.counters["accepted"] = report.accepted;
  state.counters["no_result"] = report.no_result;
  state.counters["no_texture"] = report.no_texture;
  state.counters["err_median_m"] = at(0.5);
  state.counters["err_p95_m"] = at(0.95);
  state.counters["cache_MB"] = cache_bytes / 1e6;
  // The peak of the whole process, the scene's making included.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

BENCHMARK(BM_PolygonGrid<false>)->Name("BM_PolygonGrid/ccora")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolygonGrid<true>)->Name("BM_PolygonGrid/opencv")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  if (g_scene) std::filesystem::remove_all(g_scene->root, ec);
  return 0;
}
