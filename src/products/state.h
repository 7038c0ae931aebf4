#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "photogrammetry/image_record.h"
#include "photogrammetry/records.h"

namespace quorv::products {

using photogrammetry::RotationMatrix;
using photogrammetry::XyRecord;
using photogrammetry::XyzRecord;

// A normal-case stereo pair as its pair file describes it: two normalised rasters that share one
// orientation, the normal image plane they lie in, and per image what relates that plane to the
// ground. Matrices are stored column by column (see RotationMatrix).
struct StereoPair {
  std::string LeftRawPath;          // left normalised raster (program path or native path)
  std::string RightRawPath;         // right normalised raster
  std::int16_t PairColourMode = 0;  // 1 = three bytes per pixel, 0 = one byte
  // Normal-plane x of the rasters' left edge and y of their top edge, and the size of one pixel
  // (metres in the normal image plane).
  double NormalXmin = 0.0;
  double NormalYmax = 0.0;
  double NormalPixelSize = 0.0;
  // Columns and rows of both rasters (1 to 32767).
  std::int32_t NormalWidth = 0;
  std::int32_t NormalHeight = 0;
  XyzRecord LeftCentre;  // projection centres, ground metres
  XyzRecord RightCentre;
  RotationMatrix LeftRotation{};  // camera rotations: ground direction = R x camera vector
  RotationMatrix RightRotation{};
  RotationMatrix LeftNormalMatrix{};  // normal-frame direction = N x camera vector
  RotationMatrix RightNormalMatrix{};
  // Principal distance of each eye's normal image plane (metres).
  double LeftFocal = 0.0;
  double RightFocal = 0.0;
  // a1, a2, a0, b1, b2, b0 of each image; carried in the file, not used by the window.
  std::array<double, 6> LeftAffine{};
  std::array<double, 6> RightAffine{};
  // Where the floating cursor starts.
  XyzRecord PairStartXYZ;

  friend bool operator==(const StereoPair&, const StereoPair&) = default;
};

// The two pixel windows the anaglyph shows, cut around the cursor's pixel in each normalised
// image (rows from the top row, columns from the left edge, both from 0; bounds included).
struct AnaglyphWindowRecord {
  std::int32_t RightCursorRow = 0;
  std::int32_t RightCursorColumn = 0;
  std::int32_t LeftCursorRow = 0;
  std::int32_t LeftCursorColumn = 0;
  std::int32_t HalfCanvasWidth = 0;   // hx
  std::int32_t HalfCanvasHeight = 0;  // hy
  std::int32_t LeftFirstColumn = 0;
  std::int32_t RightFirstColumn = 0;
  std::int32_t LeftFirstRow = 0;
  std::int32_t RightFirstRow = 0;
  std::int32_t LeftLastColumn = 0;
  std::int32_t RightLastColumn = 0;
  std::int32_t LeftLastRow = 0;
  std::int32_t RightLastRow = 0;

  friend bool operator==(const AnaglyphWindowRecord&, const AnaglyphWindowRecord&) = default;
};

// What the anaglyph on screen was composed from: its windows, and the left image's normal-plane
// point under canvas pixel (0, 0). The mouse mapping and the overlays use it until the next
// composition, even after the cursor has moved.
struct AnaglyphView {
  AnaglyphWindowRecord window;
  XyRecord LeftCanvasOrigin;

  friend bool operator==(const AnaglyphView&, const AnaglyphView&) = default;
};

// The stereo window's state. It outlives the window (closing it keeps the pair and the cursor);
// the main window's "Set 3D-solution to STEREO XYZ" takes the cursor from here.
struct Stereo {
  // A pair file has been read and checked; until then the cursor means nothing.
  bool PairOpen = false;
  StereoPair pair;
  // The floating 3D cursor (ground metres).
  XyzRecord StereoCursorXYZ;
  // The ground point the anaglyph was last centred on.
  XyzRecord StereoViewCentreXYZ;
  // Size of the composed anaglyph in pixels.
  std::int32_t AnaglyphCanvasWidth = 0;
  std::int32_t AnaglyphCanvasHeight = 0;
  AnaglyphView view;

  friend bool operator==(const Stereo&, const Stereo&) = default;
};

}  // namespace quorv::products
