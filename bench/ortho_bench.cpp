// The orthoimage and the ortho index, each beside a peer doing the same work.
//
//  - Orthoimage: 4000 x 4000 output pixels of 0.5 m from a full-size colour image (11500 x 11500
//    pixels, 0.25 m on the ground, turned 0.3 rad) over a flat elevation model, the program's run
//    whole (its raster opened and its rows read through the image store). The peer computes the
//    same per-pixel map with the same height lookup and projection (the nearest raw pixel of each
//    output pixel) and samples the raster, held in memory, with cv::remap INTER_NEAREST. Before
//    timing both run once and their outputs must be equal byte for byte, else the benchmark fails.
//    Resident memory: the growth of the resident set over a run, beside the output and the rows
//    the run reads.
//  - Ortho index: the full-size sample scene's "533" table (its grey images) at 1 m, beside
//    reading the same sampled rows alone (each raw file opened once, each sampled row read with
//    one pread). Before timing every filled cell of the index must hold a sampled value, no
//    value more often than the samples hold it, else the benchmark fails. Reported: sampled
//    pixels a second and the growth of the resident set.
//
// OpenCV runs on one thread, as the program does. The inputs are made once in a temporary data
// root (the sample scene takes a few minutes) and removed at the end; QUORV_SCENE=DIR uses the
// full-size scene made in DIR with quorv_make_scene --root DIR instead.

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/paths.h"
#include "heightmodels/raster_model.h"
#include "photogrammetry/camera_data.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_set.h"
#include "products/ortho_image.h"
#include "products/ortho_index.h"
#include "products/ortho_source.h"
#include "resident_memory.h"
#include "scene/scene.h"
#include "support/coded_raster.h"
#include "support/raster_files.h"

