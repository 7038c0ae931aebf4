// The 2006 echo overlay of a tile of 200,000 pulses into nine views of 1400 x 1400: the
// overlay's drawing steps made and carried out on the nine views' drawings, beside a plain loop
// that loads the same tile, projects every echo the overlay draws and writes its colour entry
// into nine byte arrays of the views' size. Before timing, every pixel the loop wrote must be
// drawn in the views, and every pixel drawn must lie within a dot's reach of one the loop
// wrote (inside the views' two outer rows and columns). The overlay's time is what a user waits for the dots
// after choosing the command. Everything is made once in a temporary data root and removed at the end.

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/paths.h"
#include "heightmodels/raster_model.h"
#include "laser/als_records.h"
#include "laser/als_tiles.h"
#include "laser/echo_overlays.h"
#include "overlay/tile_record.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_set.h"
#include "ui/shell/drawing_surface.h"
#include "viewer/jet_color_map.h"

namespace {

namespace fs = std::filesystem;
namespace laser = quorv::laser;
namespace photogrammetry = quorv::photogrammetry;

constexpr int kPulses = 200000;
constexpr int kViews = 9;
constexpr int kEdge = 1400;
constexpr double kX0 = 2516400.0;  // the tile 064_067
constexpr double kY0 = 6856700.0;
constexpr double kGround = 120.0;

bool WriteBytes(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  return std::fclose(out) == 0 && written;
}

struct Data {
  fs::path tile_file;
  photogrammetry::ImageSet images;
  std::array<quorv::overlay::TileRecord, kViews> tiles{};
  quorv::heightmodels::RasterHeightModels models;
  photogrammetry::XyzRecord solution{kX0 + 50.0, kY0 + 50.0, kGround};
  quorv::viewer::JetColorMap ramp{};

