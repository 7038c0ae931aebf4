// The orthoimage and the ortho index, each beside a peer doing the same work.
//
//  - Orthoimage: 1000 x 1000, 2000 x 2000 and 4000 x 4000 output pixels of 0.5 m from a full-size
//    colour image (11500 x 11500 pixels, 0.25 m on the ground, turned 0.3 rad) over a flat
//    elevation model, the program's run whole (its raster opened and its rows read through the
//    image store), its memory kept from run to run as the session keeps it. The peer is what a
//    user of cv::remap writes: the model's heights in an array, the per-pixel map worked out
//    inline (the height under each output pixel, the collinearity equations, the nearest raw
//    pixel), the rows the map reaches read with one pread into a buffer kept between runs, and
//    cv::remap INTER_NEAREST into an output kept too. Both read in the timed loop. Before timing
//    both run once and their outputs must be equal byte for byte, else the benchmark fails.
//  - Ortho index: the full-size sample scene's "533" table (its grey images) at 1 m, its memory
//    kept from run to run as the session keeps it. The peer is what a user writes: each raw file
//    opened once, each sampled row read with one pread, each sample's ground point on the plane,
//    its cell and its distance to the projection centre worked out inline, the nearer centre
//    keeping the cell, the distances and the output kept between runs and filled anew each run.
//    Before timing both run once and their outputs must be equal byte for byte, else the
//    benchmark fails. The floor beside them: reading the same sampled rows alone.
//
// OpenCV runs on one thread, as the program does. The inputs are made once in a temporary data
// root (the sample scene takes a few minutes) and removed at the end; QUORV_SCENE=DIR uses the
// full-size scene made in DIR with quorv_make_scene --root DIR instead.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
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
#include "products/ortho_block.h"
#include "products/ortho_image.h"
#include "products/ortho_index.h"
#include "products/ortho_source.h"
#include "scene/scene.h"
#include "support/coded_raster.h"
#include "support/raster_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int kImageSide = 11500;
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

// ---- Orthoimage ----

// The image, the model and the outputs of every size, made once.
struct OrthoScene {
  quorv::photogrammetry::ImageSet set;
  quorv::heightmodels::RasterHeightModels models;
  double x0 = 0.0;  // the camera's ground position
  double y0 = 0.0;
  std::string error;
};

OrthoScene& Scene() {
  static OrthoScene o = [] {
    OrthoScene scene;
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
      if (!out) scene.error = "the raster cannot be written";
    }
    quorv::photogrammetry::AppendImage(scene.set, record);
    // The model: 160 m everywhere, cells of 10 m over 3 km about the camera.
    const std::vector<float> flat(300 * 300, 160.0f);
    quorv::heightmodels::InstallRasterDem(
        scene.models, quorv::heightmodels::ReadRasterModel(
                          quorv::test::WriteRasterModel("flat", 300, 300, "-500", "510", "10", flat), 0.0f));
    scene.x0 = camera.x0;
    scene.y0 = camera.y0;
    return scene;
  }();
  return o;
}

// The peer, as a user of cv::remap writes it: the model's heights in an array of its own, the map
// worked out inline (the height of the cell under each output pixel's centre, the collinearity
// equations, the affine, the nearest raw pixel), the raster rows the map reaches read with one
// pread into a buffer kept between runs, and cv::remap INTER_NEAREST into an output kept too.
class RemapPeer {
 public:
  RemapPeer(const OrthoScene& scene, const quorv::products::OrthoArea& area, int side)
      : record_(scene.set.ImageRecords[0]),
        rotation_(scene.set.RotationMatrices[0]),
        area_(area),
        side_(side),
        map_(side, side, CV_16SC2) {
    const auto& header = scene.models.RasterDemHeader;
    dem_columns_ = static_cast<int>(header.Ncols);
    dem_rows_ = static_cast<int>(header.Nrows);
    dem_.resize(static_cast<std::size_t>(dem_columns_) * static_cast<std::size_t>(dem_rows_));
    for (int r = 0; r < dem_rows_; ++r) {
      for (int c = 0; c < dem_columns_; ++c) {
        dem_[static_cast<std::size_t>(r) * static_cast<std::size_t>(dem_columns_) +
             static_cast<std::size_t>(c)] = scene.models.RasterDemGrid.Cell(c, r).value_or(0.0f);
      }
    }
    dem_x0_ = header.X0;
    dem_y0_ = header.Y0;
    cell_ = header.CellSize;
    no_data_ =
        static_cast<float>(static_cast<float>(header.NoData) + scene.models.RasterDemGrid.HeightOffset());
  }

