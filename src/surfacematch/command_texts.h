#pragma once

#include <string>

#include "common/number_format.h"

// The refusals the point and the grid commands share.
namespace quorv::surfacematch {

inline constexpr const char* kPairNeedsImages = "At least 2 images are needed (0 and 1)!";
inline constexpr const char* kTripletNeedsImages = "At least 3 images are needed (0, 1 and 2)!";
inline constexpr const char* kNeedSolution = "Need a 3D solution!";

// The master image's observation boxes hold no numbers.
inline std::string NoObservationText(int master) {
  return "Image " + common::FormatGeneral(master) +
         " has no observation to match: measure the point in it first.";
}

}  // namespace quorv::surfacematch
