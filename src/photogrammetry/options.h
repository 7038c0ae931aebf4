#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quorv::photogrammetry {

struct PanCentre {
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
};

// The option values edited in the Options window; the member initialisers are the
// start values the main window sets at every program start.
struct Options {
  double EpipolarDepth = 5.0;
  double NudgeStep = 1.0;
  double RmseBeepLevel1 = 30.0;
  double RmseBeepLevel2 = 60.0;
  std::int32_t RmseBeepFrequency1 = 1000;
  std::int32_t RmseBeepFrequency2 = 600;
  std::int32_t RmseBeepDuration1 = 200;
  std::int32_t RmseBeepDuration2 = 200;
  double StopDX = 0.03;
  double StopDY = 0.03;
  double StopDZ = 0.03;
  std::string PointDataPath = "c:\\data\\Sarvelun\\Pistedata\\PointData.txt";
  double TreeHeightLimit = 10.0;
  PanCentre PanCentreXYZ;
  bool IncludeTreeNumbers = false;
  bool PlotAfterSave = false;
  bool AutoEpipolarLine = true;
};

inline constexpr std::size_t kOptionTextCount = 16;
inline constexpr std::size_t kOptionCheckCount = 3;
using OptionTexts = std::array<std::string, kOptionTextCount>;
using OptionChecks = std::array<bool, kOptionCheckCount>;

inline constexpr const char* kOptionConversionFailed =
    "Cannot convert parameter values into numeric/string values, try again!";

// The texts of the sixteen boxes, in box order (numbers in the general number format).
OptionTexts FormatOptionTexts(const Options& options);
OptionChecks OptionCheckStates(const Options& options);

// Stores the boxes into the options in box order, each value as soon as it converts.
// Returns false at the first box that does not convert: the boxes before it keep their
// new values, that box and every later one (the check boxes included) keep the old ones.
bool ApplyOptionTexts(Options& options, const OptionTexts& texts, const OptionChecks& checks);

}  // namespace quorv::photogrammetry
