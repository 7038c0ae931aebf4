#pragma once

// Small stereo pairs made in code, simple enough to work out by hand.

#include <cmath>
#include <cstdint>
#include <string>

#include "photogrammetry/image_header.h"
#include "photogrammetry/image_record.h"
#include "products/state.h"

namespace quorv::products::fixture {

// A pair of level cameras 1024 m above the ground at Z = 0, the left one over (0, 0) and the
// right one over (20, 0), f = 0.125 m, looking straight down; the normal plane is the image
// plane itself, with pixels of 1/8192 m: one pixel per ground metre at Z = 0. A ground point
// (X, Y, 0) lies at left column X and right column X - 20, both on row 48 - Y (all of it exact
// in binary).
inline StereoPair LevelPair(const std::string& left_raster = "c:\\data\\l.raw",
                            const std::string& right_raster = "c:\\data\\r.raw") {
  StereoPair pair;
  pair.LeftRawPath = left_raster;
  pair.RightRawPath = right_raster;
  pair.PairColourMode = 0;
  pair.NormalXmin = 0.0;
  pair.NormalYmax = 48.0 / 8192;
  pair.NormalPixelSize = 1.0 / 8192;
  pair.NormalWidth = 64;
  pair.NormalHeight = 48;
  pair.LeftCentre = {0.0, 0.0, 1024.0};
  pair.RightCentre = {20.0, 0.0, 1024.0};
  const RotationMatrix identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  pair.LeftRotation = pair.RightRotation = pair.LeftNormalMatrix = pair.RightNormalMatrix = identity;
  pair.LeftFocal = pair.RightFocal = 0.125;
  pair.LeftAffine = pair.RightAffine = {8192, 0, 31.5, 0, 8192, 23.5};
  pair.PairStartXYZ = {40.0, 20.0, 0.0};
  return pair;
}

// The same pair with both cameras tilted a little and turned about the vertical: the normal
// matrices are then no identities, and the normal plane no longer the image plane.
inline StereoPair TiltedPair() {
  StereoPair pair = LevelPair();
  pair.LeftRotation = photogrammetry::ComputeRotationMatrix(0.02, -0.015, 0.3);
  pair.RightRotation = photogrammetry::ComputeRotationMatrix(-0.01, 0.025, 0.28);
  // A normal rotation turned 0.01 about the vertical and 0.005 about the base.
  const RotationMatrix normal = photogrammetry::ComputeRotationMatrix(0.005, 0.0, 0.01);
  const auto product = [](const RotationMatrix& a, const RotationMatrix& b) {
    RotationMatrix c{};
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) {
        double sum = 0.0;
        for (int j = 0; j < 3; ++j)
          sum += a[static_cast<std::size_t>(r + 3 * j)] * b[static_cast<std::size_t>(j + 3 * k)];
        c[static_cast<std::size_t>(r + 3 * k)] = sum;
      }
    }
    return c;
  };
  // The transpose of `normal` turns ground directions into the normal frame.
  RotationMatrix to_normal{};
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k)
      to_normal[static_cast<std::size_t>(r + 3 * k)] = normal[static_cast<std::size_t>(k + 3 * r)];
  }
  pair.LeftNormalMatrix = product(to_normal, pair.LeftRotation);
  pair.RightNormalMatrix = product(to_normal, pair.RightRotation);
  pair.NormalXmin = -0.02;
  pair.NormalYmax = 0.02;
  pair.NormalWidth = 400;
  pair.NormalHeight = 400;
  return pair;
}

}  // namespace quorv::products::fixture