  // One run: false when the raster cannot be read.
  bool Run(cv::Mat& raster, cv::Mat& out) {
    int first_row = kImageSide;
    int last_row = -1;
    const auto& im = record_;
    const auto r = [this](int row, int col) {
      return quorv::photogrammetry::RotationElement(rotation_, row, col);
    };
    const double column_offset = std::rint(im.ColumnOffset);
    const double row_offset = std::rint(im.RowOffset);
    for (int j = 0; j < side_; ++j) {
      auto* to = map_.ptr<cv::Vec2s>(j);
      const double Y = area_.Y0 + (j + 0.5) * area_.PixelSize;
      const double dem_row = -std::floor((dem_y0_ - Y) / cell_);
      for (int i = 0; i < side_; ++i) {
        const double X = area_.X0 + (i + 0.5) * area_.PixelSize;
        const double dem_column = std::rint((X - dem_x0_) / cell_);
        double Z = outside_height_;
        if (dem_column >= 0.0 && dem_column < dem_columns_ && dem_row >= 0.0 && dem_row < dem_rows_) {
          const float h = dem_[static_cast<std::size_t>(dem_row) * static_cast<std::size_t>(dem_columns_) +
                               static_cast<std::size_t>(dem_column)];
          if (h != no_data_) Z = h;
        }
        const double dx = X - im.X0;
        const double dy = Y - im.Y0;
        const double dz = Z - im.Z0;
        const double q = r(1, 3) * dx + r(2, 3) * dy + r(3, 3) * dz;
        const double x = -im.CameraConstant * (r(1, 1) * dx + r(2, 1) * dy + r(3, 1) * dz) / q;
        const double y = -im.CameraConstant * (r(1, 2) * dx + r(2, 2) * dy + r(3, 2) * dz) / q;
        const double column = std::rint(im.A1 * x + im.A2 * y + im.A0) - column_offset;
        const double row = (im.FullHeight - 1 - std::rint(im.B1 * x + im.B2 * y + im.B0)) - row_offset;
        if (column >= 0 && column < kImageSide && row >= 0 && row < kImageSide) {
          to[i] = cv::Vec2s(static_cast<short>(column), static_cast<short>(row));
          first_row = std::min(first_row, static_cast<int>(row));
          last_row = std::max(last_row, static_cast<int>(row));
        } else {
          to[i] = cv::Vec2s(-1, -1);
        }
      }
    }
    if (last_row >= first_row) {
      const std::size_t row_bytes = kImageSide * 3;
      const std::size_t bytes = static_cast<std::size_t>(last_row - first_row + 1) * row_bytes;
      const int fd = ::open(quorv::common::MapPath(im.RawImagePath).c_str(), O_RDONLY);
      if (fd < 0) return false;
      const bool read = ::pread(fd, raster.ptr(first_row), bytes,
                                static_cast<off_t>(first_row * row_bytes)) == static_cast<ssize_t>(bytes);
      ::close(fd);
      if (!read) return false;
      rows_ = last_row - first_row + 1;
    }
    cv::remap(raster, out, map_, cv::noArray(), cv::INTER_NEAREST, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return true;
  }

  int RowsRead() const { return rows_; }

 private:
  quorv::photogrammetry::ImageRecord record_;
  quorv::photogrammetry::RotationMatrix rotation_;
  quorv::products::OrthoArea area_;
  int side_;
  double outside_height_ = 160.0;
  std::vector<float> dem_;
  int dem_columns_ = 0;
  int dem_rows_ = 0;
  double dem_x0_ = 0.0;
  double dem_y0_ = 0.0;
  double cell_ = 1.0;
  float no_data_ = 0.0f;
  cv::Mat map_;
  int rows_ = 0;
};

// The raster buffer of the peer, kept between runs: the whole image's rows, as a user of cv::remap
// holds them.
cv::Mat& PeerRaster() {
  static cv::Mat raster(kImageSide, kImageSide, CV_8UC3);
  return raster;
}

// One output size: side x side pixels of 0.5 m about the camera's ground position.
struct OrthoSetup {
  quorv::products::OrthoImageRequest request;
  quorv::products::OrthoImageMemory memory;  // ours, kept between runs as the session keeps it
  std::optional<RemapPeer> peer;
  cv::Mat peer_out;
  std::string error;
};

OrthoSetup& Ortho(int side) {
  static std::map<int, OrthoSetup> setups;
  const auto found = setups.find(side);
  if (found != setups.end()) return found->second;
  OrthoSetup& o = setups[side];
  const OrthoScene& scene = Scene();
  if (!scene.error.empty()) return o.error = scene.error, o;
  const double extent = (side - 1) * kOutputPixel;
  o.request = {0,
               {scene.x0 - extent / 2.0 + 0.13, scene.y0 - extent / 2.0 + 0.07, extent, extent, kOutputPixel},
               160.0};
  o.peer.emplace(scene, o.request.area, side);
  // Both run once, the first run of each, and must agree byte for byte.
  const auto ours = quorv::products::MakeOrthoImage(scene.set, scene.models, o.request, {}, o.memory);
  if (!ours) return o.error = "the orthoimage was refused: " + ours.reason(), o;
  if ((*ours)->Size() != quorv::products::OrthoSize{side, side})
    return o.error = "the orthoimage has another size", o;
  if (!o.peer->Run(PeerRaster(), o.peer_out)) return o.error = "the peer cannot read the raster", o;
  const auto bytes = (*ours)->Bytes();
  if (o.peer_out.total() * o.peer_out.elemSize() != bytes.size())
    return o.error = "cv::remap's orthoimage has another size", o;
  if (std::memcmp(o.peer_out.data, bytes.data(), bytes.size()) != 0)
    return o.error = "the orthoimage differs from cv::remap's", o;
  return o;
}

void Counters(benchmark::State& state, const OrthoSetup& o, int side) {
  state.counters["output_MB"] = side * static_cast<double>(side) * 3.0 / (1 << 20);
  state.counters["rows_read_MB"] = static_cast<double>(o.peer->RowsRead()) * kImageSide * 3.0 / (1 << 20);
  state.SetItemsProcessed(state.iterations() * std::int64_t{side} * side);
}

void BM_OrthoImage(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  OrthoSetup& o = Ortho(side);
  if (!o.error.empty()) return state.SkipWithError(o.error.c_str());
  const OrthoScene& scene = Scene();
  for (auto _ : state) {
    const auto made = quorv::products::MakeOrthoImage(scene.set, scene.models, o.request, {}, o.memory);
    if (!made) {
      state.SkipWithError("the orthoimage was refused");
      break;
    }
    benchmark::DoNotOptimize(made);
  }
  Counters(state, o, side);
}

void BM_OrthoOpenCvRemap(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  OrthoSetup& o = Ortho(side);
  if (!o.error.empty()) return state.SkipWithError(o.error.c_str());
  for (auto _ : state) {
    if (!o.peer->Run(PeerRaster(), o.peer_out)) {
      state.SkipWithError("the peer cannot read the raster");
      break;
    }
    benchmark::DoNotOptimize(o.peer_out.data);
  }
  Counters(state, o, side);
}

// ---- Ortho index ----

struct IndexSetup {
  std::vector<quorv::photogrammetry::ImageRecord> images;
  std::vector<int> steps;
  quorv::products::IndexGrid grid;
  quorv::products::OrthoSize size;
  std::int64_t samples = 0;                  // pixels sampled over all images
  quorv::products::OrthoIndexMemory memory;  // ours, kept between runs as the session keeps it
  std::vector<float> peer_distances;         // the peer's, kept between runs
  std::vector<std::uint8_t> peer_out;
  std::string error;
};

constexpr double kIndexPixel = 1.0;

// Reads every sampled row of every image (each raw file opened once, each row with one pread) and
// hands it to `take` (image, raw row, bytes).
template <typename Take>
bool ReadSampledRows(const IndexSetup& s, std::vector<std::uint8_t>& row, Take&& take) {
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
      take(k, raw_row, row);
    }
    ::close(fd);
  }
  return true;
}

