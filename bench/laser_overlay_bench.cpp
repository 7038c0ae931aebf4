// The 2006 echo overlay of a tile of 200,000 pulses into nine views of 1400 x 1400: the
// overlay's drawing steps made and carried out on the nine views' drawings, beside a direct peer
// that draws the same dots itself: it reads the tile in blocks of records with pread, takes from
// each record only the fields the overlay uses, keeps the echoes it picks with their colours,
// then draws view by view, projecting each echo inline and filling its 3 x 3 square of 32-bit
// pixels in the view's pixel array, in the echoes' order. Before timing, every pixel of the nine
// drawings must equal the peer's. Both sides draw over what they drew before (the same pixels
// again), run a few times untimed first, then a fixed number of times; "SideBySide" takes the
// two in turn (see in_turn.h). The overlay's time is what a user waits for the dots after
// choosing the command. Everything is made once in a temporary data root and removed at the end.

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
#include "in_turn.h"
#include "laser/als_records.h"
#include "laser/als_tiles.h"
#include "laser/echo_overlays.h"
#include "overlay/tile_record.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_set.h"
#include "pulse_records.h"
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

constexpr std::size_t kBlockRecords = 1024;

// An echo the peer draws: its position and its colour.
struct PeerEcho {
  double x, y, z;
  std::uint32_t colour;
};

class DirectPeer {
 public:
  explicit DirectPeer(const Data& data) : data_(data), block_(kBlockRecords * quorv::bench::kPulseBytes) {}

  void Draw(PeerViews& views) {
    ReadEchoes();
    for (std::size_t j = 0; j < kViews; ++j) DrawView(j, views[j].data());
  }

 private:
  // The echoes within 150 m of a pulse sent from above 1000 m, coloured, in the tile's order.
  void ReadEchoes() {
    echoes_.clear();
    if (!quorv::bench::ForEachPulseRecord(data_.tile_file, block_,
                                          [this](const std::uint8_t* record) { PickEchoes(record); })) {
      std::abort();
    }
  }

  void PickEchoes(const std::uint8_t* record) {
    using quorv::bench::Field;
    if (!(Field<double>(record, quorv::bench::kSensorAt + 16) > 1000.0)) return;
    for (std::size_t k = 0; k < 4; ++k) {
      const double x = Field<double>(record, quorv::bench::kEchoesAt + 24 * k);
      const double y = Field<double>(record, quorv::bench::kEchoesAt + 24 * k + 8);
      const double z = Field<double>(record, quorv::bench::kEchoesAt + 24 * k + 16);
      const double range = Field<double>(record, quorv::bench::kRangesAt + 8 * k);
      if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !(range > 0.0) ||
          !std::isfinite(range))
        continue;
      const double dx = x - data_.solution.X;
      const double dy = y - data_.solution.Y;
      if (!(std::sqrt(dy * dy + dx * dx) < 150.0)) continue;
      double v = std::nearbyint(Field<std::int16_t>(record, quorv::bench::kIntensitiesAt + 2 * k) *
                                std::pow(range / 840.0, 2.3));
      v = v < 2.0 ? 2.0 : (v > 250.0 ? 249.98 : v);
      const photogrammetry::RgbColour rgb =
          data_.ramp[static_cast<std::size_t>(quorv::viewer::JetColorEntry(v, 2.0, 250.0) - 1)];
      echoes_.push_back({x, y, z,
                         0xFF000000u | static_cast<std::uint32_t>(rgb.red) << 16 |
                             static_cast<std::uint32_t>(rgb.green) << 8 | rgb.blue});
    }
  }

  // Each echo projected into view j (the camera, then the affine to pixels) and its dot, one
  // pixel up and left of the projection, filled.
  void DrawView(std::size_t j, std::uint32_t* view) const {
    const photogrammetry::ImageRecord& r = data_.images.ImageRecords[j];
    const photogrammetry::RotationMatrix& m = data_.images.RotationMatrices[j];  // column after column
    const quorv::overlay::TileRecord& t = data_.tiles[j];
    const double c = r.CameraConstant;
    const double first_column = t.FirstColumn + r.ColumnOffset;
    const double first_row = t.FirstRow + r.RowOffset;
    const double last_row = r.FullHeight - 1;
    for (const PeerEcho& e : echoes_) {
      const double dx = e.x - r.X0;
      const double dy = e.y - r.Y0;
      const double dz = e.z - r.Z0;
      const double q = (c == 0.0) ? 0.0 : m[6] * dx + m[7] * dy + m[8] * dz;
      double u = 0.0, v = 0.0;
      if (q != 0.0) {
        u = -c * (m[0] * dx + m[1] * dy + m[2] * dz) / q;
        v = -c * (m[3] * dx + m[4] * dy + m[5] * dz) / q;
        if (!std::isfinite(u) || !std::isfinite(v)) continue;
      }
      const double column = r.A1 * u + r.A2 * v + r.A0;
      const double row = r.B1 * u + r.B2 * v + r.B0;
      if (!std::isfinite(column) || !std::isfinite(row)) continue;
      const std::optional<int> x = PeerPixel((column - first_column) * t.ZoomX - 1.0);
      const std::optional<int> y = PeerPixel(((last_row - row) - first_row) * t.ZoomY - 1.0);
      if (!x || !y) continue;
      for (int py = std::max(*y - 1, 0); py <= std::min(*y + 1, kEdge - 1); ++py) {
        for (int px = std::max(*x - 1, 0); px <= std::min(*x + 1, kEdge - 1); ++px)
          view[static_cast<std::size_t>(py) * kEdge + static_cast<std::size_t>(px)] = e.colour;
      }
    }
  }

  const Data& data_;
  std::vector<std::uint8_t> block_;
  std::vector<PeerEcho> echoes_;
};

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