namespace {

namespace fs = std::filesystem;
using quorv::bench::ResetPeak;
using quorv::bench::StatusKilobytes;

constexpr int kImageSide = 11500;
constexpr int kOutputSide = 4000;
constexpr double kOutputPixel = 0.5;

fs::path Root() {
  static const fs::path root = [] {
    const fs::path r = fs::temp_directory_path() / ("quorv_ortho_bench_" + std::to_string(::getpid()));
    fs::create_directories(r / "c" / "data");
    ::setenv("QUORVELT_ROOT", r.c_str(), 1);
    return r;
  }();
  return root;
}

// Growth of the resident set while `run` runs (MB).
template <typename Run>
double ResidentGrowth(Run&& run) {
  const double before = StatusKilobytes("VmRSS");
  ResetPeak();
  run();
  return (StatusKilobytes("VmHWM") - before) / 1024.0;
}

// ---- Orthoimage ----

struct OrthoSetup {
  quorv::photogrammetry::ImageSet set;
  quorv::heightmodels::RasterHeightModels models;
  quorv::products::OrthoImageRequest request;
  std::int64_t rows_read = 0;  // distinct raster rows the output reaches
  double ours_mb = 0.0;        // resident growth over one run of each side
  double peer_mb = 0.0;
  std::string error;
};

// The per-pixel map of the peer: for output pixel (i, j) (file order, southern row first) the
// raw pixel the program takes, as OpenCV's 16-bit map; (-1, -1), outside the raster, where the
// program takes none.
void PeerMap(const OrthoSetup& s, cv::Mat& map) {
  const auto& record = s.set.ImageRecords[0];
  const auto& rotation = s.set.RotationMatrices[0];
  const auto& area = s.request.area;
  for (int j = 0; j < kOutputSide; ++j) {
    auto* out = map.ptr<cv::Vec2s>(j);
    const double Y = area.Y0 + (j + 0.5) * area.PixelSize;
    for (int i = 0; i < kOutputSide; ++i) {
      const double X = area.X0 + (i + 0.5) * area.PixelSize;
      const double Z = quorv::products::GroundHeight(s.models, X, Y, s.request.outside_height);
      const auto at = quorv::photogrammetry::ProjectToPixel(record, rotation, X, Y, Z);
      const auto pixel = at ? quorv::products::NearestRawPixel(record, at->X, at->Y) : std::nullopt;
      if (pixel && pixel->column >= 0 && pixel->row >= 0 && pixel->column < kImageSide &&
          pixel->row < kImageSide) {
        out[i] = cv::Vec2s(static_cast<short>(pixel->column), static_cast<short>(pixel->row));
      } else {
        out[i] = cv::Vec2s(-1, -1);
      }
    }
  }
}

void PeerOrtho(const OrthoSetup& s, const cv::Mat& raster, cv::Mat& map, cv::Mat& out) {
  PeerMap(s, map);
  cv::remap(raster, out, map, cv::noArray(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar::all(0));
}

cv::Mat ReadRaster() {
  cv::Mat raster(kImageSide, kImageSide, CV_8UC3);
  std::ifstream in(quorv::common::MapPath("c:\\data\\ortho.raw"), std::ios::binary);
  in.read(reinterpret_cast<char*>(raster.data), static_cast<std::streamsize>(raster.total() * 3));
  if (!in) return {};
  return raster;
}

OrthoSetup& Ortho() {
  static OrthoSetup s = [] {
    OrthoSetup o;
    Root();
    quorv::test::PlaneCamera camera;
    camera.name = "ortho";
    camera.full_width = camera.full_height = camera.raw_width = camera.raw_height = kImageSide;
    camera.a0 = camera.b0 = kImageSide / 2.0 - 0.5;
    camera.metres_per_pixel = 0.25;
    quorv::photogrammetry::ImageRecord record = camera.Record();
    record.Kappa = 0.3;
    {
      std::ofstream out(quorv::common::MapPath(record.RawImagePath), std::ios::binary);
      std::vector<char> row(static_cast<std::size_t>(kImageSide) * 3);
      std::uint32_t state = 12345;
      for (int r = 0; r < kImageSide; ++r) {
        for (char& byte : row) {
          state = state * 1664525U + 1013904223U;
          byte = static_cast<char>(state >> 24);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
      }
      if (!out) o.error = "the raster cannot be written";
    }
    quorv::photogrammetry::AppendImage(o.set, record);
    // The model: 160 m everywhere, cells of 10 m over 3 km about the camera.
    const std::vector<float> flat(300 * 300, 160.0f);
    quorv::heightmodels::InstallRasterDem(
        o.models, quorv::heightmodels::ReadRasterModel(
                      quorv::test::WriteRasterModel("flat", 300, 300, "-500", "510", "10", flat), 0.0f));
    const double extent = (kOutputSide - 1) * kOutputPixel;
    o.request = {
        0,
        {camera.x0 - extent / 2.0 + 0.13, camera.y0 - extent / 2.0 + 0.07, extent, extent, kOutputPixel},
        160.0};
    if (!o.error.empty()) return o;

    std::optional<quorv::products::OrthoRaster> ours;
    o.ours_mb = ResidentGrowth([&] {
      auto made = quorv::products::MakeOrthoImage(o.set, o.models, o.request, {});
      if (made) ours = std::move(*made);
    });
    if (!ours) return o.error = "the orthoimage was refused", o;
    if (ours->Size() != quorv::products::OrthoSize{kOutputSide, kOutputSide})
      return o.error = "the orthoimage has another size", o;
    cv::Mat map(kOutputSide, kOutputSide, CV_16SC2);
    cv::Mat peer;
    o.peer_mb = ResidentGrowth([&] {
      const cv::Mat raster = ReadRaster();
      if (raster.empty()) return;
      PeerOrtho(o, raster, map, peer);
    });
    if (peer.empty()) return o.error = "the raster cannot be read", o;
    if (peer.total() * peer.elemSize() != ours->Bytes().size())
      return o.error = "cv::remap's orthoimage has another size", o;
    if (std::memcmp(peer.data, ours->Bytes().data(), ours->Bytes().size()) != 0)
      return o.error = "the orthoimage differs from cv::remap's", o;
    std::set<short> rows;
    for (auto it = map.begin<cv::Vec2s>(); it != map.end<cv::Vec2s>(); ++it) {
      if ((*it)[1] >= 0) rows.insert((*it)[1]);
    }
    o.rows_read = static_cast<std::int64_t>(rows.size());
    return o;
  }();
  return s;
}

void Counters(benchmark::State& state, const OrthoSetup& s, double resident_mb) {
  state.counters["resident_MB"] = resident_mb;
  state.counters["output_MB"] = kOutputSide * static_cast<double>(kOutputSide) * 3.0 / (1 << 20);
  state.counters["rows_read_MB"] = static_cast<double>(s.rows_read) * kImageSide * 3.0 / (1 << 20);
  state.SetItemsProcessed(state.iterations() * std::int64_t{kOutputSide} * kOutputSide);
}

void BM_OrthoImage(benchmark::State& state) {
  OrthoSetup& s = Ortho();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  for (auto _ : state) {
    auto made = quorv::products::MakeOrthoImage(s.set, s.models, s.request, {});
    if (!made) {
      state.SkipWithError("the orthoimage was refused");
      break;
    }
    benchmark::DoNotOptimize(made);
  }
  Counters(state, s, s.ours_mb);
}

void BM_OrthoOpenCvRemap(benchmark::State& state) {
  OrthoSetup& s = Ortho();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  const cv::Mat raster = ReadRaster();
  cv::Mat map(kOutputSide, kOutputSide, CV_16SC2);
  cv::Mat out;
  for (auto _ : state) {
    PeerOrtho(s, raster, map, out);
    benchmark::DoNotOptimize(out.data);
  }
  Counters(state, s, s.peer_mb);
}

// ---- Ortho index ----

struct IndexSetup {
  std::vector<quorv::photogrammetry::ImageRecord> images;
  std::vector<int> steps;
  quorv::products::IndexGrid grid;
  std::int64_t samples = 0;  // pixels sampled over all images
  double ours_mb = 0.0;
  double peer_mb = 0.0;
  std::string error;
};

constexpr double kIndexPixel = 1.0;

// Reads every sampled row of every image (each raw file opened once, each row with one pread) and
// counts how often each value is sampled.
bool ReadSampledRows(const IndexSetup& s, std::array<std::int64_t, 256>& counts) {
  std::vector<std::uint8_t> row;
  for (std::size_t k = 0; k < s.images.size(); ++k) {
    const auto& image = s.images[k];
    const auto width = static_cast<std::int64_t>(image.RawWidth);
    const auto height = static_cast<std::int64_t>(image.RawHeight);
    const int fd = ::open(quorv::common::MapPath(image.RawImagePath).c_str(), O_RDONLY);
    if (fd < 0) return false;
    row.resize(static_cast<std::size_t>(width));
    for (std::int64_t r = 0; r <= height - 1; r += s.steps[k]) {
      const std::int64_t raw_row = (height - 1) - r;
      if (::pread(fd, row.data(), row.size(), static_cast<off_t>(raw_row * width)) !=
          static_cast<ssize_t>(row.size())) {
        ::close(fd);
        return false;
      }
      for (std::int64_t c = 0; c <= width - 1; c += s.steps[k]) ++counts[row[static_cast<std::size_t>(c)]];
    }
    ::close(fd);
  }
  return true;
}

IndexSetup& Index() {
  static IndexSetup s = [] {
    IndexSetup x;
    try {
      fs::path table_file;
      const char* made = std::getenv("QUORV_SCENE");
      if (made != nullptr && *made != '\0' && quorv::scene::SceneIsMade(made)) {
        // The ortho image's runs are over: from here on the data root is the scene's.
        ::setenv("QUORVELT_ROOT", made, 1);
        table_file = quorv::common::MapPath(quorv::products::IndexCameraTable());
      } else {
        quorv::scene::SceneOptions options;
        options.root = Root();
        table_file = quorv::scene::MakeScene(options).index_camera_table;
      }
      const auto table = quorv::photogrammetry::ReadCameraDataFile(table_file);
      x.images = quorv::products::ReadIndexImages(table);
    } catch (const std::exception& e) {
      x.error = std::string("the scene cannot be made: ") + e.what();
      return x;
    }
    const auto grid = quorv::products::IndexGridOf(x.images);
    if (!grid) return x.error = grid.reason(), x;
    x.grid = *grid;
    for (std::size_t k = 0; k < x.images.size(); ++k) {
      const auto step = quorv::products::SamplingStep(static_cast<int>(k), x.images[k], kIndexPixel);
      if (!step) return x.error = step.reason(), x;
      x.steps.push_back(*step);
      const auto along = [&](double size) { return (static_cast<std::int64_t>(size) - 1) / *step + 1; };
      x.samples += along(x.images[k].RawWidth) * along(x.images[k].RawHeight);
    }
    std::optional<quorv::products::OrthoRaster> ours;
    x.ours_mb = ResidentGrowth([&] {
      auto made = quorv::products::MakeOrthoIndex(x.images, x.grid, kIndexPixel, false, {});
      if (made) ours = std::move(*made);
    });
    if (!ours) return x.error = "the ortho index was refused", x;
    std::array<std::int64_t, 256> sampled{};
    bool read = false;
    x.peer_mb = ResidentGrowth([&] { read = ReadSampledRows(x, sampled); });
    if (!read) return x.error = "the sampled rows cannot be read", x;
    std::array<std::int64_t, 256> kept{};
    for (const std::uint8_t value : ours->Bytes()) ++kept[value];
    std::int64_t filled = 0;
    for (int v = 1; v < 256; ++v) {
      filled += kept[static_cast<std::size_t>(v)];
      if (kept[static_cast<std::size_t>(v)] > sampled[static_cast<std::size_t>(v)])
        return x.error = "the index holds a value more often than the samples", x;
    }
    if (filled == 0) return x.error = "the index is empty", x;
    return x;
  }();
  return s;
}

void BM_OrthoIndex(benchmark::State& state) {
  IndexSetup& s = Index();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  for (auto _ : state) {
    auto made = quorv::products::MakeOrthoIndex(s.images, s.grid, kIndexPixel, false, {});
    if (!made) state.SkipWithError("the ortho index was refused");
    benchmark::DoNotOptimize(made);
  }
  state.counters["Mpx_per_s"] =
      benchmark::Counter(static_cast<double>(s.samples) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["resident_MB"] = s.ours_mb;
}

void BM_IndexSampledRowsOnly(benchmark::State& state) {
  IndexSetup& s = Index();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  for (auto _ : state) {
    std::array<std::int64_t, 256> counts{};
    if (!ReadSampledRows(s, counts)) state.SkipWithError("the sampled rows cannot be read");
    benchmark::DoNotOptimize(counts);
  }
  state.counters["Mpx_per_s"] =
      benchmark::Counter(static_cast<double>(s.samples) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["resident_MB"] = s.peer_mb;
}

BENCHMARK(BM_OrthoImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OrthoOpenCvRemap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_OrthoIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_IndexSampledRowsOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  cv::setNumThreads(1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(Root(), ignored);
  return 0;
}