// The floor: the sampled rows read, each sampled value counted.
bool CountSampledValues(const IndexSetup& s, std::array<std::int64_t, 256>& counts) {
  static std::vector<std::uint8_t> row;
  return ReadSampledRows(s, row, [&](std::size_t k, std::int64_t, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t c = 0; c < bytes.size(); c += static_cast<std::size_t>(s.steps[k])) ++counts[bytes[c]];
  });
}

// The peer, as a user writes it: the sampled rows read as above, each sample's ground point on
// the 160 m plane worked out inline (the full-image position, the inverse affine to the camera,
// the ray and where it meets the plane), its cell rounded to the nearest, and the distance to
// the projection centre tested against the cell's; the distances and the output kept between
// runs and filled anew each run.
bool PeerIndex(IndexSetup& s) {
  const auto columns = static_cast<std::size_t>(s.size.columns);
  const auto rows = static_cast<std::size_t>(s.size.rows);
  s.peer_distances.assign(columns * rows, quorv::products::kIndexStartDistance);
  s.peer_out.assign(columns * rows, 0);
  const double h = kIndexPixel / 2.0;
  const double plane = quorv::products::kPlaneHeight;
  std::size_t image = s.images.size();
  quorv::photogrammetry::RotationMatrix rotation{};
  static std::vector<std::uint8_t> row;
  return ReadSampledRows(
      s, row, [&](std::size_t k, std::int64_t raw_row, const std::vector<std::uint8_t>& bytes) {
        const auto& im = s.images[k];
        if (k != image) {
          rotation = quorv::photogrammetry::ComputeRotationMatrix(im);
          image = k;
        }
        const auto r = [&](int i, int j) { return quorv::photogrammetry::RotationElement(rotation, i, j); };
        const double det = im.A1 * im.B2 - im.A2 * im.B1;
        const double dz = plane - im.Z0;
        const double v = (im.FullHeight - 1.0) - (static_cast<double>(raw_row) + im.RowOffset);
        const double dv = v - im.B0;
        const auto step = static_cast<std::size_t>(s.steps[k]);
        for (std::size_t cc = 0; cc < bytes.size(); cc += step) {
          const double du = (static_cast<double>(cc) + im.ColumnOffset) - im.A0;
          const double x = (im.B2 * du - im.A2 * dv) / det;
          const double y = (im.A1 * dv - im.B1 * du) / det;
          const double ray_x = r(1, 1) * x + r(1, 2) * y - im.CameraConstant * r(1, 3);
          const double ray_y = r(2, 1) * x + r(2, 2) * y - im.CameraConstant * r(2, 3);
          const double ray_z = r(3, 1) * x + r(3, 2) * y - im.CameraConstant * r(3, 3);
          const double X = im.X0 + dz * ray_x / ray_z;
          const double Y = im.Y0 + dz * ray_y / ray_z;
          const double i = std::rint((X - s.grid.Xs - h) / kIndexPixel);
          const double j = std::rint((Y - s.grid.Ys - h) / kIndexPixel);
          if (!(i >= 0.0 && i < static_cast<double>(columns) && j >= 0.0 && j < static_cast<double>(rows)))
            continue;
          const double dx = X - im.X0;
          const double dy = Y - im.Y0;
          const auto d = static_cast<float>(std::sqrt(dy * dy + dx * dx + dz * dz));
          const std::size_t cell = static_cast<std::size_t>(j) * columns + static_cast<std::size_t>(i);
          if (d < s.peer_distances[cell]) {
            s.peer_distances[cell] = d;
            s.peer_out[cell] = bytes[cc];
          }
        }
      });
}

