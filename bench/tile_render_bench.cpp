// Rendering one 540 x 540 tile from a memory-mapped raw raster, side by side with
// OpenCV's nearest-neighbour resize producing the same pixels from the same mapped window,
// and with a plain memcpy of the bytes the rendering touches. "render" and "opencv" read the
// same mapping, which stays open. "render, program's path" is what the window does for every
// view: the image's raster taken from the set of the views' rasters (mapped on the first
// redraw and kept, its file checked before each), rendered with the image's checks.
//
// The rasters (20000 x 20000 grey, 10000 x 10000 colour) are created once as sparse files
// in the temporary folder, with pseudo-random bytes in the rows and columns the windows
// cover, and removed at the end.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "viewer/pan_window.h"
#include "viewer/raster_set.h"
#include "viewer/raw_raster.h"
#include "viewer/tile_render.h"

namespace {

using quorv::viewer::PanWindow;
using quorv::viewer::RawRaster;
using quorv::viewer::RenderedTile;

constexpr std::int16_t kTile = 540;

struct RasterFile {
  const char* name;
  std::int64_t width;
  std::int64_t height;
  int bytes_per_pixel;
  std::filesystem::path path;
  RawRaster raster;
};

struct ZoomCase {
  const char* name;
  double zoom;
};

const ZoomCase kZooms[] = {{"1:1", 1.0}, {"1:4", 0.25}, {"1:10", 0.1}, {"4:1", 4.0}};

// Writes pseudo-random bytes into the central `span` x `span` pixels of a sparse file.
bool MakeRaster(const RasterFile& file, std::int64_t span) {
  const int fd = ::open(file.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const std::int64_t row_bytes = file.width * file.bytes_per_pixel;
  bool ok = ::ftruncate(fd, static_cast<off_t>(row_bytes * file.height)) == 0;
  const std::int64_t first_col = file.width / 2 - span / 2 - 8;
  const std::int64_t first_row = file.height / 2 - span / 2 - 8;
  std::vector<std::uint8_t> segment(static_cast<std::size_t>((span + 16) * file.bytes_per_pixel));
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  for (std::int64_t r = first_row; ok && r < first_row + span + 16; ++r) {
    for (auto& byte : segment) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      byte = static_cast<std::uint8_t>(state >> 32);
    }
    const auto offset = static_cast<off_t>(r * row_bytes + first_col * file.bytes_per_pixel);
    ok = ::pwrite(fd, segment.data(), segment.size(), offset) == static_cast<ssize_t>(segment.size());
  }
  return ::close(fd) == 0 && ok;
}

PanWindow WindowFor(const RasterFile& file, double zoom) {
  const auto size = quorv::viewer::WindowSizeFromZoom(kTile, zoom);
  return quorv::viewer::ComputePanWindow({file.width, file.height}, static_cast<std::int32_t>(file.width / 2),
                                         static_cast<std::int32_t>(file.height / 2), *size, *size)
      .window;
}

RenderedTile RenderQuorv(const RasterFile& file, const PanWindow& window, double zoom,
                         const quorv::viewer::GammaTable& none) {
  return file.bytes_per_pixel == 1
             ? quorv::viewer::create_bmp(file.raster, window, zoom, zoom, kTile)
             : quorv::viewer::CreateRgbBmp(file.raster, window, zoom, zoom, kTile, none);
}

// The mapped window as an OpenCV matrix (no copy).
cv::Mat WindowMat(const RasterFile& file, const PanWindow& window) {
  const auto row = file.raster.Row(window.first_row);
  const int type = file.bytes_per_pixel == 1 ? CV_8UC1 : CV_8UC3;
  auto* start = const_cast<std::uint8_t*>(row.data()) + window.first_column * file.bytes_per_pixel;
  return cv::Mat(window.last_row - window.first_row + 1, window.last_column - window.first_column + 1, type,
                 start, static_cast<std::size_t>(file.width * file.bytes_per_pixel));
}

void RenderOpenCv(const RasterFile& file, const cv::Mat& window, cv::Mat& scaled, cv::Mat& tile) {
  cv::resize(window, scaled, cv::Size(kTile, kTile), 0, 0, cv::INTER_NEAREST);
  cv::cvtColor(scaled, tile, file.bytes_per_pixel == 1 ? cv::COLOR_GRAY2BGR : cv::COLOR_RGB2BGR);
}

// Source rows the rendering reads and the byte span it touches in each.
struct Touched {
  std::vector<std::int64_t> rows;
  std::int64_t first_byte = 0;
  std::int64_t bytes = 0;
};

Touched TouchedBytes(const RasterFile& file, const PanWindow& window, double zoom) {
  Touched touched;
  const std::int64_t columns = window.last_column - window.first_column + 1;
  std::int64_t step = 1;
  std::int64_t row_count = window.last_row - window.first_row + 1;
  std::int64_t col_count = columns;
  if (zoom < 0.99) {
    step = static_cast<std::int64_t>(1.0 / zoom + 0.5);
    row_count = kTile;
    col_count = (kTile - 1) * step + 1;
  }
  for (std::int64_t j = 0; j < row_count; ++j) touched.rows.push_back(window.first_row + j * step);
  touched.first_byte = window.first_column * file.bytes_per_pixel;
  touched.bytes = std::min(col_count, columns) * file.bytes_per_pixel;
  return touched;
}

void BM_Quorv(benchmark::State& state, const RasterFile* file, double zoom) {
  const PanWindow window = WindowFor(*file, zoom);
  const auto none = quorv::viewer::MakeGammaTable(quorv::viewer::GammaItem::kNone);
  for (auto _ : state) {
    RenderedTile tile = RenderQuorv(*file, window, zoom, none);
    benchmark::DoNotOptimize(tile.pixels.data());
    benchmark::ClobberMemory();
  }
}

void BM_QuorvProgramPath(benchmark::State& state, const RasterFile* file, double zoom) {
  const PanWindow window = WindowFor(*file, zoom);
  const auto none = quorv::viewer::MakeGammaTable(quorv::viewer::GammaItem::kNone);
  quorv::viewer::RasterSet rasters;
  const auto render = [&] {
    return quorv::viewer::RenderTile(rasters, 0, file->path, file->bytes_per_pixel == 3 ? 1 : 0,
                                     static_cast<double>(file->width), static_cast<double>(file->height),
                                     window, zoom, zoom, kTile, none);
  };
  // The same pixels as the mapped renderer.
  if (render().pixels != RenderQuorv(*file, window, zoom, none).pixels) {
    state.SkipWithError("the program's path and the mapped renderer differ");
    return;
  }
  for (auto _ : state) {
    RenderedTile tile = render();
    benchmark::DoNotOptimize(tile.pixels.data());
    benchmark::ClobberMemory();
  }
}

void BM_OpenCv(benchmark::State& state, const RasterFile* file, double zoom) {
  const cv::Mat window = WindowMat(*file, WindowFor(*file, zoom));
  cv::Mat scaled;
  cv::Mat tile;
  for (auto _ : state) {
    RenderOpenCv(*file, window, scaled, tile);
    benchmark::DoNotOptimize(tile.data);
    benchmark::ClobberMemory();
  }
}

// Reading the touched source bytes and writing one tile's worth of pixels.
void BM_Memcpy(benchmark::State& state, const RasterFile* file, double zoom) {
  const Touched touched = TouchedBytes(*file, WindowFor(*file, zoom), zoom);
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(touched.bytes));
  std::vector<std::uint8_t> tile_in(3 * kTile * kTile, 1);
  std::vector<std::uint8_t> tile_out(3 * kTile * kTile);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (std::int64_t r : touched.rows) {
      std::memcpy(scratch.data(), file->raster.Row(r).data() + touched.first_byte, scratch.size());
      benchmark::DoNotOptimize(scratch.data());
    }
    std::memcpy(tile_out.data(), tile_in.data(), tile_out.size());
    benchmark::DoNotOptimize(tile_out.data());
    benchmark::ClobberMemory();
    bytes += static_cast<std::int64_t>(touched.rows.size() * scratch.size() + tile_out.size());
  }
  state.SetBytesProcessed(bytes);
}