// Both sides with what each keeps between runs: the overlay's memory and drawings, the peer and
// its pixel arrays.
struct BothSides {
  const Data& data = TheData();
  laser::EchoOverlayMemory memory;
  Views views;
  DirectPeer peer{data};
  PeerViews peer_views = TransparentPeerViews();

  void Ours() { Overlay(data, memory, views); }
  void Theirs() {
    peer.Draw(peer_views);
    benchmark::DoNotOptimize(peer_views.data());
  }
  // Each side run once and every pixel compared; false (the state told why) when they differ.
  bool CheckedEqual(benchmark::State& state) {
    Ours();
    Theirs();
    if (SamePixels(views, peer_views)) return true;
    state.SkipWithError("the overlay's pixels differ from the peer's");
    return false;
  }
};

void OverlayIntoNineViews(benchmark::State& state) {
  BothSides sides;
  if (!sides.CheckedEqual(state)) return;
  for (int k = 0; k < kWarmUpRuns; ++k) sides.Ours();
  for (auto _ : state) sides.Ours();
  state.counters["dots"] = static_cast<double>(DrawnEchoes(sides.data, sides.memory) * kViews);
}

void PeerIntoNineViews(benchmark::State& state) {
  DirectPeer peer(TheData());
  PeerViews views = TransparentPeerViews();
  for (int k = 0; k < 1 + kWarmUpRuns; ++k) peer.Draw(views);
  for (auto _ : state) {
    peer.Draw(views);
    benchmark::DoNotOptimize(views.data());
  }
}

void SideBySide(benchmark::State& state) {
  BothSides sides;
  if (!sides.CheckedEqual(state)) return;
  for (int k = 0; k < kWarmUpRuns; ++k) {
    sides.Ours();
    sides.Theirs();
  }
  quorv::bench::TakeInTurn(
      state, [&sides] { sides.Ours(); }, [&sides] { sides.Theirs(); });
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
BENCHMARK(SideBySide)->Unit(benchmark::kMillisecond)->Iterations(kTimedRuns);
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
