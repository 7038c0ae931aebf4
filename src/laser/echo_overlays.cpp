#include "laser/echo_overlays.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <optional>

#include "common/conversions.h"
#include "common/paths.h"
#include "heightmodels/dem_test_plot.h"
#include "overlay/tile_mapping.h"
#include "viewer/jet_color_map.h"

namespace quorv::laser {
namespace {

using photogrammetry::XyzRecord;

// How far from the solution an echo is drawn (horizontally, strictly below).
constexpr double kNearSolution = 150.0;
constexpr double kNearSolution2004 = 1.0;
// 2004: the height added to a second echo, and the heights coloured and drawn.
constexpr float k2004Lift = 0.18f;
constexpr double k2004Low = -0.2;
constexpr double k2004High = 1.0;
constexpr double k2004Clamped = 0.98;
constexpr double k2004DrawnBelow = 2.0;
constexpr photogrammetry::RgbColour kYellow{255, 255, 0};
constexpr int k2004FontSize = 8;
constexpr int k2004DrawWidth = 2;
constexpr int kDrawWidth = 3;
// 2006: only pulses sent from above this height; 2007: only echoes this high above the ground.
constexpr double kSensorAbove = 1000.0;
constexpr double kAboveGround2007 = 6.0;

// The normalised intensity of an echo: [I (R / reference)^exponent + gain_weight I (127.5 - G)],
// then clamped to low .. clamped_high, coloured on low .. high.
struct IntensityRule {
  double reference;
  double exponent;
  double gain_weight;
  double low;
  double high;
  double clamped_high;  // what a value above `high` becomes
};
constexpr IntensityRule k2006Rule{840.0, 2.3, 0.0, 2.0, 250.0, 249.98};
constexpr IntensityRule k2007Rule{780.0, 2.5, 0.045, 30.0, 120.0, 119.98};

double NormalisedIntensity(const IntensityRule& rule, std::int16_t intensity, double range,
                           std::uint8_t gain) {
  const double i = intensity;
  double v = common::RoundHalfEven(i * std::pow(range / rule.reference, rule.exponent) +
                                   rule.gain_weight * i * (127.5 - gain));
  if (v < rule.low) v = rule.low;
  if (v > rule.high) v = rule.clamped_high;
  return v;
}

bool Near(const XyzRecord& echo, const XyzRecord& solution, double distance) {
  const double dx = echo.X - solution.X;
  const double dy = echo.Y - solution.Y;
  return std::sqrt(dy * dy + dx * dx) < distance;
}

// The echoes to draw with their colours, made into dots tile by tile in the order the echoes
// came (so where dots overlap, the later echo shows), in memory kept from overlay to overlay.
class DotBatches {
 public:
  DotBatches(const photogrammetry::ImageSet& images, std::span<const overlay::TileRecord> tiles,
             EchoOverlayMemory& memory)
      : images_(images), tiles_(tiles), echoes_(memory.echoes), ops_(memory.ops) {
    echoes_.clear();
    for (overlay::DrawOp& op : ops_) {
      if (op.coloured_points.capacity() == 0) continue;
      op.coloured_points.clear();
      spare_.push_back(std::move(op.coloured_points));
    }
    ops_.clear();
  }

  void Reserve(std::size_t echoes) { echoes_.reserve(echoes); }

  // The echo, to be drawn into every tile in ramp entry `entry` (1 .. 64) of `ramp`.
  void Add(const XyzRecord& echo, const viewer::JetColorMap& ramp, int entry) {
    echoes_.push_back({echo, ramp[static_cast<std::size_t>(entry - 1)]});
  }

