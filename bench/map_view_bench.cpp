// One 1000 x 800 view of a 20,000 x 20,000 colour map at zoom 1/4, 1 and 4, centred on the map's
// middle, as the map window shows it: the raster opened, the view rendered as a bitmap, the bitmap
// written to its file and loaded as a QImage. Beside it the same work done with Qt: the map rows
// the view shows (every fourth row at 1/4, as the view takes them) read, each with one read of
// the span the view covers, into a QImage, QImage::scaled (nearest pixel) to the view's size, the
// picture saved as a BMP file and loaded back. Both sides read the same rows and spans and make
// the same round trip through a bitmap file. Before timing both run once and their pictures must
// be equal pixel for pixel, else the benchmark fails (at 1/4 the peer's span starts one map column
// earlier: Qt's nearest reduction by 4 takes the second pixel of every four, the view the first).
//
// The map is a sparse file of full size (1.2 GB) with the rows the views show written; they are in
// the page cache after the first run, for both sides alike. Made in a temporary data root and
// removed at the end.

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/paths.h"
#include "products/map_view.h"
#include "products/ortho_raster.h"

namespace {

namespace fs = std::filesystem;
using quorv::products::MapHeaderRecord;
using quorv::products::MapViewRecord;

constexpr int kMapSide = 20000;
constexpr int kViewWidth = 1000;
constexpr int kViewHeight = 800;
constexpr int kCentre = kMapSide / 2;
// Rows the views reach: at zoom 1/4 the view shows 3200 map rows about the centre.
constexpr int kFirstWrittenRow = kCentre - 1600;
constexpr int kWrittenRows = 3200;

struct MapSetup {
  fs::path root;
  MapHeaderRecord header;
  fs::path raster_file;
  std::string error;
};

MapSetup& Map() {
  static MapSetup s = [] {
    MapSetup m;
    m.root = fs::temp_directory_path() / ("quorv_map_bench_" + std::to_string(::getpid()));
    fs::create_directories(m.root / "c" / "data");
    ::setenv("QUORVELT_ROOT", m.root.c_str(), 1);
    m.header = {"c:\\data\\map.raw", 2500000.0, 6800000.0, 2.0, 2.0, kMapSide, kMapSide, 0};
    m.raster_file = quorv::common::MapPath(m.header.RasterPath);
    const std::int64_t row_bytes = std::int64_t{kMapSide} * 3;
    {
      std::ofstream out(m.raster_file, std::ios::binary);
      std::vector<char> row(static_cast<std::size_t>(row_bytes));
      std::uint32_t state = 4321;
      out.seekp(kFirstWrittenRow * row_bytes);
      for (int r = 0; r < kWrittenRows; ++r) {
        for (char& byte : row) {
          state = state * 1664525U + 1013904223U;
          byte = static_cast<char>(state >> 24);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
      }
      if (!out) m.error = "the map cannot be written";
    }
    fs::resize_file(m.raster_file, static_cast<std::uintmax_t>(row_bytes) * kMapSide);
    return m;
  }();
  return s;
}

double Zoom(benchmark::State& state) { return static_cast<double>(state.range(0)) / 4.0; }

MapViewRecord View(const MapSetup& s, double zoom) {
  MapViewRecord view;
  view.PictureWidth = kViewWidth;
  view.PictureHeight = kViewHeight;
  view.MapZoom = zoom;
  quorv::products::CenterMapWindow(view, s.header, kCentre, kCentre);
  return view;
}

// The window's way: open the raster, render the view, write the bitmap, load it.
QImage Ours(const MapSetup& s, const MapViewRecord& view) {
  const quorv::viewer::RawRaster raster = quorv::products::OpenMapRaster(s.header, s.raster_file);
  const std::vector<std::uint8_t> bmp = quorv::products::RenderMapViewToBmp(view, s.header, raster);
  if (!quorv::products::WriteProductFile(quorv::products::kMapBmpFile, bmp).empty()) return {};
  QImage picture;
  picture.load(QString::fromStdString(quorv::common::MapPath(quorv::products::kMapBmpFile).string()), "BMP");
  return picture;
}

// The peer: the map rows the view shows, from its first column as many map pixels as the view
// covers, read into a QImage kept between runs, scaled to the view's size, saved as a bitmap and
// loaded back.
QImage Peer(const MapSetup& s, const MapViewRecord& view, QImage& region) {
  const double zoom = view.MapZoom;
  const int step = zoom < 1.0 ? static_cast<int>(1.0 / zoom) : 1;  // map rows a view row moves
  const int columns = zoom < 1.0 ? kViewWidth * step : static_cast<int>(kViewWidth / zoom);
  const int rows = zoom < 1.0 ? kViewHeight : static_cast<int>(kViewHeight / zoom);
  const int phase = zoom < 1.0 ? 1 : 0;  // see the top of the file
  const std::int64_t first_column = view.FirstColumn - phase;
  const std::int64_t first_row = view.FirstRow;
  if (region.width() != columns || region.height() != rows)
    region = QImage(columns, rows, QImage::Format_RGB888);
  const int fd = ::open(s.raster_file.c_str(), O_RDONLY);
  if (fd < 0) return {};
  const auto span = static_cast<std::size_t>(columns) * 3;
  for (int r = 0; r < rows; ++r) {
    const off_t at = static_cast<off_t>(((first_row + std::int64_t{r} * step) * kMapSide + first_column) * 3);
    if (::pread(fd, region.scanLine(r), span, at) != static_cast<ssize_t>(span)) {
      ::close(fd);
      return {};
    }
  }
  ::close(fd);
  const QString file = QString::fromStdString((s.root / "c" / "data" / "peer.bmp").string());
  if (!region.scaled(kViewWidth, kViewHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation)
           .save(file, "BMP"))
    return {};
  QImage picture;
  picture.load(file, "BMP");
  return picture;
}

// Both pictures once: an error text when they differ.
std::string CheckSame(const MapSetup& s, const MapViewRecord& view) {
  const QImage ours = Ours(s, view);
  QImage region;
  const QImage peer = Peer(s, view, region);
  if (ours.isNull() || peer.isNull()) return "a picture could not be made";
  if (ours.size() != peer.size()) return "the pictures differ in size";
  for (int y = 0; y < ours.height(); ++y) {
    for (int x = 0; x < ours.width(); ++x) {
      if (ours.pixel(x, y) != peer.pixel(x, y)) {
        return "the pictures differ at " + std::to_string(x) + ", " + std::to_string(y);
      }
    }
  }
  return {};
}

void BM_RenderMapView(benchmark::State& state) {
  MapSetup& s = Map();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  const MapViewRecord view = View(s, Zoom(state));
  if (const std::string error = CheckSame(s, view); !error.empty()) return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    const QImage picture = Ours(s, view);
    if (picture.isNull()) {
      state.SkipWithError("the view could not be made");
      break;
    }
    benchmark::DoNotOptimize(picture.constBits());
  }
}

void BM_QImageScaled(benchmark::State& state) {
  MapSetup& s = Map();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  const MapViewRecord view = View(s, Zoom(state));
  if (const std::string error = CheckSame(s, view); !error.empty()) return state.SkipWithError(error.c_str());
  QImage region;
  for (auto _ : state) {
    const QImage picture = Peer(s, view, region);
    if (picture.isNull()) {
      state.SkipWithError("the region could not be read");
      break;
    }
    benchmark::DoNotOptimize(picture.constBits());
  }
}

// The zooms, each as its value times 4; a fixed count of runs on each side, so that both are
// measured over the same stretch whatever else the machine does.
void Zooms(benchmark::internal::Benchmark* b) {
  b->Arg(1)
      ->Arg(4)
      ->Arg(16)
      ->ArgName("zoom_x4")
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->Iterations(100);
}
BENCHMARK(BM_RenderMapView)->Apply(Zooms);
BENCHMARK(BM_QImageScaled)->Apply(Zooms);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(Map().root, ignored);
  return 0;
}
