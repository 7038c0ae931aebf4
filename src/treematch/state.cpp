/*
 * Overwrites the whole plot-centre record, so an earlier rotation returns to zero.
 */
#include "treematch/state.h"

namespace quorv::treematch {

void ReadPlotCentre(State& state, const photogrammetry::XyzRecord& solution) {
  state.PlotCentre = {"T1  ", 0.0, solution.X, solution.Y, solution.Z};
}

}  // namespace quorv::treematch