  // Per tile: the settings, then the dots; the steps made (the memory's steps are left empty).
  overlay::DrawOps Ops(const std::function<void(int tile, overlay::DrawOps&)>& settings) {
    const int tile_count = overlay::DrawableTileCount(images_, tiles_);
    for (int j = 0; j < tile_count; ++j) {
      settings(j, ops_);
      std::vector<overlay::ColouredPoint> dots;
      if (!spare_.empty()) {
        dots = std::move(spare_.back());
        spare_.pop_back();
      }
      dots.reserve(echoes_.size());
      const overlay::GroundToTile projection(images_, tiles_, j);
      for (const OverlayEcho& echo : echoes_) {
        const std::optional<photogrammetry::XyRecord> at = projection(echo.at);
        if (!at) continue;
        // One pixel up and left of the projection, as single-precision tile positions.
        const auto x = static_cast<float>(at->X - 1.0);
        const auto y = static_cast<float>(at->Y - 1.0);
        if (std::isfinite(x) && std::isfinite(y)) dots.push_back({x, y, echo.colour});
      }
      if (dots.empty()) {
        spare_.push_back(std::move(dots));
      } else {
        ops_.push_back(overlay::DrawOp::ColouredPointsAt(j, std::move(dots)));
      }
    }
    return std::move(ops_);
  }

