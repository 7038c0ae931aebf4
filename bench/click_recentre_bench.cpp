// A surface-point click on the full-size sample scene (img1101, img1102, img1103: raw crops of
// 4000 x 3800 pixels of frames 11500 pixels square, two of them colour) in the main window
// (offscreen, at the size the program opens at): the click's search along the vertical set
// against the re-centring of the views that follows it.
//
// Each iteration places the solution a few metres off the marker nearest the scene centre,
// centres the views there and clicks the marker's true pixel in view 0 (pair) or view 1
// (triplet) with the mode's State item checked. The time is the whole click (epipolar line,
// search, files, re-centring, marks). Counters: search_ms, the click's search alone (timed
// inside the command, the same search the command runs); recentre_ms, the re-centring on the
// point found, run once more after the click (the views drawn as the command leaves them);
// search_per_recentre, their ratio, which must stay below 1. The scene is made once in a
// temporary root (about a minute) and removed at the end; its rasters are in the page cache
// after the first click, for the search and the re-centring alike.

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/ui_services.h"
#include "overlay/tile_mapping.h"
#include "photogrammetry/camera_model.h"
#include "scene/scene.h"
#include "session/session.h"
#include "silent_ui.h"
#include "surfacematch/point_commands.h"
#include "surfacematch/vertical_search.h"
#include "ui/shell/application.h"
#include "ui/shell/form1.h"
#include "viewer/image_store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using quorv::bench::SilentUi;

struct Program {
  fs::path root;
  quorv::scene::SceneTruth truth;
  SilentUi* ui = nullptr;
  std::unique_ptr<quorv::shell::Application> app;
};

Program* g_program = nullptr;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void Drain() {
  for (int k = 0; k < 4; ++k) QCoreApplication::processEvents();
}

void BM_Click(benchmark::State& state) {
  quorv::shell::Form1& form = g_program->app->MainWindow();
  quorv::session::Session& session = form.session();
  const bool pair = state.range(0) == 0;
  const auto mode = pair ? quorv::surfacematch::PointMode::kPair : quorv::surfacematch::PointMode::kTriplet;
  const char* item = pair ? "Measure_Surface" : "Measure_Triplet";
  const int view = quorv::surfacematch::MasterImage(mode);
  const auto slot = static_cast<std::size_t>(view);
  const quorv::scene::TruthPoint& marker =
      g_program->truth.ground_points[g_program->truth.ground_points.size() / 2];

  double search_ms = 0.0;
  quorv::shell::Seams& seams = g_program->app->seams();
  seams.surface_search = [&](const quorv::surfacematch::SearchParameters& parameters, double x, double y) {
    const Clock::time_point start = Clock::now();
    const quorv::photogrammetry::ImageSet& images = session.images;
    const quorv::viewer::ImageStore store(
        std::span(images.ImageRecords.data(), static_cast<std::size_t>(std::max<int>(images.ImageCount, 0))));
    quorv::surfacematch::SearchOutcome outcome =
        quorv::surfacematch::VerticalLineSearch(images, store, form.calc(), parameters, x, y);
    search_ms += Milliseconds(Clock::now() - start);
    return outcome;
  };
  form.MenuAction(item)->trigger();

  double recentre_ms = 0.0;
  double z_error = 0.0;
  g_program->ui->messages = 0;
  for (auto _ : state) {
    session.solution.SolutionXYZ = {marker.X + 2.0, marker.Y - 1.5, marker.Z + 3.0};
    session.solution.SolutionValid = true;
    form.Center_to_xyz_Click();
    Drain();
    const auto pixel = quorv::photogrammetry::ProjectToPixel(session.images.ImageRecords[slot],
                                                             session.images.RotationMatrices[slot], marker.X,
                                                             marker.Y, marker.Z);
    if (!pixel) {
      state.SkipWithError("the marker does not project into the master image");
      break;
    }
    const quorv::photogrammetry::XyRecord at = quorv::overlay::TilePositionOfPixel(
        session.view.TileRecords[slot], session.images.ImageRecords[slot], pixel->X, pixel->Y);

    const Clock::time_point start = Clock::now();
    form.Picture1_MouseDown(view, 1, 0, at.X, at.Y);
    Drain();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    z_error = session.solution.SolutionXYZ.Z - marker.Z;

    const Clock::time_point again = Clock::now();
    form.Center_to_xyz_Click();
    Drain();
    recentre_ms += Milliseconds(Clock::now() - again);
  }
  form.MenuAction(item)->trigger();  // off again
  seams.surface_search = nullptr;
  if (g_program->ui->messages != 0) state.SkipWithError("the click showed a message");
  if (std::abs(z_error) > 1.0) state.SkipWithError("the click did not find the marker's height");

  const auto n = static_cast<double>(state.iterations());
  state.counters["search_ms"] = search_ms / n;
  state.counters["recentre_ms"] = recentre_ms / n;
  state.counters["search_per_recentre"] = search_ms / recentre_ms;
  state.counters["z_error_m"] = z_error;
  state.counters["tile"] = session.view.TileSize;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Program program;
  program.root = fs::temp_directory_path() / ("quorv-click-bench-" + std::to_string(::getpid()));
  fs::create_directories(program.root / "c" / "data");
  fs::create_directories(program.root / "c" / "temp");
  ::setenv("QUORVELT_ROOT", program.root.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication qt(argc, argv);

  quorv::scene::SceneOptions options;
  options.root = program.root;
  program.truth = quorv::scene::MakeScene(options);
  auto ui = std::make_unique<SilentUi>();
  program.ui = ui.get();
  program.app = std::make_unique<quorv::shell::Application>(std::move(ui));
  program.app->Main();
  quorv::shell::Form1& form = program.app->MainWindow();
  Drain();
  for (std::size_t k = 0; k < 3; ++k) form.AddImageFromHeader(program.truth.header_files[k].string());
  Drain();
  if (form.session().images.ImageCount != 3) {
    std::fprintf(stderr, "the scene's images could not be added\n");
    return 1;
  }
  g_program = &program;

  benchmark::RegisterBenchmark("click on a marker (0 pair, 1 triplet)", BM_Click)
      ->Arg(0)
      ->Arg(1)
      ->UseManualTime()
      ->Iterations(30)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  g_program = nullptr;
  program.app.reset();
  std::error_code ignored;
  fs::remove_all(program.root, ignored);
  return 0;
}
