/*
 * Supplies the crown commands with laser echoes: it loads the tile under a position, finds the
 * ground under an echo and turns the echoes of a square into coloured dots. CrownEchoGround is the
 * common filter, used by the plot here and by CollectCrownEchoes, so both pass over the same
 * groundless echoes. The plot groups its dots by view and colour before it emits them, which keeps
 * the list of drawing steps short.
 */
#include "laser/crown_echoes.h"

#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "common/conversions.h"
#include "common/number_format.h"

namespace quorv::laser {
namespace {

// Echoes at most this high above ground (rounded to whole metres) are not plotted; from the
// ceiling on they share the top colour.
constexpr std::int64_t kPlotFloor = 10;
constexpr std::int64_t kPlotCeiling = 25;
constexpr int kPlotWidth = 3;
// Bytes of one packed pulse record, as the density message counts them.
constexpr std::int64_t kPulseRecordBytes = 207;

}  // namespace

CrownTile Load2006TileAt(double X, double Y) {
  CrownTile result;
  const std::string prefix = GetAlsTileDirectory(Campaign::k2006);
  const std::string name = AlsTileName(X, Y, kAlsOriginX, kAlsOriginY);
  // A position without a tile gives an empty path and a tile that was never loaded, which is how
  // callers come to find no echoes.
  if (name.empty()) return result;
  result.path = AlsTileProgramPath(prefix, name);
  LoadAlsTile(AlsTileFile(result.path), result.tile);
  return result;
}

std::optional<float> CrownEchoGround(const heightmodels::RasterHeightModels& models,
                                     const photogrammetry::XyzRecord& echo) {
  if (!photogrammetry::Finite(echo)) return std::nullopt;
  const std::optional<double> ground = heightmodels::RasterDemHeight(models, echo.X, echo.Y);
  if (!ground) return std::nullopt;
  const auto cell = static_cast<float>(*ground);  // a cell's own single-precision value
  // Tested in single precision because OrderCrownPoints sorts such heights, and a value that is
  // not a number would upset the order.
  if (!std::isfinite(static_cast<float>(echo.Z) - cell)) return std::nullopt;
  return cell;
}

std::vector<std::string> DamagedTiles(const CrownTile& tile) {
  if (!tile.tile.damaged) return {};
  return {tile.path};
}

common::Refusal RefusalAfterRead(std::string_view reason, const CrownTile& tile) {
  std::string text(reason);
  if (tile.tile.damaged) text += "\n" + DamagedTilesMessage({tile.path});
  return common::Refusal{text};
}

bool InAllometrySquare(const photogrammetry::XyzRecord& echo, double Xs, double Ys) {
  // A coordinate that is not a number fails its comparison, so the echo counts as outside.
  return std::abs(echo.X - Xs) < 25.0 && std::abs(echo.Y - Ys) < 25.0;
}

std::string LidarDensityText(std::int64_t pulses) {
  // Dividing by 10000 gives pulses per m2 for a tile of 10 000 m2.
  return "Lidar density " + common::FormatGeneral(static_cast<double>(pulses) / 10000.0) +
         " pulses per m2 = " +
         common::FormatGeneral(static_cast<double>(pulses * kPulseRecordBytes) / 1000.0) + " Kbytes";
}

int AllometryRampEntry(std::int64_t height) {
  if (height > kPlotCeiling) height = kPlotCeiling;
  // Height 11 gives 112.2, rounded to 112, and so entry 28. Height 25 gives 255, which is lowered
  // to 253 and ends at entry 63.
  auto ci = static_cast<std::int64_t>(common::RoundHalfEven(static_cast<double>(height) * 255.0 / 25.0));
  if (ci > 254) ci = 253;
  return static_cast<int>(common::RoundHalfEven(static_cast<double>(ci) / 4.0));
}

overlay::DrawOps AllometryEchoPlot(const AlsTile& tile, double Xs, double Ys,
                                   const heightmodels::RasterHeightModels& models,
                                   const viewer::JetColorMap& ramp, const CrownViews& views) {
  const int count = CrownViewCount(views);
  overlay::DrawOps ops;
  for (int i = 0; i < count; ++i) ops.push_back(overlay::DrawOp::Width(i, kPlotWidth));
  // Dots gathered per view and ramp entry, so that a view draws one batch a colour.
  std::vector<std::vector<std::vector<photogrammetry::XyRecord>>> dots(
      static_cast<std::size_t>(count), std::vector<std::vector<photogrammetry::XyRecord>>(ramp.size()));
  for (const AlsPulseRecord& pulse : tile.pulses) {
    for (const photogrammetry::XyzRecord& echo : pulse.Echoes) {
      if (!(echo.X > 1.0) || !InAllometrySquare(echo, Xs, Ys)) continue;
      const std::optional<float> ground = CrownEchoGround(models, echo);
      if (!ground) continue;
      // Halves go to the even metre, so 10.5 becomes 10 and is not plotted, while 10.6 becomes 11
      // and is.
      const double above = common::RoundHalfEven(echo.Z - static_cast<double>(*ground));
      if (!std::isfinite(above) || !(above > static_cast<double>(kPlotFloor))) continue;
      // Very large heights are replaced before the cast, since a double beyond the integer's range
      // has no defined conversion.
      const auto entry = static_cast<std::size_t>(
          AllometryRampEntry(above > 1e6 ? kPlotCeiling : static_cast<std::int64_t>(above)));
      for (int i = 0; i < count; ++i) {
        if (const std::optional<photogrammetry::XyRecord> at = CrownViewPosition(views, i, echo)) {
          // Ramp entries count from 1 and the batches from 0.
          dots[static_cast<std::size_t>(i)][entry - 1].push_back(*at);
        }
      }
    }
  }
  for (int i = 0; i < count; ++i) {
    for (std::size_t entry = 0; entry < ramp.size(); ++entry) {
      std::vector<photogrammetry::XyRecord>& batch = dots[static_cast<std::size_t>(i)][entry];
      // Entries go out in rising order, so the dots of higher echoes come later in the list than
      // those of lower ones. A batch is moved out once and not read again.
      if (!batch.empty()) ops.push_back(overlay::DrawOp::PointsAt(i, std::move(batch), ramp[entry]));
    }
  }
  return ops;
}

}  // namespace quorv::laser
