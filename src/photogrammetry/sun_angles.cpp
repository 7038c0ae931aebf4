/*
 * Works out where the sun stands relative to the view of each image, as numbers, as lines of a
 * tab-separated file and as dots to draw. ComputeSunGeometry is the core: it always fills the
 * sun's part and adds the ray's part only when the solution point gives a usable image ray. The
 * file lines and the per-image angles are both built on it, whereas the dots need only the sun's
 * direction and the projection. Sun angles are held in radians in the image record and become
 * degrees in the results.
 */
#include "photogrammetry/sun_angles.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "calcclient/calc_client.h"
#include "common/file_writing.h"
#include "common/number_format.h"
#include "common/text_items.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/matrix.h"
#include "photogrammetry/point_data.h"

namespace quorv::photogrammetry {

namespace {

// Image ray from the projection centre toward the point (CameraRay of its camera point). No
// value when it has no finite direction.
std::optional<XyzRecord> ImageRay(const ImageRecord& image, const RotationMatrix& rotation,
                                  const XyzRecord& point) {
  const std::optional<XyRecord> camera = ProjectToCamera(image, rotation, point.X, point.Y, point.Z);
  if (!camera) return std::nullopt;
  const XyzRecord ray = CameraRay(image, rotation, camera->X, camera->Y);
  // A ray of length zero has no direction and could not be normalised later.
  if (!Finite(ray) || GetVectorLength(ray) == 0.0) return std::nullopt;
  return ray;
}

}  // namespace

// Builds a unit vector pointing to the sun. The azimuth runs from +Y toward +X, so 90 minus it is
// the angle from the X axis, and 90 minus the elevation is the angle from the vertical. Azimuth 90
// and elevation 30 degrees give about (0.866, 0, 0.5).
XyzRecord SunDirection(double sun_azimuth, double sun_elevation) {
  const double a = (90.0 - sun_azimuth * kDegreesPerRadian) * kRadiansPerDegree;
  const double e = (90.0 - sun_elevation * kDegreesPerRadian) * kRadiansPerDegree;
  return MakeVector(std::sin(e) * std::cos(a), std::sin(e) * std::sin(a), std::cos(e));
}

// Takes radians and returns degrees. One correction is made, so the difference must lie within one
// full turn either way; -200 and 200 degrees both give 160.
double RelativeAzimuthDegrees(double difference) {
  double rel = difference;
  if (rel < -kPi) rel += 2.0 * kPi;
  if (rel > kPi) rel = 2.0 * kPi - rel;
  return rel * kDegreesPerRadian;
}

// A small value means that the sun stands in the direction the image looks. The limits belong to
// the next class: 45.0 is already "BS" and 135.0 is "F".
std::string_view LightingClass(double relative_azimuth) {
  const double magnitude = std::fabs(relative_azimuth);
  if (magnitude < 45.0) return "B";
  if (magnitude < 90.0) return "BS";
  if (magnitude < 135.0) return "FS";
  return "F";
}

SunGeometry ComputeSunGeometry(calc::CalcLibrary& library, const ImageRecord& image,
                               const RotationMatrix& rotation, const XyzRecord& solution) {
  SunGeometry geometry;
  geometry.sun = SunDirection(image.SunAzimuth, image.SunElevation);
  const double sun_angle = library.Atan2(geometry.sun.Y, geometry.sun.X);
  geometry.sun_azimuth = 90.0 - sun_angle * kDegreesPerRadian;
  geometry.sun_elevation = image.SunElevation * kDegreesPerRadian;

  const std::optional<XyzRecord> ray = ImageRay(image, rotation, solution);
  // The sun's values are already set, so a point without a ray still yields a usable result with
  // `ray` empty.
  if (!ray) return geometry;
  // The copy is normalised for the angle, while the unscaled ray is the one kept in the result.
  XyzRecord direction = *ray;
  // The signs are reversed so that the axis points the same way as the ray, from the camera to the
  // scene; a point on the axis then has an off-axis angle of 0.
  XyzRecord axis = MakeVector(-RotationElement(rotation, 1, 3), -RotationElement(rotation, 2, 3),
                              -RotationElement(rotation, 3, 3));
  if (!NormalizeVector(direction) || !NormalizeVector(axis)) return geometry;
  const std::optional<double> off_axis = GetVectorAngle(library, axis, direction);
  if (!off_axis) return geometry;

  RayAngles angles;
  angles.ray = *ray;
  const double ray_angle = library.Atan2(ray->Y, ray->X);
  const double toward_point = 90.0 - ray_angle * kDegreesPerRadian;
  // Turns the azimuth by half a circle, so it looks from the point back to the camera: 30 becomes
  // 210 and 200 becomes 20.
  angles.ray_azimuth = toward_point >= 180.0 ? toward_point - 180.0 : toward_point + 180.0;
  // Uses the ray toward the point, not the reversed azimuth above.
  angles.relative_azimuth = RelativeAzimuthDegrees(sun_angle - ray_angle);
  angles.off_axis = *off_axis * kDegreesPerRadian;
  geometry.ray = angles;
  return geometry;
}

std::string FormatSunAngleLine(const SunGeometry& geometry) {
  using common::FormatPattern;
  std::string line = FormatPattern(geometry.sun_azimuth, "#.0");
  line += '\t';
  line += FormatPattern(geometry.sun_elevation, "#.0");
  line += '\t';
  if (geometry.ray) {
    const RayAngles& ray = *geometry.ray;
    line += FormatPattern(ray.ray_azimuth, "#.0");
    line += '\t';
    line += FormatPattern(ray.relative_azimuth, "#.0");
    line += '\t';
    line += LightingClass(ray.relative_azimuth);
    line += '\t';
    line += FormatPattern(ray.off_axis, "#.0");
  } else {
    // Three tabs stand in for the missing ray values, so the line still has six columns.
    line += "\t\t\t";
  }
  return line;
}

std::vector<std::string> SunAngleLines(calc::CalcLibrary& library, const ImageSet& images,
                                       const XyzRecord& solution) {
  // A negative image count is raised to 0 before the cast, which would otherwise make it huge. The
  // smallest of the three sizes keeps the index valid in both lists.
  const std::size_t count = std::min({static_cast<std::size_t>(std::max<int>(images.ImageCount, 0)),
                                      images.ImageRecords.size(), images.RotationMatrices.size()});
  std::vector<std::string> lines;
  lines.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    lines.push_back(FormatSunAngleLine(
        ComputeSunGeometry(library, images.ImageRecords[i], images.RotationMatrices[i], solution)));
  }
  return lines;
}