  Data() {
    std::string ramp_text;
    for (int k = 1; k <= 64; ++k) ramp_text += std::to_string(k) + ",100,200\r\n";
    if (!WriteBytes(quorv::common::MapPath("c:\\data\\JetColorMAP.csv"), ramp_text) ||
        !WriteBytes(quorv::common::MapPath("c:\\data\\als2006_path.hdr"), "\"d:\\l2006\\\"\r\n")) {
      std::abort();
    }
    ramp = quorv::viewer::ReadJetColorMap(quorv::common::MapPath(quorv::viewer::kJetColorMapFile));
    // Pulses of one to four echoes over the tile, sent from 1600 m.
    std::uint64_t state = 88172645463325252ULL;
    const auto next = [&state] {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      return state;
    };
    std::vector<laser::AlsPulseRecord> pulses(kPulses);
    for (laser::AlsPulseRecord& p : pulses) {
      const std::uint64_t roll = next() % 100;
      p.EchoCount = roll < 60 ? 1 : roll < 90 ? 2 : roll < 98 ? 3 : 4;
      const double x = kX0 + static_cast<double>(next() % 10000) / 100.0;
      const double y = kY0 + static_cast<double>(next() % 10000) / 100.0;
      double z = kGround + static_cast<double>(next() % 2500) / 100.0;
      for (int m = 1; m <= p.EchoCount; ++m) {
        const auto slot = static_cast<std::size_t>(laser::EchoSlot(m));
        p.Echoes[slot] = {x + 0.1 * m, y, z};
        p.Intensities[slot] = static_cast<std::int16_t>(next() % 120);
        p.Ranges[slot] = 1600.0 - z;
        z = std::max(kGround, z - static_cast<double>(next() % 800) / 100.0);
      }
      p.SensorXYZ = {x, y, 1600.0};
    }
    tile_file = quorv::common::MapPath("d:\\l2006\\064_067.bin");
    if (!WriteBytes(tile_file, laser::EncodeAlsTile(pulses))) std::abort();
    // Nine vertical cameras 1000 m above the ground, 20 m apart, each view 1400 pixels (140 m)
    // about the image centre.
    for (int i = 0; i < kViews; ++i) {
      photogrammetry::ImageRecord& r = images.ImageRecords[static_cast<std::size_t>(i)];
      r.ImageId = i + 1;
      r.CameraConstant = 0.1;
      r.X0 = solution.X + 20.0 * (i % 3 - 1);
      r.Y0 = solution.Y + 20.0 * (i / 3 - 1);
      r.Z0 = kGround + 1000.0;
      r.A1 = 1e5;
      r.A0 = 5000.0;
      r.B2 = 1e5;
      r.B0 = 5000.0;
      r.FullWidth = 10000;
      r.FullHeight = 10000;
      photogrammetry::ComputeRotationMatrix(images, i);
      tiles[static_cast<std::size_t>(i)] = {5000 - kEdge / 2, 5000 - kEdge / 2, kEdge, kEdge, 1.0, 1.0};
    }
    images.ImageCount = kViews;
  }
};

Data& TheData() {
  static Data data;
  return data;
}

// The nine views' drawings, transparent.
struct Views {
  std::vector<quorv::shell::DrawingSurface> surfaces;
  std::array<quorv::shell::DrawingSurface*, kViews> pointers{};
  Views() {
    surfaces.reserve(kViews);
    for (int i = 0; i < kViews; ++i) {
      surfaces.emplace_back(quorv::shell::DrawingSurface::Positions::kWholePixels);
      QImage image(kEdge, kEdge, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      surfaces.back().SetDrawing(image);
      pointers[static_cast<std::size_t>(i)] = &surfaces.back();
    }
  }
};

void Overlay(const Data& data, Views& views) {
  const auto overlay =
      laser::PlotAlsEchoes(laser::Campaign::k2006, data.solution, data.models, data.images, data.tiles);
  if (!overlay) std::abort();
  quorv::shell::ApplyDrawOps(overlay->ops, views.pointers);
}

// The plain loop: the tile loaded, then each echo within 150 m of a pulse sent from above 1000 m
// coloured and written into every view's bytes.
void PlainLoop(const Data& data, laser::AlsTile& tile, std::vector<std::vector<std::uint8_t>>& views) {
  laser::LoadAlsTile(data.tile_file, tile);
  for (const laser::AlsPulseRecord& p : tile.pulses) {
    if (!(p.SensorXYZ.Z > 1000.0)) continue;
    for (std::size_t k = 0; k < 4; ++k) {
      const photogrammetry::XyzRecord& e = p.Echoes[k];
      const double range = p.Ranges[k];
      if (!(range > 0.0) || std::hypot(e.X - data.solution.X, e.Y - data.solution.Y) >= 150.0) continue;
      double v = std::nearbyint(p.Intensities[k] * std::pow(range / 840.0, 2.3));
      v = v < 2.0 ? 2.0 : (v > 250.0 ? 249.98 : v);
      const auto entry = static_cast<std::uint8_t>(quorv::viewer::JetColorEntry(v, 2.0, 250.0));
      for (std::size_t j = 0; j < kViews; ++j) {
        const auto pixel = photogrammetry::ProjectToPixel(data.images.ImageRecords[j],
                                                          data.images.RotationMatrices[j], e.X, e.Y, e.Z);
        if (!pixel) continue;
        const photogrammetry::ImageRecord& r = data.images.ImageRecords[j];
        const auto x = std::lround(static_cast<float>((pixel->X - data.tiles[j].FirstColumn) - 1.0));
        const auto y =
            std::lround(static_cast<float>((r.FullHeight - 1 - pixel->Y - data.tiles[j].FirstRow) - 1.0));
        if (x >= 0 && y >= 0 && x < kEdge && y < kEdge)
          views[j][static_cast<std::size_t>(y * kEdge + x)] = entry;
      }
    }
  }
}

// True when the drawn views and the loop's bytes agree (see the head of the file).
bool SameDots(const Views& drawn, const std::vector<std::vector<std::uint8_t>>& loop) {
  for (std::size_t j = 0; j < kViews; ++j) {
    const QImage& image = drawn.surfaces[j].Drawing();
    std::vector<std::uint8_t> near(static_cast<std::size_t>(kEdge * kEdge), 0);
    for (int y = 0; y < kEdge; ++y) {
      for (int x = 0; x < kEdge; ++x) {
        if (loop[j][static_cast<std::size_t>(y * kEdge + x)] == 0) continue;
        if (qAlpha(image.pixel(x, y)) == 0) {
          std::fprintf(stderr, "view %zu: the loop's pixel %d, %d is not drawn\n", j, x, y);
          return false;
        }
        for (int dy = -2; dy <= 2; ++dy) {
          for (int dx = -2; dx <= 2; ++dx) {
            if (x + dx >= 0 && y + dy >= 0 && x + dx < kEdge && y + dy < kEdge)
              near[static_cast<std::size_t>((y + dy) * kEdge + x + dx)] = 1;
          }
        }
      }
    }
    // (A dot just outside the view reaches into its two outer rows and columns.)
    for (int y = 2; y < kEdge - 2; ++y) {
      for (int x = 2; x < kEdge - 2; ++x) {
        if (qAlpha(image.pixel(x, y)) != 0 && near[static_cast<std::size_t>(y * kEdge + x)] == 0) {
          std::fprintf(stderr, "view %zu: pixel %d, %d is drawn far from the loop's\n", j, x, y);
          return false;
        }
      }
    }
  }
  return true;
}

std::int64_t DrawnEchoes(const Data& data) {
  const auto overlay =
      laser::PlotAlsEchoes(laser::Campaign::k2006, data.solution, data.models, data.images, data.tiles);
  return overlay ? overlay->echoes_drawn : -1;
}

void OverlayIntoNineViews(benchmark::State& state) {
  const Data& data = TheData();
  Views views;
  Overlay(data, views);
  laser::AlsTile tile;
  std::vector<std::vector<std::uint8_t>> loop(kViews, std::vector<std::uint8_t>(kEdge * kEdge, 0));
  PlainLoop(data, tile, loop);
  if (!SameDots(views, loop)) {
    state.SkipWithError("the overlay's dots differ from the plain loop's");
    return;
  }
  for (auto _ : state) Overlay(data, views);
  state.counters["dots"] = static_cast<double>(DrawnEchoes(data) * kViews);
}

// The drawing steps alone, not carried out: where the overlay's time goes.
void OverlayStepsOnly(benchmark::State& state) {
  const Data& data = TheData();
  for (auto _ : state) benchmark::DoNotOptimize(DrawnEchoes(data));
}

// The drawing steps made once and carried out alone: the other part of the overlay's time.
void OverlayStepsCarriedOut(benchmark::State& state) {
  const Data& data = TheData();
  const auto overlay =
      laser::PlotAlsEchoes(laser::Campaign::k2006, data.solution, data.models, data.images, data.tiles);
  if (!overlay) std::abort();
  Views views;
  for (auto _ : state) quorv::shell::ApplyDrawOps(overlay->ops, views.pointers);
}

void PlainLoopIntoNineArrays(benchmark::State& state) {
  const Data& data = TheData();
  laser::AlsTile tile;
  std::vector<std::vector<std::uint8_t>> loop(kViews, std::vector<std::uint8_t>(kEdge * kEdge, 0));
  for (auto _ : state) {
    PlainLoop(data, tile, loop);
    benchmark::DoNotOptimize(loop.data());
  }
}

BENCHMARK(OverlayIntoNineViews)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OverlayStepsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OverlayStepsCarriedOut)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PlainLoopIntoNineArrays)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const fs::path root = fs::temp_directory_path() / ("quorv-overlay-bench-" + std::to_string(::getpid()));
  fs::create_directories(root / "c" / "data");
  ::setenv("QUORVELT_ROOT", root.c_str(), 1);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication qt(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(root);
  return 0;
}
