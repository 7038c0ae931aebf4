#pragma once

#include <cstdint>
#include <optional>

#include "photogrammetry/image_record.h"
#include "photogrammetry/records.h"

namespace quorv::photogrammetry {

// The camera model of one image: ground (X east, Y north, Z height, metres), camera
// (image-plane x, y in metres, principal point at the origin; an image point is the vector
// (x, y, -c) from the projection centre) and full-image pixels (column from the left edge and
// row counted upward from the bottom row, real numbers, never rounded here).
//
// The routines read the record and its rotation matrix in place, allocate nothing and keep no
// state. Their results are std::optional: no value means the arithmetic has no finite answer
// (a singular affine, a ray parallel to the plane, an overflow), and the caller then keeps
// whatever it held before.

// Directions of ApplyImageAffine. Any other value converts nothing.
enum class AffineMode : std::int16_t {
  CameraToPixel = 0,  // (x, y) in metres -> (column, upward row)
  PixelToCamera = 1,  // (column, upward row) -> (x, y) in metres
};

// Collinearity: ground point (X, Y, Z) to camera x, y of the image. A camera constant of 0, or a
// point in the plane through the projection centre parallel to the image plane, gives (0, 0).
// Points behind the camera get coordinates as well.
std::optional<XyRecord> ProjectToCamera(const ImageRecord& image, const RotationMatrix& rotation, double X,
                                        double Y, double Z);

// The affine relation between camera coordinates and pixels. CameraToPixel gives
// (column, upward row) of camera (u, v); PixelToCamera is its exact inverse and gives no value
// when the affine is singular (A1 * B2 == A2 * B1). Any other mode gives no value.
std::optional<XyRecord> ApplyImageAffine(const ImageRecord& image, AffineMode mode, double u, double v);

// Ground point to full-image pixel: the result's X is the column and its Y the row counted
// upward from the bottom row. In the degenerate cases of ProjectToCamera this is (A0, B0).
std::optional<XyRecord> ProjectToPixel(const ImageRecord& image, const RotationMatrix& rotation, double X,
                                       double Y, double Z);

// The direction of the ray of camera point (x, y) in ground coordinates, from the projection
// centre toward the point: x r1 + y r2 - c r3, rk being column k of the rotation matrix. Not
// normalised; a camera constant of 0 and the principal point give the null vector.
XyzRecord CameraRay(const ImageRecord& image, const RotationMatrix& rotation, double x, double y);

// Ground X, Y where the ray of camera point (x, y) meets the horizontal plane at height Z. No
// value when the ray is parallel to that plane; the inverse of ProjectToCamera at the point's
// own height.
std::optional<XyRecord> MonoplotXY(const ImageRecord& image, const RotationMatrix& rotation, double Z,
                                   double x, double y);

}  // namespace quorv::photogrammetry
