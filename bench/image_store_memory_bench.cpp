// Resident memory of the image store while it cuts the windows of a search, for rasters from
// the small scene's crop (320 x 300) through the full-size scene's crop (4000 x 3800) and the
// whole full-size frame (11500 x 11500) to the largest full image a record can hold (32767 x
// 32767, past 2 GiB in colour), beside the same windows cut from the raster held whole in a
// cv::Mat, as a program built on OpenCV holds the image it matches in.
//
// Each case cuts 161 windows of 17 x 17 pixels spread along the raster's diagonal, so rows
// from the top to the bottom of the raster are read. The raster is a sparse file with texture
// written at the windows only; both sides' windows are checked against that texture before the
// figures count. Each case reports the rise of the resident set's high-water mark above the
// resident set at its start (peak_rise_kB; the mark is reset at the start of the case) and the
// raster's size (raster_MB). The store's rise should not follow the raster's size; nor should
// that of the same windows cut as a search cuts them, through the region they cover while it
// stays within its size limit (region = 1 when it did).

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "photogrammetry/image_record.h"
#include "resident_memory.h"
#include "viewer/image_store.h"

namespace {

namespace fs = std::filesystem;
using quorv::bench::ResetPeak;
using quorv::bench::StatusKilobytes;
using Bytes = std::vector<std::uint8_t>;

constexpr int kSide = 17;
constexpr int kWindows = 161;

fs::path g_root;

// The byte at a place of a raster file: row, byte of the row.
std::uint8_t Texture(std::int64_t row, std::int64_t byte) {
  std::uint64_t v =
      static_cast<std::uint64_t>(row) * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(byte);
  v *= 0xBF58476D1CE4E5B9ULL;
  return static_cast<std::uint8_t>(v >> 56);
}

// A sparse raw raster with textured windows, and the grey bytes each window must give.
struct Raster {
  quorv::photogrammetry::ImageRecord record;
  fs::path file;
  std::vector<quorv::viewer::WindowOrigin> origins;
  std::vector<Bytes> expected;  // grey, column fastest
  int bytes_per_pixel = 1;
};

Raster MakeRaster(std::int64_t width, std::int64_t height, bool colour) {
  Raster raster;
  raster.bytes_per_pixel = colour ? 3 : 1;
  const std::string name =
      "store_" + std::to_string(width) + "x" + std::to_string(height) + (colour ? "c" : "g");
  raster.file = g_root / "c" / "data" / (name + ".raw");
  const std::int64_t row_bytes = width * raster.bytes_per_pixel;
  const int fd = ::open(raster.file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(row_bytes * height)) != 0) {
    std::fprintf(stderr, "cannot create %s\n", raster.file.c_str());
    std::exit(1);
  }
  for (int k = 0; k < kWindows; ++k) {
    const quorv::viewer::WindowOrigin origin{(width - kSide) * k / (kWindows - 1),
                                             (height - kSide) * k / (kWindows - 1)};
    // Windows of a small raster overlap: a byte depends on its place only, so they agree.
    const auto segment = static_cast<std::size_t>(kSide * raster.bytes_per_pixel);
    Bytes grey(static_cast<std::size_t>(kSide * kSide));
    Bytes pixels(segment);
    for (int row = 0; row < kSide; ++row) {
      for (std::size_t b = 0; b < segment; ++b) {
        pixels[b] =
            Texture(origin.row + row, origin.column * raster.bytes_per_pixel + static_cast<std::int64_t>(b));
      }
      for (int col = 0; col < kSide; ++col) {
        grey[static_cast<std::size_t>(row * kSide + col)] =
            pixels[static_cast<std::size_t>(col * raster.bytes_per_pixel + (colour ? 1 : 0))];
      }
      const std::int64_t offset = (origin.row + row) * row_bytes + origin.column * raster.bytes_per_pixel;
      if (::pwrite(fd, pixels.data(), segment, static_cast<off_t>(offset)) != static_cast<ssize_t>(segment)) {
        std::fprintf(stderr, "cannot write %s\n", raster.file.c_str());
        std::exit(1);
      }
    }
    raster.origins.push_back(origin);
    raster.expected.push_back(grey);
  }
  ::close(fd);
  raster.record.RawImagePath = "c:\\data\\" + name + ".raw";
  raster.record.ColourFlag = colour ? 1 : 0;
  raster.record.RawWidth = static_cast<double>(width);
  raster.record.RawHeight = static_cast<double>(height);
  return raster;
}

void Report(benchmark::State& state, const Raster& raster, double start_kb) {
  state.counters["peak_rise_kB"] = StatusKilobytes("VmHWM") - start_kb;
  state.counters["raster_MB"] =
      raster.record.RawWidth * raster.record.RawHeight * raster.bytes_per_pixel / (1024.0 * 1024.0);
  std::error_code ignored;
  fs::remove(raster.file, ignored);
}

