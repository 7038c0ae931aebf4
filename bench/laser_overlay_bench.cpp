// The 2006 echo overlay of a tile of 200,000 pulses into nine views of 1400 x 1400: the
// overlay's drawing steps made and carried out on the nine views' drawings, beside a peer that
// draws the same dots itself: it loads the same tile into a list it keeps, picks and colours the
// echoes as the overlay does, projects each into every view and fills its 3 x 3 square of 32-bit
// pixels in the view's pixel array, in the echoes' order. Before timing, every pixel of the nine
// drawings must equal the peer's. Both sides draw over what they drew before (the same pixels
// again), run a few times untimed first, then a fixed number of times. The overlay's time is
// what a user waits for the dots after choosing the command. Everything is made once in a
// temporary data root and removed at the end.

#include <unistd.h>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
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

// What the window does: the overlay made in the memory it keeps, drawn, its steps handed back.
void Overlay(const Data& data, laser::EchoOverlayMemory& memory, Views& views) {
  auto overlay = laser::PlotAlsEchoes(laser::Campaign::k2006, data.solution, data.models, data.images,
                                      data.tiles, memory);
  if (!overlay) std::abort();
  quorv::shell::ApplyDrawOps(overlay->ops, views.pointers);
  memory.ops = std::move(overlay->ops);
}

// The peer's nine views: ARGB32 premultiplied pixels, rows of kEdge, all transparent at first.
using PeerViews = std::vector<std::vector<std::uint32_t>>;

PeerViews TransparentPeerViews() {
  return PeerViews(kViews, std::vector<std::uint32_t>(static_cast<std::size_t>(kEdge) * kEdge, 0u));
}

// The pixel nearest a single-precision position, halves going up; none far outside a view.
std::optional<int> PeerPixel(double position) {
  const auto single = static_cast<double>(static_cast<float>(position));
  if (!(std::fabs(single) <= 1.0e6)) return std::nullopt;
  return static_cast<int>(std::floor(single + 0.5));
}

// The peer: the tile loaded, then each echo within 150 m of a pulse sent from above 1000 m
// coloured and its dot drawn into every view, the dot one pixel up and left of the projection.
void Peer(const Data& data, laser::AlsTile& tile, PeerViews& views) {
  laser::LoadAlsTile(data.tile_file, tile);
  for (const laser::AlsPulseRecord& p : tile.pulses) {
    if (!(p.SensorXYZ.Z > 1000.0)) continue;
    for (std::size_t k = 0; k < 4; ++k) {
      const photogrammetry::XyzRecord& e = p.Echoes[k];
      const double range = p.Ranges[k];
      if (!std::isfinite(e.X) || !std::isfinite(e.Y) || !std::isfinite(e.Z) || !(range > 0.0) ||
          !std::isfinite(range)) {
        continue;
      }
      const double dx = e.X - data.solution.X;
      const double dy = e.Y - data.solution.Y;
      if (!(std::sqrt(dy * dy + dx * dx) < 150.0)) continue;
      double v = std::nearbyint(p.Intensities[k] * std::pow(range / 840.0, 2.3));
      v = v < 2.0 ? 2.0 : (v > 250.0 ? 249.98 : v);
      const photogrammetry::RgbColour rgb =
          data.ramp[static_cast<std::size_t>(quorv::viewer::JetColorEntry(v, 2.0, 250.0) - 1)];
      const std::uint32_t colour = 0xFF000000u | static_cast<std::uint32_t>(rgb.red) << 16 |
                                   static_cast<std::uint32_t>(rgb.green) << 8 | rgb.blue;
      for (std::size_t j = 0; j < kViews; ++j) {
        const photogrammetry::ImageRecord& r = data.images.ImageRecords[j];
        const quorv::overlay::TileRecord& t = data.tiles[j];
        const auto pixel = photogrammetry::ProjectToPixel(r, data.images.RotationMatrices[j], e.X, e.Y, e.Z);
        if (!pixel) continue;
        const std::optional<int> x = PeerPixel((pixel->X - (t.FirstColumn + r.ColumnOffset)) * t.ZoomX - 1.0);
        const std::optional<int> y =
            PeerPixel(((r.FullHeight - 1 - pixel->Y) - (t.FirstRow + r.RowOffset)) * t.ZoomY - 1.0);
        if (!x || !y) continue;
        std::uint32_t* const view = views[j].data();
        for (int row = std::max(*y - 1, 0); row <= std::min(*y + 1, kEdge - 1); ++row) {
          for (int column = std::max(*x - 1, 0); column <= std::min(*x + 1, kEdge - 1); ++column)
            view[static_cast<std::size_t>(row) * kEdge + static_cast<std::size_t>(column)] = colour;
        }
      }
    }
  }
}

