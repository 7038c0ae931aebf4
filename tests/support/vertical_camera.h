#pragma once

#include <cstdint>

#include "photogrammetry/image_record.h"

namespace quorv::test {

// A vertical photograph from `z0` metres: camera constant 0.1 m, 10 um pixels, principal
// point on pixel (5000, 5000) of a 10000 x 10000 image. From 1000 m above ground height 0, a
// ground point dx east and dy north of the projection centre lies at column 5000 + 10 dx and
// upward row 5000 + 10 dy.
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