 private:
  const photogrammetry::ImageSet& images_;
  std::span<const overlay::TileRecord> tiles_;
  std::vector<OverlayEcho>& echoes_;
  overlay::DrawOps& ops_;
  std::vector<std::vector<overlay::ColouredPoint>> spare_;
};

// The height of an echo above the elevation model; no value where the model has no height
// (outside it, or on a no-data cell) or when it is not a number.
std::optional<double> AboveGround(const heightmodels::RasterHeightModels& models, double x, double y,
                                  double z) {
  const std::optional<double> ground = heightmodels::RasterDemHeight(models, x, y);
  if (!ground) return std::nullopt;
  const double h = z - *ground;
  if (!std::isfinite(h)) return std::nullopt;
  return h;
}

// 2006 and 2007: every slot of every pulse, the tile read as it goes. A tile that gives no
// pulse draws nothing and sets nothing.
EchoOverlay PlotPulses(Campaign campaign, AlsPulseReader& tile, const XyzRecord& solution,
                       const heightmodels::RasterHeightModels& models, const viewer::JetColorMap& ramp,
                       DotBatches& dots) {
  const IntensityRule& rule = campaign == Campaign::k2006 ? k2006Rule : k2007Rule;
  EchoOverlay overlay;
  // Room for every slot of every pulse; only what the echoes drawn fill is touched.
  dots.Reserve(static_cast<std::size_t>(tile.Count()) * kEchoSlots);
  bool read = false;
  while (const std::optional<AlsPulseRecord> next = tile.Next()) {
    read = true;
    const AlsPulseRecord& pulse = *next;
    for (std::size_t k = 0; k < kEchoSlots; ++k) {
      const XyzRecord& echo = pulse.Echoes[k];
      const double range = pulse.Ranges[k];
      if (!photogrammetry::Finite(echo) || !(range > 0.0) || !std::isfinite(range)) continue;
      if (!Near(echo, solution, kNearSolution)) continue;
      if (campaign == Campaign::k2006) {
        if (!(pulse.SensorXYZ.Z > kSensorAbove)) continue;
      } else {
        const std::optional<double> h = AboveGround(models, echo.X, echo.Y, echo.Z);
        if (!h || !(*h > kAboveGround2007) || pulse.EchoCount != 1) continue;
      }
      const double v = NormalisedIntensity(rule, pulse.Intensities[k], range, pulse.Gain);
      dots.Add(echo, ramp, viewer::JetColorEntry(v, rule.low, rule.high));
      ++overlay.echoes_drawn;
    }
  }
  if (!read) return overlay;
  overlay.ops =
      dots.Ops([](int j, overlay::DrawOps& ops) { ops.push_back(overlay::DrawOp::Width(j, kDrawWidth)); });
  return overlay;
}

// 2004: the second echo of every pulse, read block by block.
EchoOverlay Plot2004Pulses(Als2004Tile& tile, const XyzRecord& solution,
                           const heightmodels::RasterHeightModels& models, const viewer::JetColorMap& ramp,
                           DotBatches& dots) {
  constexpr std::int64_t kBlock = 4096;
  EchoOverlay overlay;
  bool settings = false;  // a pulse came near enough to set the tiles' drawing settings
  std::vector<Als2004PulseRecord> block;
  for (std::int64_t first = 1; first <= tile.Count(); first += kBlock) {
    if (!tile.ReadAls2004Pulses(first, static_cast<std::size_t>(std::min(kBlock, tile.Count() - first + 1)),
                                block)) {
      break;
    }
    for (const Als2004PulseRecord& pulse : block) {
      const float z = pulse.EchoB.Z + k2004Lift;
      const XyzRecord echo{pulse.EchoB.X, pulse.EchoB.Y, z};
      if (!photogrammetry::Finite(echo) || !Near(echo, solution, kNearSolution2004)) continue;
      const std::optional<double> h = AboveGround(models, echo.X, echo.Y, echo.Z);
      if (!h) continue;
      double v = *h;
      if (v < 0.0) v = 0.0;
      if (v > k2004High) v = k2004Clamped;
      if (!(v < k2004High)) continue;
      settings = true;
      if (*h < k2004DrawnBelow) {
        dots.Add(echo, ramp, viewer::JetColorEntry(v, k2004Low, k2004High));
        ++overlay.echoes_drawn;
      }
    }
  }
  overlay.ops = dots.Ops([settings](int j, overlay::DrawOps& ops) {
    if (!settings) return;
    ops.push_back(overlay::DrawOp::Fore(j, kYellow));
    ops.push_back(overlay::DrawOp::Font(j, k2004FontSize));
    ops.push_back(overlay::DrawOp::Bold(j, false));
    ops.push_back(overlay::DrawOp::Width(j, k2004DrawWidth));
  });
  return overlay;
}

}  // namespace

common::OrRefusal<EchoOverlay> PlotAlsEchoes(Campaign campaign, const XyzRecord& solution,
                                             const heightmodels::RasterHeightModels& height_models,
                                             const photogrammetry::ImageSet& images,
                                             std::span<const overlay::TileRecord> tiles) {
  EchoOverlayMemory memory;
  return PlotAlsEchoes(campaign, solution, height_models, images, tiles, memory);
}

common::OrRefusal<EchoOverlay> PlotAlsEchoes(Campaign campaign, const XyzRecord& solution,
                                             const heightmodels::RasterHeightModels& height_models,
                                             const photogrammetry::ImageSet& images,
                                             std::span<const overlay::TileRecord> tiles,
                                             EchoOverlayMemory& memory) {
  if (campaign != Campaign::k2006 && !height_models.RasterDemLoaded) {
    return common::Refusal{std::string(heightmodels::kReadRasterDemFirst)};
  }
  const viewer::JetColorMap ramp = viewer::ReadJetColorMap(common::MapPath(viewer::kJetColorMapFile));
  const std::string prefix = GetAlsTileDirectory(campaign);
  const CampaignTiles& grid = TilesOf(campaign);
  const std::string name = AlsTileName(solution.X, solution.Y, grid.origin_x, grid.origin_y);
  if (name.empty()) return EchoOverlay{};
  const std::string path = AlsTileProgramPath(prefix, name);
  const std::filesystem::path file = AlsTileFile(path);
  DotBatches dots(images, tiles, memory);
  EchoOverlay overlay;
  bool damaged = false;
  if (campaign == Campaign::k2004) {
    Als2004Tile tile(file);
    overlay = Plot2004Pulses(tile, solution, height_models, ramp, dots);
    damaged = tile.Damaged();
  } else {
    AlsPulseReader tile(file);
    overlay = PlotPulses(campaign, tile, solution, height_models, ramp, dots);
    damaged = tile.Damaged();
  }
  if (damaged) overlay.damaged_tiles.push_back(path);
  return overlay;
}

}  // namespace quorv::laser