// True when every pixel of the drawn views equals the peer's.
bool SamePixels(const Views& drawn, const PeerViews& peer) {
  for (std::size_t j = 0; j < kViews; ++j) {
    const QImage& image = drawn.surfaces[j].Drawing();
    for (int y = 0; y < kEdge; ++y) {
      const auto* const line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
      for (int x = 0; x < kEdge; ++x) {
        if (line[x] != peer[j][static_cast<std::size_t>(y) * kEdge + static_cast<std::size_t>(x)]) {
          std::fprintf(stderr, "view %zu: pixel %d, %d is %08x, the peer's %08x\n", j, x, y, line[x],
                       peer[j][static_cast<std::size_t>(y) * kEdge + static_cast<std::size_t>(x)]);
          return false;
        }
      }
    }
  }
  return true;
}

std::int64_t DrawnEchoes(const Data& data, laser::EchoOverlayMemory& memory) {
  auto overlay = laser::PlotAlsEchoes(laser::Campaign::k2006, data.solution, data.models, data.images,
                                      data.tiles, memory);
  if (!overlay) return -1;
  memory.ops = std::move(overlay->ops);
  return overlay->echoes_drawn;
}

// Runs before timing, on each side, after the first run that the check compares.
constexpr int kWarmUpRuns = 2;
constexpr int kTimedRuns = 20;

void OverlayIntoNineViews(benchmark::State& state) {
  const Data& data = TheData();
  laser::EchoOverlayMemory memory;
  Views views;
  Overlay(data, memory, views);
  laser::AlsTile tile;
  PeerViews peer = TransparentPeerViews();
  Peer(data, tile, peer);
  if (!SamePixels(views, peer)) {
    state.SkipWithError("the overlay's pixels differ from the peer's");
    return;
  }
  for (int k = 0; k < kWarmUpRuns; ++k) Overlay(data, memory, views);
  for (auto _ : state) Overlay(data, memory, views);
  state.counters["dots"] = static_cast<double>(DrawnEchoes(data, memory) * kViews);
}

void PeerIntoNineViews(benchmark::State& state) {
  const Data& data = TheData();
  laser::AlsTile tile;
  PeerViews peer = TransparentPeerViews();
  for (int k = 0; k < 1 + kWarmUpRuns; ++k) Peer(data, tile, peer);
  for (auto _ : state) {
    Peer(data, tile, peer);
    benchmark::DoNotOptimize(peer.data());
  }
}

// The drawing steps alone, not carried out: where the overlay's time goes.
void OverlayStepsOnly(benchmark::State& state) {
  const Data& data = TheData();
  laser::EchoOverlayMemory memory;
  for (int k = 0; k < kWarmUpRuns; ++k) benchmark::DoNotOptimize(DrawnEchoes(data, memory));
  for (auto _ : state) benchmark::DoNotOptimize(DrawnEchoes(data, memory));
}

// The drawing steps made once and carried out alone: the other part of the overlay's time.
void OverlayStepsCarriedOut(benchmark::State& state) {
  const Data& data = TheData();
  const auto overlay =
      laser::PlotAlsEchoes(laser::Campaign::k2006, data.solution, data.models, data.images, data.tiles);
  if (!overlay) std::abort();
  Views views;
  for (int k = 0; k < kWarmUpRuns; ++k) quorv::shell::ApplyDrawOps(overlay->ops, views.pointers);
  for (auto _ : state) quorv::shell::ApplyDrawOps(overlay->ops, views.pointers);
}

BENCHMARK(OverlayIntoNineViews)->Unit(benchmark::kMillisecond)->Iterations(kTimedRuns);
BENCHMARK(PeerIntoNineViews)->Unit(benchmark::kMillisecond)->Iterations(kTimedRuns);
BENCHMARK(OverlayStepsOnly)->Unit(benchmark::kMillisecond)->Iterations(kTimedRuns);
BENCHMARK(OverlayStepsCarriedOut)->Unit(benchmark::kMillisecond)->Iterations(kTimedRuns);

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
