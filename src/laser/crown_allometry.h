#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/progress.h"
#include "laser/crown_fit.h"
#include "laser/crown_model.h"
#include "overlay/draw_op.h"

// The image-laser allometry run: the echoes of a square around the 3D solution segmented into
// single trees, each with its fitted crown, drawn in the views.
namespace quorv::laser {

// Half the side of the square around the solution (metres); a point is inside when it lies
// strictly nearer in X and in Y.
inline constexpr double kAllometryHalfWidth = 25.0;
// Repeats of the search for a further tree after the first.
inline constexpr int kAllometryRepeats = 300;

// The start values of a, b and c by species in the allometry run.
CrownStartTable AllometryStartTable();

// What a fitting stage did.
struct AllometryReport {
  // One status text per tree attempted, in order (the last one the status line keeps).
  std::vector<std::string> statuses;
  // The font size of the status line at the end: 8 after a tree kept by the per-tree fit, else
  // 0 (unchanged).
  int status_font_size = 0;
  // The trees kept, in the order found (the run's CrownModels).
  std::vector<CrownModelRecord> trees;
};

// The fitting stage of the run over the echoes of `run` (CrownPoints and DemZ filled, at least
// one; Start and RunSpecies set): the views are cleared, the echoes ordered by their height
// above ground; the highest echo is the first tree top, whatever its height. Its crown is every
// untaken echo above half its height strictly inside the envelope of the start values, with the
// top itself as an observation at depth 0 and radius 0; its axis moves to the mean of those
// echoes, in X and apart in Y, when that lies within 0.6 m. With fewer than 3 observations it is
// not fitted ("Fitting FAIL, too few points: n"); otherwise at most 16 solves (a failed solve:
// "Fitting FAIL, solver"), and the tree is kept whatever its fit ("Done Fitting, iterations: k
// RMSE r m"), its envelope drawn every metre to 0.4 L from white to blue, then finished by
// DrawCrownModels. Then FitCrownModel runs kAllometryRepeats times, each kept tree finished by
// DrawCrownModels. Drawing steps go to `draw` as they are made; status texts to the progress.
AllometryReport RunAllometryFit(CrownFitRun& run, CrownSolver& solver, const CrownViews& views,
                                const common::Progress& progress,
                                const std::function<void(const overlay::DrawOps&)>& draw);

}  // namespace quorv::laser
