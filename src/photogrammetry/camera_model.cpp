/*
 * Projects ground points into the camera and on to pixels, and in reverse turns image-plane
 * positions into rays that are cut with a horizontal plane. Both directions use the same rotation
 * elements, with rows and columns exchanged. Results that are not finite become no value, so
 * callers need to test only the optional.
 */
#include "photogrammetry/camera_model.h"

#include <cmath>

namespace quorv::photogrammetry {

namespace {

std::optional<XyRecord> Finite(double x, double y) {
  if (!std::isfinite(x) || !std::isfinite(y)) {
    return std::nullopt;
  }
  return XyRecord{x, y};
}

}  // namespace

std::optional<XyRecord> ProjectToCamera(const ImageRecord& image, const RotationMatrix& rotation, double X,
                                        double Y, double Z) {
  const auto r = [&rotation](int row, int col) { return RotationElement(rotation, row, col); };
  const double c = image.CameraConstant;
  const double dx = X - image.X0;
  const double dy = Y - image.Y0;
  const double dz = Z - image.Z0;
  const double q = (c == 0.0) ? 0.0 : r(1, 3) * dx + r(2, 3) * dy + r(3, 3) * dz;
  if (q == 0.0) {
    // This is a value, not a failure: ProjectToPixel carries it on to the pixel (A0, B0).
    return XyRecord{0.0, 0.0};
  }
  const double x = -c * (r(1, 1) * dx + r(2, 1) * dy + r(3, 1) * dz) / q;
  const double y = -c * (r(1, 2) * dx + r(2, 2) * dy + r(3, 2) * dz) / q;
  return Finite(x, y);
}

std::optional<XyRecord> ApplyImageAffine(const ImageRecord& image, AffineMode mode, double u, double v) {
  switch (mode) {
    case AffineMode::CameraToPixel:
      return Finite(image.A1 * u + image.A2 * v + image.A0, image.B1 * u + image.B2 * v + image.B0);
    case AffineMode::PixelToCamera: {
      // Inverts the mapping above by Cramer's rule. With A1 = 2, B2 = -2, A2 = B1 = 0, A0 = 10 and
      // B0 = 20, the pixel (14, 16) gives det = -4 and the camera position (2, 2).
      const double det = image.A1 * image.B2 - image.A2 * image.B1;
      if (det == 0.0) {
        return std::nullopt;
      }
      const double du = u - image.A0;
      const double dv = v - image.B0;
      return Finite((image.B2 * du - image.A2 * dv) / det, (image.A1 * dv - image.B1 * du) / det);
    }
  }
  return std::nullopt;
}

std::optional<XyRecord> ProjectToPixel(const ImageRecord& image, const RotationMatrix& rotation, double X,
                                       double Y, double Z) {
  const std::optional<XyRecord> camera = ProjectToCamera(image, rotation, X, Y, Z);
  if (!camera) {
    return std::nullopt;
  }
  return ApplyImageAffine(image, AffineMode::CameraToPixel, camera->X, camera->Y);
}

// The direction is not normalised; MonoplotXY uses only ratios of its components, so its length
// does not matter.
XyzRecord CameraRay(const ImageRecord& image, const RotationMatrix& rotation, double x, double y) {
  const auto r = [&rotation](int row, int col) { return RotationElement(rotation, row, col); };
  const double c = image.CameraConstant;
  return {r(1, 1) * x + r(1, 2) * y - c * r(1, 3), r(2, 1) * x + r(2, 2) * y - c * r(2, 3),
          r(3, 1) * x + r(3, 2) * y - c * r(3, 3)};
}

std::optional<XyRecord> MonoplotXY(const ImageRecord& image, const RotationMatrix& rotation, double Z,
                                   double x, double y) {
  const XyzRecord ray = CameraRay(image, rotation, x, y);
  if (ray.Z == 0.0) {
    return std::nullopt;
  }
  const double dz = Z - image.Z0;
  // Stretches the ray until it reaches height Z. From Z0 = 100 down to Z = 0, a ray (0.02, 0,
  // -0.1) is scaled by 1000 and lands 20 beyond X0.
  return Finite(image.X0 + dz * ray.X / ray.Z, image.Y0 + dz * ray.Y / ray.Z);
}

}  // namespace quorv::photogrammetry
