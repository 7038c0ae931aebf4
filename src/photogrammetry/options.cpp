/*
 * Converts the options to the texts and check states of a form and back again. Both directions
 * address the sixteen texts and three checks by position, so their orders must stay in step.
 * Overloads chosen by each field's type decide whether a text is taken as a real or as a whole
 * number.
 */
#include "photogrammetry/options.h"

#include <optional>

#include "common/conversions.h"
#include "common/number_format.h"

namespace quorv::photogrammetry {
namespace {

std::string Text(double v) { return common::FormatGeneral(v); }
std::string Text(std::int32_t v) { return common::FormatGeneral(static_cast<double>(v)); }

// The target is written only once the text has parsed, so a refused text leaves its field alone.
bool Store(const std::string& text, double& target) {
  auto v = common::ParseNumber(text);
  if (!v) return false;
  target = *v;
  return true;
}

bool Store(const std::string& text, std::int32_t& target) {
  auto v = common::ParseNumber(text);
  if (!v) return false;
  // A second refusal follows here: a number beyond 32 bits fails although it parsed.
  auto whole = common::ToInt32(*v);
  if (!whole) return false;
  target = *whole;
  return true;
}

}  // namespace

OptionTexts FormatOptionTexts(const Options& o) {
  return {Text(o.EpipolarDepth),
          Text(o.NudgeStep),
          Text(o.RmseBeepLevel1),
          Text(o.RmseBeepLevel2),
          Text(o.RmseBeepFrequency1),
          Text(o.RmseBeepFrequency2),
          Text(o.RmseBeepDuration1),
          Text(o.RmseBeepDuration2),
          Text(o.StopDX),
          Text(o.StopDY),
          Text(o.StopDZ),
          o.PointDataPath,
          Text(o.TreeHeightLimit),
          Text(o.PanCentreXYZ.X),
          Text(o.PanCentreXYZ.Y),
          Text(o.PanCentreXYZ.Z)};
}

OptionChecks OptionCheckStates(const Options& o) {
  return {o.IncludeTreeNumbers, o.PlotAfterSave, o.AutoEpipolarLine};
}

bool ApplyOptionTexts(Options& o, const OptionTexts& t, const OptionChecks& checks) {
  // The operands run from left to right and stop at the first refused text. The path at position
  // 11 is taken as it is; the comma expression makes its assignment count as true so the chain
  // goes on.
  const bool all_numbers =
      Store(t[0], o.EpipolarDepth) && Store(t[1], o.NudgeStep) && Store(t[2], o.RmseBeepLevel1) &&
      Store(t[3], o.RmseBeepLevel2) && Store(t[4], o.RmseBeepFrequency1) &&
      Store(t[5], o.RmseBeepFrequency2) && Store(t[6], o.RmseBeepDuration1) &&
      Store(t[7], o.RmseBeepDuration2) && Store(t[8], o.StopDX) && Store(t[9], o.StopDY) &&
      Store(t[10], o.StopDZ) && (o.PointDataPath = t[11], true) && Store(t[12], o.TreeHeightLimit) &&
      Store(t[13], o.PanCentreXYZ.X) && Store(t[14], o.PanCentreXYZ.Y) && Store(t[15], o.PanCentreXYZ.Z);
  if (!all_numbers) return false;
  // The checks are taken over only after all texts were accepted.
  o.IncludeTreeNumbers = checks[0];
  o.PlotAfterSave = checks[1];
  o.AutoEpipolarLine = checks[2];
  return true;
}

}  // namespace quorv::photogrammetry