void PrepareIndex(IndexSetup& x) {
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
    return;
  }
  const auto grid = quorv::products::IndexGridOf(x.images);
  if (!grid) return void(x.error = grid.reason());
  x.grid = *grid;
  const auto size = quorv::products::OrthoSizeOf(quorv::products::IndexArea(x.grid, kIndexPixel));
  if (!size) return void(x.error = size.reason());
  x.size = *size;
  for (std::size_t k = 0; k < x.images.size(); ++k) {
    const auto step = quorv::products::SamplingStep(static_cast<int>(k), x.images[k], kIndexPixel);
    if (!step) return void(x.error = step.reason());
    x.steps.push_back(*step);
    const auto along = [&](double pixels) { return (static_cast<std::int64_t>(pixels) - 1) / *step + 1; };
    x.samples += along(x.images[k].RawWidth) * along(x.images[k].RawHeight);
  }
  // Both run once, the first run of each, and must agree byte for byte.
  const auto ours = quorv::products::MakeOrthoIndex(x.images, x.grid, kIndexPixel, false, {}, x.memory);
  if (!ours) return void(x.error = "the ortho index was refused: " + ours.reason());
  if (!PeerIndex(x)) return void(x.error = "the sampled rows cannot be read");
  const auto bytes = (*ours)->Bytes();
  if (bytes.size() != x.peer_out.size()) return void(x.error = "the peer's index has another size");
  if (std::memcmp(bytes.data(), x.peer_out.data(), bytes.size()) != 0)
    return void(x.error = "the ortho index differs from the peer's");
  if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }))
    return void(x.error = "the index is empty");
}

