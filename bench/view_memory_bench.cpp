// Resident memory of the program while nine large images are in the set and every view is
// rendered at 1:1, 1:4, 1:10 and 4:1: the main window (offscreen) adds nine images through its
// own command and zooms them through its menu commands. Each case reports the peak resident
// set of that case (peak_rss_MB, the kernel's high-water mark, reset at the start of the
// case), what stays resident afterwards (rss_MB) and the resident set before any image
// (base_rss_MB). The raster edge grows tenfold from the first case to the last; the figures
// should not.
//
// The rasters are sparse files (five grey, four colour per case) in a temporary root; a
// rendered window reads page-cache pages all the same.

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QSize>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/number_format.h"
#include "common/ui_services.h"
#include "resident_memory.h"
#include "session/session.h"
#include "silent_ui.h"
#include "ui/shell/application.h"
#include "ui/shell/form1.h"

namespace {

namespace fs = std::filesystem;
using quorv::bench::ResetPeak;
using quorv::bench::SilentUi;

double StatusMegabytes(const std::string& key) { return quorv::bench::StatusKilobytes(key) / 1024.0; }

void Settle(quorv::shell::Form1& form) {
  for (int k = 0; k < 50 && (form.ResizePending() || k < 4); ++k) {
    QCoreApplication::processEvents();
    if (form.ResizePending()) ::usleep(5000);
  }
}

struct Image {
  fs::path header;
  std::int64_t width;
  std::int64_t height;
};

std::string Number(double value) { return quorv::common::FormatGeneral(value); }

// A sparse raster and its header: camera coordinates are pixels (x = column, y = upward row),
// so an observation is written straight from the raster position.
Image MakeImage(const fs::path& folder, int index, std::int64_t width, std::int64_t height, bool colour) {
  const std::string name = "img" + std::to_string(index) + "_" + std::to_string(width);
  const fs::path raw = folder / (name + ".raw");
  const int fd = ::open(raw.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(width * height * (colour ? 3 : 1))) != 0) {
    std::fprintf(stderr, "cannot create %s\n", raw.c_str());
    std::exit(1);
  }
  ::close(fd);
  Image image{folder / (name + ".hdr"), width, height};
  std::ofstream header(image.header, std::ios::binary);
  header
      << index + 1 << "," << width << "," << height << ",\"c:\\data\\bench\\" << name << ".raw\","
      << (colour ? 1 : 0) << "," << width / 2 << "," << height / 2 << ",0,0," << width << "," << height
      << "\r\n0.15,0,0\r\n0,0,0\r\n0,0,0\r\n1,0,0\r\n0,1,0\r\n0,0,0\r\n0,0,1000\r\n0,0\r\n\"bench\"\r\n0\r\n";
  return image;
}

struct Program {
  std::unique_ptr<quorv::shell::Application> app;
  double base_rss = 0.0;
};

Program* program = nullptr;
fs::path root;

void BM_NineViews(benchmark::State& state) {
  const std::int64_t grey_edge = state.range(0);
  const std::int64_t colour_edge = grey_edge / 2;
  const fs::path folder = root / "c" / "data" / "bench";
  fs::create_directories(folder);
  std::vector<Image> images;
  for (int k = 0; k < 9; ++k) {
    const bool colour = k % 2 == 1;
    images.push_back(
        MakeImage(folder, k, colour ? colour_edge : grey_edge, colour ? colour_edge : grey_edge, colour));
  }
  quorv::shell::Form1& form = program->app->MainWindow();

  ResetPeak();
  for (auto _ : state) {
    for (const Image& image : images) form.AddImageFromHeader(image.header.string());
    for (int i = 0; i < 9; ++i) {
      const Image& image = images[static_cast<std::size_t>(i)];
      // The middle of the raster: column w / 2, row h / 2 from the top.
      form.Text1[static_cast<std::size_t>(2 * i)]->setText(QString::fromStdString(Number(image.width / 2)));
      form.Text1[static_cast<std::size_t>(2 * i + 1)]->setText(
          QString::fromStdString(Number(static_cast<double>(image.height - 1 - image.height / 2))));
    }
    form.Zoom_1_1_Click();
    form.Zoom1_4_Click();
    form.Zoom1_10_Click();
    form.Zoom4_1_Click();
    form.RemoveAllImages();
  }
  state.counters["peak_rss_MB"] = StatusMegabytes("VmHWM");
  state.counters["rss_MB"] = StatusMegabytes("VmRSS");
  state.counters["base_rss_MB"] = program->base_rss;
  state.counters["tile"] = form.session().view.TileSize;
  for (const Image& image : images) {
    std::error_code ignored;
    fs::remove(image.header, ignored);
    fs::remove(fs::path(image.header).replace_extension(".raw"), ignored);
  }
}