void BM_StoreCuts(benchmark::State& state) {
  const Raster raster = MakeRaster(state.range(0), state.range(1), state.range(2) != 0);
  const double start_kb = StatusKilobytes("VmRSS");
  ResetPeak();
  for (auto _ : state) {
    // A store per search, as each command makes one.
    const quorv::viewer::ImageStore store(std::span(&raster.record, 1));
    for (std::size_t k = 0; k < raster.origins.size(); ++k) {
      const quorv::common::OrRefusal<Bytes> window = store.Cut(0, raster.origins[k], kSide, kSide);
      if (!window || *window != raster.expected[k]) {
        state.SkipWithError(("the store cut a wrong window: " + (window ? "" : window.reason())).c_str());
        return;
      }
    }
  }
  Report(state, raster, start_kb);
}

// The same windows as a search cuts them: through the region they cover, up to its size limit.
void BM_RegionCuts(benchmark::State& state) {
  const Raster raster = MakeRaster(state.range(0), state.range(1), state.range(2) != 0);
  const double start_kb = StatusKilobytes("VmRSS");
  ResetPeak();
  bool has_region = false;
  for (auto _ : state) {
    const quorv::viewer::ImageStore store(std::span(&raster.record, 1));
    const quorv::viewer::RegionWindows windows(store, 0, raster.origins, kSide, kSide);
    has_region = windows.HasRegion();
    for (std::size_t k = 0; k < raster.origins.size(); ++k) {
      const quorv::common::OrRefusal<Bytes> window = windows.Cut(raster.origins[k]);
      if (!window || *window != raster.expected[k]) {
        state.SkipWithError(("the region cut a wrong window: " + (window ? "" : window.reason())).c_str());
        return;
      }
    }
  }
  state.counters["region"] = has_region ? 1 : 0;
  Report(state, raster, start_kb);
}

void BM_OpenCvWholeRaster(benchmark::State& state) {
  const Raster raster = MakeRaster(state.range(0), state.range(1), state.range(2) != 0);
  const double start_kb = StatusKilobytes("VmRSS");
  ResetPeak();
  for (auto _ : state) {
    cv::Mat image(static_cast<int>(state.range(1)), static_cast<int>(state.range(0)),
                  raster.bytes_per_pixel == 3 ? CV_8UC3 : CV_8UC1);
    std::ifstream in(raster.file, std::ios::binary);
    in.read(reinterpret_cast<char*>(image.data),
            static_cast<std::streamsize>(image.total() * image.elemSize()));
    if (!in) {
      state.SkipWithError("the raster cannot be read");
      return;
    }
    cv::Mat window;
    for (std::size_t k = 0; k < raster.origins.size(); ++k) {
      const cv::Rect rect(static_cast<int>(raster.origins[k].column), static_cast<int>(raster.origins[k].row),
                          kSide, kSide);
      if (raster.bytes_per_pixel == 3) {
        cv::extractChannel(image(rect), window, 1);
      } else {
        image(rect).copyTo(window);
      }
      if (!std::equal(raster.expected[k].begin(), raster.expected[k].end(), window.datastart,
                      window.dataend)) {
        state.SkipWithError("OpenCV cut a wrong window");
        return;
      }
    }
  }
  Report(state, raster, start_kb);
}

void Sizes(benchmark::internal::Benchmark* bench) {
  bench->ArgNames({"w", "h", "colour"});
  for (const int colour : {0, 1}) {
    bench->Args({320, 300, colour});
    bench->Args({4000, 3800, colour});
    bench->Args({11500, 11500, colour});
    bench->Args({32767, 32767, colour});
  }
  bench->Iterations(2)->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_StoreCuts)->Apply(Sizes);
BENCHMARK(BM_RegionCuts)->Apply(Sizes);
BENCHMARK(BM_OpenCvWholeRaster)->Apply(Sizes);

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_root = fs::temp_directory_path() / ("quorv-store-memory-bench-" + std::to_string(::getpid()));
  fs::create_directories(g_root / "c" / "data");
  ::setenv("QUORVELT_ROOT", g_root.c_str(), 1);
  {
    // The process's one-time faults (code, heap) before the first case.
    const Raster warm = MakeRaster(320, 300, true);
    const quorv::viewer::ImageStore store(std::span(&warm.record, 1));
    store.Cut(0, warm.origins[0], kSide, kSide);
    std::error_code ignored;
    fs::remove(warm.file, ignored);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(g_root, ignored);
  return 0;
}