IndexSetup& Index() {
  static IndexSetup s;
  static const bool prepared = (PrepareIndex(s), true);
  (void)prepared;
  return s;
}

void IndexCounters(benchmark::State& state, const IndexSetup& s) {
  state.counters["Mpx_per_s"] =
      benchmark::Counter(static_cast<double>(s.samples) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["cells"] = static_cast<double>(s.size.columns) * s.size.rows;
}

void BM_OrthoIndex(benchmark::State& state) {
  IndexSetup& s = Index();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  for (auto _ : state) {
    const auto made = quorv::products::MakeOrthoIndex(s.images, s.grid, kIndexPixel, false, {}, s.memory);
    if (!made) {
      state.SkipWithError("the ortho index was refused");
      break;
    }
    benchmark::DoNotOptimize(made);
  }
  IndexCounters(state, s);
}

void BM_IndexPeer(benchmark::State& state) {
  IndexSetup& s = Index();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  for (auto _ : state) {
    if (!PeerIndex(s)) {
      state.SkipWithError("the sampled rows cannot be read");
      break;
    }
    benchmark::DoNotOptimize(s.peer_out.data());
  }
  IndexCounters(state, s);
}

void BM_IndexSampledRowsOnly(benchmark::State& state) {
  IndexSetup& s = Index();
  if (!s.error.empty()) return state.SkipWithError(s.error.c_str());
  for (auto _ : state) {
    std::array<std::int64_t, 256> counts{};
    if (!CountSampledValues(s, counts)) {
      state.SkipWithError("the sampled rows cannot be read");
      break;
    }
    benchmark::DoNotOptimize(counts);
  }
  IndexCounters(state, s);
}

// 1, 4 and 16 million output pixels, each size beside its peer.
BENCHMARK(BM_OrthoImage)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_OrthoOpenCvRemap)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_OrthoImage)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_OrthoOpenCvRemap)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_OrthoImage)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_OrthoOpenCvRemap)->Arg(4000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_OrthoIndex)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(BM_IndexPeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(BM_IndexSampledRowsOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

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
