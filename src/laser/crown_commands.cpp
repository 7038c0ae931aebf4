/*
 * Joins the steps of the two crown commands: it loads the tile under the solution, collects the
 * echoes that matter into a CrownFitRun and hands that run to the fit. The local match does this
 * in one call. The allometry run takes two: PlotAllometryEchoes loads and draws the tile, and
 * RunAllometry fits the echoes of that same tile, so the plot result must be kept between them.
 * Damage to a tile is passed on with the result or with the refusal.
 */
#include "laser/crown_commands.h"

#include <cmath>
#include <string>

#include "common/paths.h"
#include "viewer/jet_color_map.h"

namespace quorv::laser {
namespace {

// Collects the echoes of the allometry square into a new run.
CrownFitRun SquareRun(const AlsTile& tile, const photogrammetry::XyzRecord& solution,
                      const heightmodels::RasterHeightModels& models) {
  CrownFitRun run;
  // Fills CrownPoints and DemZ but not Start or RunSpecies, which a caller must set before
  // fitting.
  CollectCrownEchoes(
      tile, models,
      [&solution](const photogrammetry::XyzRecord& echo) {
        return InAllometrySquare(echo, solution.X, solution.Y);
      },
      run);
  return run;
}

}  // namespace

bool InLocalCrownReach(const photogrammetry::XyzRecord& echo, const photogrammetry::XyzRecord& top,
                       double radius) {
  const double dx = echo.X - top.X;
  const double dy = echo.Y - top.Y;
  // With a top at 30 m, an echo at 30.4 m can be in reach and one at 30.5 m cannot. There is no
  // lower bound on height.
  return echo.Z < top.Z + 0.5 && std::sqrt(dx * dx + dy * dy) < radius;
}

common::OrRefusal<LocalCrown> MatchLocalCrown(const photogrammetry::XyzRecord& solution,
                                              const heightmodels::RasterHeightModels& models,
                                              std::uint8_t species, CrownSolver& solver,
                                              const CrownViews& views, const common::Progress& progress,
                                              const DrawHook& draw) {
  // Planned first, so that a refusal here costs no tile read and the radius is known for the
  // collection.
  const common::OrRefusal<LocalCrownPlan> plan = PlanLocalCrown(solution, models, species);
  if (!plan) return plan.refusal();
  const CrownTile tile = Load2006TileAt(solution.X, solution.Y);
  progress.Status("Reading lidar data for the area...");
  progress.LetEventsThrough();
  CrownFitRun run;
  const double radius = plan->CrownRadiusEstimate;
  CollectCrownEchoes(
      tile.tile, models,
      [&](const photogrammetry::XyzRecord& echo) { return InLocalCrownReach(echo, solution, radius); }, run);
  common::OrRefusal<LocalCrown> crown = FitLocalCrown(*plan, run, solver, views, progress, draw);
  if (!crown) return RefusalAfterRead(crown.reason(), tile);
  // Set on success; a refused fit names the damaged tile through RefusalAfterRead instead.
  crown->damaged_tiles = DamagedTiles(tile);
  return crown;
}

common::OrRefusal<AllometryPlot> PlotAllometryEchoes(const photogrammetry::XyzRecord& solution,
                                                     const heightmodels::RasterHeightModels& models,
                                                     const CrownViews& views) {
  if (!models.RasterDemLoaded) return common::Refusal{std::string(heightmodels::kReadRasterDemFirst)};
  AllometryPlot plot;
  const viewer::JetColorMap ramp = viewer::ReadJetColorMap(common::MapPath(viewer::kJetColorMapFile));
  plot.tile = Load2006TileAt(solution.X, solution.Y);
  // This run serves just to test for echoes and is dropped; RunAllometry collects them again. The
  // test has no height limit, so a square with low echoes alone passes and its plot can still hold
  // no points.
  if (SquareRun(plot.tile.tile, solution, models).CrownPoints.empty()) {
    return RefusalAfterRead(kNoLaserDataAround, plot.tile);
  }
  plot.damaged_tiles = DamagedTiles(plot.tile);
  // Counts the pulses of the whole tile, not those of the square.
  plot.density = LidarDensityText(static_cast<std::int64_t>(plot.tile.tile.pulses.size()));
  plot.ops = AllometryEchoPlot(plot.tile.tile, solution.X, solution.Y, models, ramp, views);
  return plot;
}

AllometryReport RunAllometry(const AllometryPlot& plot, const photogrammetry::XyzRecord& solution,
                             const heightmodels::RasterHeightModels& models, std::uint8_t species,
                             CrownSolver& solver, const CrownViews& views, const common::Progress& progress,
                             const DrawHook& draw) {
  CrownFitRun run = SquareRun(plot.tile.tile, solution, models);
  // The start values and the species must be in place before the fit, which uses the species as an
  // index into them.
  run.Start = AllometryStartTable();
  run.RunSpecies = species;
  return RunAllometryFit(run, solver, views, progress, draw);
}

}  // namespace quorv::laser
