#pragma once

#include <cstdint>
#include <string>

#include "photogrammetry/options.h"

namespace quorv::shell {

// All of the program's shared state, grouped by the part of the program that owns it.
// One Application owns it; windows get references, cores get the narrowest piece.
struct Session {
  std::string DataDirectory;
  photogrammetry::Options options;

  struct Solution {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
    bool SolutionValid = false;
  } solution;

  struct Records {
    std::int16_t MeasurementNumber = 1;
  } records;

  struct View {
    int LastImageClicked = -1;
    bool CrownWidthFirstPoint = false;
  } view;

  struct HeightModels {
    bool RasterDemLoaded = false;
  } height_models;
};

}  // namespace quorv::shell