// Re-centring the nine views of full-size images (11500 x 11500, five grey and four colour) at
// 1:1, end to end in the window: each view's tile rendered from its raster, its bitmap file
// written and the views painted. Each iteration moves every view's centre to the next of four
// places 2000 pixels apart, so every re-centring reads a window it has not read just before;
// the windows are in the page cache after a first, untimed round (first_round_ms: its mean
// wall time, the rasters' pages read from the file).
void BM_RecentreNineViews(benchmark::State& state) {
  constexpr std::int64_t kEdge = 11500;
  const fs::path folder = root / "c" / "data" / "bench";
  fs::create_directories(folder);
  std::vector<Image> images;
  for (int k = 0; k < 9; ++k) images.push_back(MakeImage(folder, 20 + k, kEdge, kEdge, k % 2 == 1));
  quorv::shell::Form1& form = program->app->MainWindow();
  for (const Image& image : images) form.AddImageFromHeader(image.header.string());
  for (int i = 0; i < 9; ++i) {
    form.Text1[static_cast<std::size_t>(2 * i)]->setText(QString::fromStdString(Number(kEdge / 2)));
    form.Text1[static_cast<std::size_t>(2 * i + 1)]->setText(QString::fromStdString(Number(kEdge / 2)));
  }
  // Nine tiles of 540, as in main.
  const QSize client(1760, 1820);
  form.resize(form.size() + client - form.ClientArea()->size());
  Settle(form);
  form.Form_Resize();
  form.Zoom_1_1_Click();
  quorv::photogrammetry::ImageSet& set = form.session().images;
  int place = 0;
  const auto recentre = [&] {
    const double offset = 2000.0 * (place++ % 4) - 3000.0;
    for (int i = 0; i < 9; ++i) {
      quorv::photogrammetry::ImageRecord& record = set.ImageRecords[static_cast<std::size_t>(i)];
      record.DefaultCentreColumn = static_cast<std::int16_t>(kEdge / 2 + offset);
      record.DefaultCentreRow = static_cast<std::int16_t>(kEdge / 2 - offset);
    }
    form.CenterToSubImageCentre();
  };
  // The first round reads the four places' windows from the file into the page cache.
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < 4; ++k) recentre();
  state.counters["first_round_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / 4;
  for (auto _ : state) recentre();
  state.counters["tile"] = form.session().view.TileSize;
  state.counters["views"] = set.ImageCount;
  form.RemoveAllImages();
  for (const Image& image : images) {
    std::error_code ignored;
    fs::remove(image.header, ignored);
    fs::remove(fs::path(image.header).replace_extension(".raw"), ignored);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  root = fs::temp_directory_path() / ("quorv-memory-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "c" / "data");
  ::setenv("QUORVELT_ROOT", root.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication qt(argc, argv);

  Program started;
  started.app = std::make_unique<quorv::shell::Application>(std::make_unique<SilentUi>());
  started.app->Main();
  quorv::shell::Form1& form = started.app->MainWindow();
  // Nine tiles of 540: (W - 140) / 3 and (H - 200) / 3 both 540.
  const QSize client(1760, 1820);
  form.resize(form.size() + client - form.ClientArea()->size());
  Settle(form);
  started.base_rss = StatusMegabytes("VmRSS");
  program = &started;

  benchmark::RegisterBenchmark("nine views, grey/colour edge", BM_NineViews)
      ->Arg(2000)
      ->Arg(10000)
      ->Arg(20000)
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("re-centre nine views, full-size images", BM_RecentreNineViews)
      ->Iterations(20)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  program = nullptr;
  started.app.reset();
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return 0;
}
