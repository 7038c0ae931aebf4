#pragma once

#include "photogrammetry/records.h"

namespace quorv::products {

// The stereo window's state that the main window shares: the floating 3D cursor, which
// "Set 3D-solution to STEREO XYZ" copies into the 3D solution.
struct Stereo {
  // The stereo window's floating 3D cursor; (0, 0, 0) until the window places it.
  photogrammetry::XyzRecord StereoCursorXYZ;
  // Set by the stereo window once it has placed its cursor.
  bool CursorPlaced = false;
};

}  // namespace quorv::products
