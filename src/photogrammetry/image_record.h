#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "photogrammetry/records.h"

namespace quorv::photogrammetry {

// A 3 x 3 rotation matrix stored column by column: element (row, col), both counted from 1,
// sits at position (row - 1) + 3 * (col - 1).
using RotationMatrix = std::array<double, 9>;

// Element (row, col), both counted from 1, of a rotation matrix.
constexpr double RotationElement(const RotationMatrix& matrix, int row, int col) {
  return matrix[static_cast<std::size_t>((row - 1) + 3 * (col - 1))];
}

// The program shows at most nine images at once, each in its own view (three rows of three):
// the image set, the per-view controls and the per-image entries of the records are sized by
// this one number.
inline constexpr int kMaxViews = 9;

// Number of auxiliary raster entries an image record can hold.
inline constexpr int kMaxAuxEntries = 4;

// One image: where its raw raster lies and how it sits in the full photograph, the camera
// constant, the affine relation between image plane and pixels, the exterior orientation and
// the sun position at exposure. Lengths of the image plane and the camera constant are metres;
// angles are radians. Pixels of the affine relation are full-image pixels with rows counted
// upward from the bottom row.
struct ImageRecord {
  std::int32_t ImageId = 0;
  std::string RawImagePath;     // raw raster file (rows of 1 or 3 bytes per pixel, top row first)
  std::uint8_t ColourFlag = 0;  // 1 = colour (3 bytes per pixel), 0 = grey
  double RowOffset = 0.0;       // full-image row (from the top, 0-based) of the raw raster's first row
  double ColumnOffset = 0.0;    // full-image column of the raw raster's first column
  std::int16_t FullWidth = 0;
  std::int16_t FullHeight = 0;
  std::int16_t DefaultCentreRow = 0;     // raw-raster row a view is centred on by default
  std::int16_t DefaultCentreColumn = 0;  // raw-raster column a view is centred on by default
  double RawWidth = 0.0;
  double RawHeight = 0.0;
  double CameraConstant = 0.0;
  // Kept with the record and written again into sub-image headers; no computation uses them.
  std::array<double, 8> CarriedParameters{};
  // pixel column = A1 * x + A2 * y + A0; upward pixel row = B1 * x + B2 * y + B0.
  double A1 = 0.0;
  double A2 = 0.0;
  double A0 = 0.0;
  double B1 = 0.0;
  double B2 = 0.0;
  double B0 = 0.0;
  double Omega = 0.0;
  double Phi = 0.0;
  double Kappa = 0.0;
  double X0 = 0.0;  // projection centre, metres of the national grid
  double Y0 = 0.0;
  double Z0 = 0.0;
  double SunAzimuth = 0.0;
  double SunElevation = 0.0;
  std::string HeaderText;  // free text of the header; kept, used by nothing
  std::int32_t AuxCount = 0;
  std::array<std::string, kMaxAuxEntries> AuxName;
  std::array<std::int32_t, kMaxAuxEntries> AuxCode{};
  std::array<std::int32_t, kMaxAuxEntries> AuxColumns{};
  std::array<std::int32_t, kMaxAuxEntries> AuxRows{};
};

}  // namespace quorv::photogrammetry