bool SamePixels(const RasterFile& file, double zoom) {
  const PanWindow window = WindowFor(file, zoom);
  const RenderedTile ours =
      RenderQuorv(file, window, zoom, quorv::viewer::MakeGammaTable(quorv::viewer::GammaItem::kNone));
  cv::Mat scaled;
  cv::Mat tile;
  RenderOpenCv(file, WindowMat(file, window), scaled, tile);
  return tile.isContinuous() && tile.total() * tile.elemSize() == ours.pixels.size() &&
         std::memcmp(tile.data, ours.pixels.data(), ours.pixels.size()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  cv::setNumThreads(1);  // the renderer runs on one thread; compare like with like

  const auto folder =
      std::filesystem::temp_directory_path() / ("quorv-tile-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  RasterFile files[] = {{"grey 20000x20000", 20000, 20000, 1, folder / "grey.raw", {}},
                        {"colour 10000x10000", 10000, 10000, 3, folder / "colour.raw", {}}};
  int status = 0;
  for (RasterFile& file : files) {
    // The widest window (1:10) plus a margin.
    if (!MakeRaster(file, 5400) ||
        !file.raster.Open(file.path, {file.width, file.height}, file.bytes_per_pixel,
                          quorv::viewer::RasterAccess::kMapped)) {
      std::fprintf(stderr, "cannot create the raster %s\n", file.path.c_str());
      status = 1;
    }
  }
  for (const RasterFile& file : files) {
    for (const ZoomCase& zoom : kZooms) {
      if (status == 0 && !SamePixels(file, zoom.zoom)) {
        std::fprintf(stderr, "OpenCV and the renderer differ: %s at %s\n", file.name, zoom.name);
        status = 1;
      }
      const std::string suffix = std::string(file.name) + " " + zoom.name;
      benchmark::RegisterBenchmark(("render " + suffix).c_str(), BM_Quorv, &file, zoom.zoom);
      benchmark::RegisterBenchmark(("render, program's path " + suffix).c_str(), BM_QuorvProgramPath, &file,
                                   zoom.zoom);
      benchmark::RegisterBenchmark(("opencv " + suffix).c_str(), BM_OpenCv, &file, zoom.zoom);
      benchmark::RegisterBenchmark(("memcpy " + suffix).c_str(), BM_Memcpy, &file, zoom.zoom);
    }
  }
  if (status == 0) benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (RasterFile& file : files) file.raster = RawRaster();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return status;
}
