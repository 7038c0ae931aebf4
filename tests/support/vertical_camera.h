#pragma once

#include <cstdint>

#include "photogrammetry/image_record.h"

namespace quorv::test {

// A vertical photograph (no rotation) with its projection centre at (x0, y0, z0): camera
// constant 0.1 m, 10 um pixels, principal point on pixel (5000, 5000) of a 10000 x 10000 image.
// A ground point dx east and dy north of the nadir and h below the camera lies at column
// 5000 + 1e4 dx / h, upward row 5000 + 1e4 dy / h; from 1000 m a pixel is 0.1 m on the ground.
inline photogrammetry::ImageRecord VerticalCamera(std::int32_t id, double x0 = 0.0, double y0 = 0.0,
                                                  double z0 = 1000.0) {
  photogrammetry::ImageRecord image;
  image.ImageId = id;
  image.CameraConstant = 0.1;
  image.X0 = x0;
  image.Y0 = y0;
  image.Z0 = z0;
  image.A1 = 1e5;
  image.A0 = 5000.0;
  image.B2 = 1e5;
  image.B0 = 5000.0;
  image.FullWidth = 10000;
  image.FullHeight = 10000;
  return image;
}

}  // namespace quorv::test
