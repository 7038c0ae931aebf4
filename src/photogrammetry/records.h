#pragma once

namespace quorv::photogrammetry {

// A plane position: ground X, Y in metres, image-plane x, y, or a pixel (column, upward row),
// depending on where it is used.
struct XyRecord {
  double X = 0.0;
  double Y = 0.0;
};

// A point or vector in three dimensions.
struct XyzRecord {
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
};

}  // namespace quorv::photogrammetry
