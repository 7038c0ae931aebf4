#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/refusal.h"
#include "heightmodels/raster_model.h"
#include "laser/als_tiles.h"
#include "laser/crown_fit.h"
#include "overlay/draw_op.h"
#include "photogrammetry/records.h"
#include "viewer/jet_color_map.h"

// The laser echoes the crown commands start from: the 2006 tile under the 3D solution, and the
// echoes of it that a command collects with the elevation model under each.
namespace quorv::laser {

// The 2006 tile that holds (X, Y), read whole, and its program path (empty when the position
// names no tile). Throws common::InputError when the path header cannot be read.
struct CrownTile {
  AlsTile tile;
  std::string path;
};
CrownTile Load2006TileAt(double X, double Y);
// The program paths of the tile when it could not be read whole (its whole records are used):
// the damaged tiles of a crown command's report. Empty for a sound tile.
std::vector<std::string> DamagedTiles(const CrownTile& tile);
// A refusal after the tile was read: the reason, and on a line of its own the damaged tile.
common::Refusal RefusalAfterRead(std::string_view reason, const CrownTile& tile);

// The elevation model's height under an echo, as the crown commands take it; no value where the
// model has none (outside it, or a no-data cell), and where the echo's position, the ground or
// the echo's height above it in single precision (the height crown fits order echoes by) is
// not a finite number.
std::optional<float> CrownEchoGround(const heightmodels::RasterHeightModels& models,
                                     const photogrammetry::XyzRecord& echo);

// Collects into run.CrownPoints and run.DemZ (replacing what they held) every echo of the tile
// whose slot holds a position (X above 1.0) and that `keep` accepts, in pulse order and slot
// order; an echo without ground under it (CrownEchoGround) is passed over.
template <typename Keep>
void CollectCrownEchoes(const AlsTile& tile, const heightmodels::RasterHeightModels& models, Keep keep,
                        CrownFitRun& run) {
  run.CrownPoints.clear();
  run.DemZ.clear();
  for (const AlsPulseRecord& pulse : tile.pulses) {
    for (std::size_t k = 0; k < kEchoSlots; ++k) {
      const photogrammetry::XyzRecord& echo = pulse.Echoes[k];
      if (!(echo.X > 1.0) || !keep(echo)) continue;
      const std::optional<float> ground = CrownEchoGround(models, echo);
      if (!ground) continue;
      run.CrownPoints.push_back(
          {static_cast<std::uint8_t>(k + 1), echo.X, echo.Y, static_cast<float>(echo.Z)});
      run.DemZ.push_back(*ground);
    }
  }
}

// The allometry run's square around (Xs, Ys): |X - Xs| < 25 and |Y - Ys| < 25.
bool InAllometrySquare(const photogrammetry::XyzRecord& echo, double Xs, double Ys);

// "Lidar density " n / 10000 " pulses per m2 = " 207 n / 1000 " Kbytes", both numbers in
// their shortest general form (25 000 pulses: 2.5 and 5175).
std::string LidarDensityText(std::int64_t pulses);

// The echo plot of the allometry run: draw width 3 in every view, then every echo inside the
// square whose height above the elevation model, to the nearest metre, is above 10 m, coloured
// from the ramp by that height (25 m and above the top entry), one pixel up and left of its
// projection. Echoes without ground under them (CrownEchoGround) are passed over.
overlay::DrawOps AllometryEchoPlot(const AlsTile& tile, double Xs, double Ys,
                                   const heightmodels::RasterHeightModels& models,
                                   const viewer::JetColorMap& ramp, const CrownViews& views);
// The ramp entry (1 .. 64) of a rounded height above ground (above 10 m).
int AllometryRampEntry(std::int64_t height);

}  // namespace quorv::laser
