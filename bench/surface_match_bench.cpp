// Surface matching side by side with a peer correlation written on OpenCV as its users would
// write it (cv::sum and cv::Mat::dot on the bytes, the template's sums formed once; one thread):
//  - MYFUNC_CCORA on one window and template of n x n bytes (n = 13, 15, 17, 41, 101), called
//    through the run-time loader, against the peer on the same pair. Before timing, ours is
//    checked to lie within 1e-12 of a long-double reference, and the peer within 1e-12 of ours.
//  - One VerticalLineSearch on the full-size sample scene through the image store, pair (17
//    pixels, 121 trials) and triplet (13 pixels, 161 trials, two search images), against the
//    same loop with the peer as its correlation; before timing both searches are checked to
//    make the same trials and choose the same height. The scene is made once in the temporary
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

// Both sides' r of the pair, checked against the long-double reference and each other before
// timing; an error text when they differ.
std::string CheckPair(const WindowPair& pair, int n) {
  double r = 0.0;
  double mean = pair.mean;
  std::int32_t side = n;
  Library().CcorA(const_cast<std::uint8_t*>(pair.templ.data()), const_cast<std::uint8_t*>(pair.window.data()),
                  &r, &mean, &side);
  const double reference = ReferenceCorrelation(pair.templ, pair.window);
  const cv::Mat t(1, n * n, CV_8UC1, const_cast<std::uint8_t*>(pair.templ.data()));
  const cv::Mat w(1, n * n, CV_8UC1, const_cast<std::uint8_t*>(pair.window.data()));
  const double peer = quorv::bench::FairCorrelation(t, quorv::bench::SumsOf(t), w);
  if (std::abs(r - reference) > 1e-12) return "MYFUNC_CCORA's r is not within 1e-12 of the reference";
  if (std::abs(peer - r) > 1e-12) return "the peer's r differs from MYFUNC_CCORA's";
  return {};
}

void BM_Ccora(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  WindowPair pair(n);
  if (const std::string error = CheckPair(pair, n); !error.empty()) state.SkipWithError(error.c_str());
  double r = 0.0;
  double mean = pair.mean;
  std::int32_t side = n;
  for (auto _ : state) {
    Library().CcorA(pair.templ.data(), pair.window.data(), &r, &mean, &side);
    benchmark::DoNotOptimize(r);
  }
  state.counters["r"] = r;
  state.counters["pixels"] = n * n;
}

// The peer: the window's sums by cv::sum and cv::Mat::dot, the template's formed once before.
void BM_FairCorrelation(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  WindowPair pair(n);
  if (const std::string error = CheckPair(pair, n); !error.empty()) state.SkipWithError(error.c_str());
  const cv::Mat t(1, n * n, CV_8UC1, pair.templ.data());
  const cv::Mat w(1, n * n, CV_8UC1, pair.window.data());
  const quorv::bench::TemplateSums sums = quorv::bench::SumsOf(t);
  double r = 0.0;
  for (auto _ : state) {
    r = quorv::bench::FairCorrelation(t, sums, w);
    benchmark::DoNotOptimize(r);
  }
  state.counters["r"] = r;
  state.counters["pixels"] = n * n;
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

// An error text when two searches' outcomes differ: the trials made, their heights and the best
// trial the same, every score within 1e-12.
std::string SameOutcome(const quorv::surfacematch::SearchOutcome& ours,
                        const quorv::surfacematch::SearchOutcome& peer) {
  if (ours.End != peer.End) return "the searches ended differently";
  const auto& a = ours.Result;
  const auto& b = peer.Result;
  if (a.TrialCount != b.TrialCount || a.BestTrial != b.BestTrial || a.Z != b.Z ||
      a.MatchProfile.size() != b.MatchProfile.size())
    return "the searches chose differently";
  for (std::size_t k = 0; k < a.MatchProfile.size(); ++k) {
    if (a.MatchProfile[k].Z != b.MatchProfile[k].Z ||
        std::abs(a.MatchProfile[k].Score - b.MatchProfile[k].Score) > 1e-12)
      return "a trial's score differs";
  }
  return {};
}

template <bool kPeer>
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
  const auto search = [&](bool peer) {
    // A store per search, as each command makes one.
    const quorv::viewer::ImageStore store(
        std::span(scene.images.ImageRecords.data(), static_cast<std::size_t>(scene.images.ImageCount)));
    if (peer) {
      return quorv::surfacematch::VerticalLineSearch(scene.images, store, quorv::bench::FairCorrelator(),
                                                     parameters, camera->X, camera->Y);
    }
    return quorv::surfacematch::VerticalLineSearch(scene.images, store, Library(), parameters, camera->X,
                                                   camera->Y);
  };
  if (const std::string error = SameOutcome(search(false), search(true)); !error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  quorv::surfacematch::SearchOutcome outcome;
  for (auto _ : state) {
    outcome = search(kPeer);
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
BENCHMARK(BM_FairCorrelation)->Arg(13)->Arg(15)->Arg(17)->Arg(41)->Arg(101);
BENCHMARK(BM_Search<false>)->Name("BM_Search/ccora")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search<true>)->Name("BM_Search/fair_peer")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RemoveScene();
  return 0;
}
