#pragma once

#include <optional>

#include "photogrammetry/records.h"
#include "treematch/parameters.h"

namespace quorv::shell {
class Form1;
}

// The pieces of the tree-top matching that the main window's handlers share, and that the
// measuring click and the intersection call.
namespace quorv::ui::treematch {

// The number in a parameter box; no value (the refusal shown, naming the box) when it is not
// a number of the parameter's range.
std::optional<double> ReadParameterBox(shell::Form1& form, quorv::treematch::Parameter parameter);

// The click mode's match of the tree top on the ray of the observation in view Index.
void MatchTreeTopAtClick(shell::Form1& form, int Index);

// Marks the point in yellow in every view once image i has all its scaled templates.
void MatchScaledTemplatesInImage(shell::Form1& form, int i, const quorv::photogrammetry::XyzRecord& P);

}  // namespace quorv::ui::treematch
