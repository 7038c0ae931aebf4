/*
 * Checks the text of a parameter box against the range of its parameter and words the refusal from
 * the box table.
 */
#include "treematch/parameters.h"

#include <cmath>

#include "common/number_format.h"

namespace quorv::treematch {
namespace {

// These limits must agree with the range texts in kParameterBoxes, which the refusal quotes.
// Infinity passes several of the comparisons, so ReadParameter tests for finite values itself.
bool InRange(Parameter parameter, double v) {
  switch (parameter) {
    case Parameter::r:
    case Parameter::Tw:
    case Parameter::fHDOM:
    case Parameter::XYt:
    case Parameter::Rl:
      return v > 0.0;
    case Parameter::Zd:
      return v >= 0.0;
    case Parameter::EZA:
      return std::isfinite(v);
    case Parameter::Hlow:
      return v >= 0.0 && v <= 1.0;
    case Parameter::Mesh:
      return v >= 0.05;
  }
  return false;
}

}  // namespace

const ParameterBox& BoxOf(Parameter parameter) {
  for (const ParameterBox& box : kParameterBoxes) {
    if (box.parameter == parameter) return box;
  }
  // Reached only for a parameter without a table entry; the reference returned must refer to
  // something.
  return kParameterBoxes.front();
}

common::OrRefusal<double> ReadParameter(Parameter parameter, std::string_view text) {
  const std::optional<double> v = common::ParseNumber(text);
  if (v && std::isfinite(*v) && InRange(parameter, *v)) return *v;
  const ParameterBox& box = BoxOf(parameter);
  return common::Refusal{"The parameter " + std::string(box.caption) + " (box " + std::string(box.box) +
                         ") must be a number " + std::string(box.range) + ", not \"" + std::string(text) +
                         "\"."};
}

}  // namespace quorv::treematch
