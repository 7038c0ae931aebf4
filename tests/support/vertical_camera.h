#pragma once

#include <cstdint>
#include <string>

#include "photogrammetry/image_record.h"

namespace quorv::test {

// A level photograph with its projection centre at (x0, y0, z0) and its principal point on
// pixel (5000, 5000) of a 10000 x 10000 image, with `pixels_per_metre` in the image plane.
inline photogrammetry::ImageRecord LevelCamera(std::int32_t id, double x0, double y0, double z0,
                                               double camera_constant, double pixels_per_metre) {
  photogrammetry::ImageRecord image;
  image.ImageId = id;
  image.CameraConstant = camera_constant;
  image.X0 = x0;
  image.Y0 = y0;
  image.Z0 = z0;
  image.A1 = pixels_per_metre;
  image.A0 = 5000.0;
  image.B2 = pixels_per_metre;
  image.B0 = 5000.0;
  image.FullWidth = 10000;
  image.FullHeight = 10000;
  return image;
}

// A vertical photograph (no rotation): camera constant 0.1 m, 10 um pixels. A ground point dx
// east and dy north of the nadir and h below the camera lies at column 5000 + 1e4 dx / h,
// upward row 5000 + 1e4 dy / h; from 1000 m a pixel is 0.1 m on the ground.
inline photogrammetry::ImageRecord VerticalCamera(std::int32_t id, double x0 = 0.0, double y0 = 0.0,
                                                  double z0 = 1000.0) {
  return LevelCamera(id, x0, y0, z0, 0.1, 1e5);
}

// A vertical wide-angle photograph: camera constant 0.15 m (unless given), 20 um pixels. A
// ground point dx east and dy north of the nadir and h below the camera lies at camera
// x = 0.15 dx / h, y = 0.15 dy / h.
inline photogrammetry::ImageRecord WideAngleCamera(std::int32_t id, double x0, double y0, double z0,
                                                   double camera_constant = 0.15) {
  return LevelCamera(id, x0, y0, z0, camera_constant, 5e4);
}

// A vertical camera over (x0, 0, z0) with camera constant c looking at a w x h raster
// "c:\data\<name>.raw": 100 um pixels, principal point at the raster's centre pixel.
inline photogrammetry::ImageRecord RasterCamera(const std::string& name, double x0, double z0, double c,
                                                int w, int h) {
  photogrammetry::ImageRecord image;
  image.RawImagePath = "c:\\data\\" + name + ".raw";
  image.CameraConstant = c;
  image.X0 = x0;
  image.Z0 = z0;
  image.A1 = 1e4;
  image.B2 = 1e4;
  image.A0 = (w - 1) / 2.0;
  image.B0 = (h - 1) / 2.0;
  image.FullWidth = static_cast<std::int16_t>(w);
  image.FullHeight = static_cast<std::int16_t>(h);
  image.RawWidth = w;
  image.RawHeight = h;
  return image;
}

}  // namespace quorv::test