std::optional<common::Refusal> WriteSunAngleFile(std::string_view program_path,
                                                 const std::vector<std::string>& lines) {
  // A true result from the writer means failure.
  if (common::WriteProgramLines(program_path, lines)) return common::Refusal{WriteErrorText(program_path)};
  return std::nullopt;
}

std::optional<ImageSunAngles> ComputeImageSunAngles(calc::CalcLibrary& library, const ImageRecord& image,
                                                    const RotationMatrix& rotation, const XyzRecord& solution,
                                                    bool solution_valid) {
  if (!solution_valid) return std::nullopt;
  const SunGeometry geometry = ComputeSunGeometry(library, image, rotation, solution);
  if (!geometry.ray) return std::nullopt;
  ImageSunAngles angles;
  // Here the reversed ray azimuth is used, so this difference is half a turn away from
  // relative_azimuth. It is brought into -180 to 180: sun 200 and ray 10 give 190, which becomes
  // -170.
  double difference = geometry.sun_azimuth - geometry.ray->ray_azimuth;
  if (difference < -180.0) {
    difference += 360.0;
  } else if (difference > 180.0) {
    difference -= 360.0;
  }
  angles.AzimuthDifference = difference;
  angles.OffNadirAngle = geometry.ray->off_axis;
  angles.RayAzimuth = geometry.ray->ray_azimuth;
  return angles;
}

std::array<std::string, 2> SunRayTexts(const ImageRecord& image) {
  return {"Elev: " + common::FormatPattern(image.SunElevation * kDegreesPerRadian, "0.0"),
          "Azim: " + common::FormatPattern(image.SunAzimuth * kDegreesPerRadian, "0.0")};
}

std::vector<SunRayDot> SunRayDots(const ImageRecord& image, const RotationMatrix& rotation,
                                  const XyzRecord& solution) {
  const XyzRecord sun = SunDirection(image.SunAzimuth, image.SunElevation);
  std::vector<SunRayDot> dots;
  // Room for 61 steps with at most two dots each.
  dots.reserve(122);
  for (int k = -30; k <= 30; ++k) {
    const double along = static_cast<double>(k);
    // The sun vector has length 1, so k is the distance in metres from the solution, negative on
    // the side away from the sun.
    const XyzRecord point{solution.X + along * sun.X, solution.Y + along * sun.Y, solution.Z + along * sun.Z};
    if (const std::optional<XyRecord> pixel = ProjectToPixel(image, rotation, point.X, point.Y, point.Z)) {
      // Every fifth metre gets the other mark, including k = 0 and the negative multiples of five.
      dots.push_back({*pixel, k % 5 == 0 ? kSunRayMetreMark : kSunRayDot});
    }
    // The same plan position at the solution's height gives the shadow on a horizontal plane. It
    // is projected separately, so either dot can be left out without the other.
    if (const std::optional<XyRecord> pixel = ProjectToPixel(image, rotation, point.X, point.Y, solution.Z)) {
      dots.push_back({*pixel, kSunShadowDot});
    }
  }
  return dots;
}

}  // namespace quorv::photogrammetry
