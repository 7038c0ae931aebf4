#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/progress.h"
#include "common/refusal.h"
#include "heightmodels/dem_test_plot.h"
#include "heightmodels/raster_model.h"
#include "laser/crown_allometry.h"
#include "laser/crown_echoes.h"
#include "laser/crown_fit.h"
#include "laser/crown_local.h"
#include "overlay/draw_op.h"
#include "photogrammetry/records.h"

// The two crown commands at the 3D solution, from the 2006 tile under it to their results: the
// local crown match of the measured tree and the allometry run over the square around it.
namespace quorv::laser {

using DrawHook = std::function<void(const overlay::DrawOps&)>;

// The local crown match: the plan (refused as PlanLocalCrown refuses), the tile, the echoes of
// it strictly below the top + 0.5 m and strictly within the predicted crown radius of the top
// (status "Reading lidar data for the area..."), then FitLocalCrown. A tile that cannot be read
// whole is used as far as it holds whole records and is named: in the crown's damaged_tiles, and
// on a line of its own after the reason of a refusal of the fit. Throws common::InputError when
// the 2006 path header cannot be read.
common::OrRefusal<LocalCrown> MatchLocalCrown(const photogrammetry::XyzRecord& solution,
                                              const heightmodels::RasterHeightModels& models,
                                              std::uint8_t species, CrownSolver& solver,
                                              const CrownViews& views, const common::Progress& progress,
                                              const DrawHook& draw);

// Whether the local match gathers an echo around the measured top: strictly below the top +
// 0.5 m and strictly within `radius` of it horizontally.
bool InLocalCrownReach(const photogrammetry::XyzRecord& echo, const photogrammetry::XyzRecord& top,
                       double radius);

inline constexpr std::string_view kNoLaserDataAround = "No laser data around the 3D solution";
inline constexpr std::string_view kStartCrownFitting = "Start crown fiiting";

// The first stage of the allometry run: the tile under the solution, the density text and the
// echo plot. Refused without a raster elevation model, and when no echo of the tile lies in the
// square within the model (kNoLaserDataAround; a damaged tile named on a line of its own after
// it). Throws common::InputError when the colour ramp or the path header cannot be read.
struct AllometryPlot {
  CrownTile tile;
  std::string density;
  overlay::DrawOps ops;
  // The tile when it could not be read whole (its whole records are used).
  std::vector<std::string> damaged_tiles;
};
common::OrRefusal<AllometryPlot> PlotAllometryEchoes(const photogrammetry::XyzRecord& solution,
                                                     const heightmodels::RasterHeightModels& models,
                                                     const CrownViews& views);

// The fitting stage over the square's echoes of the plotted tile, every tree of the species
// read at the start (RunAllometryFit with the run's start values).
AllometryReport RunAllometry(const AllometryPlot& plot, const photogrammetry::XyzRecord& solution,
                             const heightmodels::RasterHeightModels& models, std::uint8_t species,
                             CrownSolver& solver, const CrownViews& views, const common::Progress& progress,
                             const DrawHook& draw);

}  // namespace quorv::laser
