#pragma once

#include <array>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/refusal.h"
#include "photogrammetry/image_record.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/records.h"

namespace quorv::calc {
class CalcLibrary;
}

namespace quorv::photogrammetry {

// How the camera saw a point relative to the sun: the sun direction of the image, the image
// ray through the point, their azimuths, their difference and the angle of the ray off the
// camera axis. Azimuths are degrees clockwise from north (X east, Y north).

// Angle conversions with the nearest doubles of 180 / pi and pi / 180, so that the cardinal
// directions come out exact (a ray due south gives a point-to-camera azimuth of 0, not 360).
inline constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
inline constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
inline constexpr double kPi = std::numbers::pi;

inline constexpr std::string_view kSunAngleFile = "c:\\data\\sun.txt";
inline constexpr std::string_view kSolutionLackingMessage = "Solution lacking!";

// Unit vector from the ground toward the sun for an azimuth and an elevation in radians:
// (cos el sin az, cos el cos az, sin el).
XyzRecord SunDirection(double sun_azimuth, double sun_elevation);

// The angles that need the image ray; an image whose ray has no direction (camera constant 0,
// or a point the camera model cannot project) has none.
struct RayAngles {
  XyzRecord ray;                  // from the projection centre toward the point
  double ray_azimuth = 0.0;       // from the point toward the camera, 0 <= value < 360
  double relative_azimuth = 0.0;  // sun against the camera-to-point direction, -180 .. 180, mirrored
  double off_axis = 0.0;          // between the ray and the camera axis
};

struct SunGeometry {
  XyzRecord sun;               // SunDirection of the image
  double sun_azimuth = 0.0;    // the image's sun azimuth brought into -90 .. 270
  double sun_elevation = 0.0;  // the image's sun elevation
  std::optional<RayAngles> ray;
};

// The geometry of one image for the point `solution`, azimuths through the library's
// MYFUNC_ATAN2 and the off-axis angle through GetVectorAngle (MYFUNC_ACOS).
SunGeometry ComputeSunGeometry(calc::CalcLibrary& library, const ImageRecord& image,
                               const RotationMatrix& rotation, const XyzRecord& solution);

// The relative azimuth in degrees from the difference of the two math angles (sun minus ray,
// radians): below -pi it gains 2 pi; then above pi it is mirrored to 2 pi minus itself, so a
// difference of 200 degrees gives 160, and one of -200 gives 160 as well.
double RelativeAzimuthDegrees(double difference);

// The lighting class of a relative azimuth in degrees, by its magnitude: below 45 "B" (the
// camera looks toward the sun), below 90 "BS", below 135 "FS", otherwise "F" (sun behind).
std::string_view LightingClass(double relative_azimuth);

// One line of the sun-angle file, without its line end: sun azimuth, sun elevation, ray
// azimuth, relative azimuth, lighting class and off-axis angle, separated by one TAB, the
// numbers with "#.0". Without a ray the last four fields are empty.
std::string FormatSunAngleLine(const SunGeometry& geometry);

// The lines of the sun-angle file for images 0 .. ImageCount - 1 of the set.
std::vector<std::string> SunAngleLines(calc::CalcLibrary& library, const ImageSet& images,
                                       const XyzRecord& solution);

// Rewrites the sun-angle file (a program path, mapped below the data root) with the lines,
// each ended by CR LF; no lines leave an empty file. Refused with WriteErrorText when the file
// cannot be written.
std::optional<common::Refusal> WriteSunAngleFile(std::string_view program_path,
                                                 const std::vector<std::string>& lines);

// The three view angles the crown-width record keeps, degrees.
struct ImageSunAngles {
  double OffNadirAngle = 0.0;
  double AzimuthDifference = 0.0;  // sun azimuth minus ray azimuth, -180 .. 180
  double RayAzimuth = 0.0;
};

// No value without a valid solution or when the image ray has no direction; the caller then
// keeps its zeros.
std::optional<ImageSunAngles> ComputeImageSunAngles(calc::CalcLibrary& library, const ImageRecord& image,
                                                    const RotationMatrix& rotation, const XyzRecord& solution,
                                                    bool solution_valid);

// The sun ray through the solution point, for drawing into the view of one image.
inline constexpr RgbColour kSunRayMetreMark{255, 0, 0};  // every 5 m, the point itself included
inline constexpr RgbColour kSunRayDot{0, 255, 0};
inline constexpr RgbColour kSunShadowDot{255, 255, 0};  // the ray brought to the point's height

struct SunRayDot {
  XyRecord pixel;  // full-image column and upward row
  RgbColour colour;
};

// The two text lines printed at the top-left corner of a view: "Elev: " and "Azim: " with the
// record's own elevation and azimuth in degrees, pattern "0.0".
std::array<std::string, 2> SunRayTexts(const ImageRecord& image);

// For k = -30 .. 30 metres along the sun direction from the solution: the ray point (red at
// multiples of 5, green otherwise), then the same point at the solution's height (yellow).
// Points the camera model cannot project are left out.
std::vector<SunRayDot> SunRayDots(const ImageRecord& image, const RotationMatrix& rotation,
                                  const XyzRecord& solution);

}  // namespace quorv::photogrammetry
