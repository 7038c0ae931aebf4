// Surface matching side by side with OpenCV's cv::matchTemplate (TM_CCOEFF_NORMED):
//  - MYFUNC_CCORA on one window and template of n x n bytes (n = 13, 15, 17, 41, 101), called
//    through the run-time loader, against matchTemplate on the same window and template (one
//    result). Before timing, each side's r is checked against a long-double reference: ours to
//    1e-9, OpenCV's to 1e-3 (its 32-bit float sums; the windows' grey deviation is far above 5).
//  - One VerticalLineSearch on the full-size sample scene through the image store, pair (17
//    pixels, 121 trials) and triplet (13 pixels, 161 trials, two search images), against the
//    same loop with matchTemplate as its correlation. The scene is made once in the temporary
//    folder (about a minute) and removed at the end. The counters give the trials, the best
//    score and the best height's distance from the marker's truth.

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "calcclient/calc_client.h"
#include "common/text_items.h"
#include "opencv_correlation.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_set.h"
#include "scene/scene.h"
#include "support/byte_windows.h"
#include "surfacematch/point_commands.h"
#include "surfacematch/vertical_search.h"
#include "viewer/image_store.h"

namespace {

using Bytes = quorv::test::Bytes;

using quorv::test::ReferenceCorrelation;
using quorv::test::Textured;

quorv::calc::CalcLibrary& Library() {
  static quorv::calc::CalcLibrary library;
  return library;
}

// A template and a window that correlate partly: the window is the template plus noise.
struct WindowPair {
  Bytes templ, window;
  double mean = 0.0;
  explicit WindowPair(int n) : templ(Textured(static_cast<std::size_t>(n * n), 7)), window(templ) {
    const Bytes noise = Textured(window.size(), 11);
    for (std::size_t k = 0; k < window.size(); ++k) {
      window[k] = static_cast<std::uint8_t>((window[k] + noise[k]) / 2);
      mean += templ[k];
    }
    mean /= static_cast<double>(templ.size());
  }
};

void BM_Ccora(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  WindowPair pair(n);
  double r = 0.0;
  double mean = pair.mean;
  std::int32_t side = n;
  Library().CcorA(pair.templ.data(), pair.window.data(), &r, &mean, &side);
  if (std::abs(r - ReferenceCorrelation(pair.templ, pair.window)) > 1e-9)
    state.SkipWithError("r differs from the reference");
  for (auto _ : state) {
    Library().CcorA(pair.templ.data(), pair.window.data(), &r, &mean, &side);
    benchmark::ClobberMemory();
  }
  state.counters["r"] = r;
}

void BM_OpenCvMatchTemplate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  WindowPair pair(n);
  const cv::Mat templ(n, n, CV_8UC1, pair.templ.data());
  const cv::Mat window(n, n, CV_8UC1, pair.window.data());
  cv::Mat result;
  cv::matchTemplate(window, templ, result, cv::TM_CCOEFF_NORMED);
  if (std::abs(result.at<float>(0, 0) - ReferenceCorrelation(pair.templ, pair.window)) > 1e-3) {
    state.SkipWithError("r differs from the reference");
  }
  for (auto _ : state) {
    cv::matchTemplate(window, templ, result, cv::TM_CCOEFF_NORMED);
    benchmark::ClobberMemory();
  }
  state.counters["r"] = result.at<float>(0, 0);
}

// ---- One search on the full-size scene ----

struct Scene {
  std::filesystem::path root;
  quorv::scene::SceneTruth truth;
  quorv::photogrammetry::ImageSet images;
  std::string error;
};

std::unique_ptr<Scene> g_scene;

// The full-size scene, made on first use in the temporary folder.
Scene& FullScene() {
  if (g_scene) return *g_scene;
  g_scene = std::make_unique<Scene>();
  Scene& s = *g_scene;
  s.root = std::filesystem::temp_directory_path() / ("quorv_surface_bench_" + std::to_string(::getpid()));
  ::setenv("QUORVELT_ROOT", s.root.c_str(), 1);
  quorv::scene::SceneOptions options;
  options.root = s.root;
  try {
    s.truth = quorv::scene::MakeScene(options);
    std::vector<std::int16_t> kinds(quorv::photogrammetry::kImageEntries, 0);
    for (std::size_t k = 0; k < 3; ++k) {  // img1101, img1102, img1103
      quorv::common::TextItemReader reader = quorv::common::TextItemReader::FromFile(s.truth.header_files[k]);
      quorv::photogrammetry::AppendImageFromHeader(s.images, reader, kinds);
    }
  } catch (const std::exception& e) {
    s.error = e.what();
  }
  return s;
}

void RemoveScene() {
  std::error_code ec;
  if (g_scene) std::filesystem::remove_all(g_scene->root, ec);
}

template <bool kOpenCv>
void BM_Search(benchmark::State& state) {
  Scene& scene = FullScene();
  if (!scene.error.empty()) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  const auto mode =
      state.range(0) == 0 ? quorv::surfacematch::PointMode::kPair : quorv::surfacematch::PointMode::kTriplet;
  const int master = quorv::surfacematch::MasterImage(mode);
  // The marker nearest the scene centre, observed at its true position in the master image.
  const quorv::scene::TruthPoint& marker = scene.truth.ground_points[scene.truth.ground_points.size() / 2];
  const auto slot = static_cast<std::size_t>(master);
  const auto camera = quorv::photogrammetry::ProjectToCamera(
      scene.images.ImageRecords[slot], scene.images.RotationMatrices[slot], marker.X, marker.Y, marker.Z);
  const quorv::surfacematch::SearchParameters parameters =
      quorv::surfacematch::PointSearchParameters(mode, true, marker.Z + 3.0);
  quorv::surfacematch::SearchOutcome outcome;
  for (auto _ : state) {
    // A store per search, as each command makes one.
    const quorv::viewer::ImageStore store(
        std::span(scene.images.ImageRecords.data(), static_cast<std::size_t>(scene.images.ImageCount)));
    if constexpr (kOpenCv) {
      outcome = quorv::surfacematch::VerticalLineSearch(scene.images, store, &quorv::bench::OpenCvCorrelation,
                                                        parameters, camera->X, camera->Y);
    } else {
      outcome = quorv::surfacematch::VerticalLineSearch(scene.images, store, Library(), parameters, camera->X,
                                                        camera->Y);
    }
    benchmark::DoNotOptimize(&outcome);
    benchmark::ClobberMemory();
  }
  if (outcome.End != quorv::surfacematch::SearchEnd::kFound) {
    state.SkipWithError("the search found no height");
    return;
  }
  state.counters["trials"] = outcome.Result.TrialCount;
  state.counters["best_z_error"] = outcome.Result.Z - marker.Z;
  state.counters["score"] = outcome.Result.BestScore;
}

}  // namespace

BENCHMARK(BM_Ccora)->Arg(13)->Arg(15)->Arg(17)->Arg(41)->Arg(101);
BENCHMARK(BM_OpenCvMatchTemplate)->Arg(13)->Arg(15)->Arg(17)->Arg(41)->Arg(101);
BENCHMARK(BM_Search<false>)->Name("BM_Search/ccora")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search<true>)->Name("BM_Search/opencv")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RemoveScene();
  return 0;
}
