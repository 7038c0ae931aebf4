#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "photogrammetry/image_record.h"
#include "photogrammetry/records.h"

namespace quorv::photogrammetry {

// Camera tables: one camera orientation a record, and the search for the cameras whose frame
// holds a ground point.

struct CameraRecord {
  std::int32_t ImageId = 0;
  double CameraConstant = 0.0;  // metres
  double Omega = 0.0, Phi = 0.0, Kappa = 0.0;
  double X0 = 0.0, Y0 = 0.0, Z0 = 0.0;
  std::string ImageName;
  std::string HeaderPath;
  std::string Prefix;
  int Record = 0;  // 1-based record number in the table
};

// A camera table read whole: twelve items a camera (image id, an unused value, c, omega, phi,
// kappa, X0, Y0, Z0, image name, header path, file-name prefix), texts possibly quoted. Throws
// InputError naming the file, the line and the camera record that cannot be read (one cut
// short counts as malformed).
std::vector<CameraRecord> ParseCameraDataFile(std::string content, const std::string& file_name);
std::vector<CameraRecord> ReadCameraDataFile(const std::filesystem::path& file);

// A point projected into a camera of the table: image-plane x, y (metres) and q, the depth
// term, negative for a point in front of the camera. A camera constant of 0 or q = 0 gives
// x = y = q = 0.
struct CameraProjection {
  double x = 0.0;
  double y = 0.0;
  double q = 0.0;
};
CameraProjection ProjectWithCamera(const CameraRecord& camera, const RotationMatrix& rotation,
                                   const XyzRecord& point);

// The aerial frames, chosen by the camera constant; every bound is strict.
bool InsideAerialFrame(double camera_constant, double x, double y);
// Whether the terrestrial frame test applies (0.006 < c < 0.008), and that frame.
bool TerrestrialFrameTested(double camera_constant);
bool InsideTerrestrialFrame(double x, double y);

// An aerial camera sees the point when it lies in front (q < 0) inside the frame.
bool AerialCameraSees(const CameraRecord& camera, const XyzRecord& point);

// The ring about a point: radius 0.095 m; 21 angles from -3.14159265358979 on, each the one
// before plus 0.3.
inline constexpr double kRingRadius = 0.095;
inline constexpr double kRingStep = 0.3;
std::vector<double> RingAngles();
XyzRecord RingPoint(const XyzRecord& centre, double angle);

// A terrestrial camera accepts the ring when its camera constant has no frame test, or when
// every ring point lies in front (q < 0) inside the frame.
bool TerrestrialCameraSeesRing(const CameraRecord& camera, const XyzRecord& centre);

// True when the camera's names can make a point header file and its line: prefix and image name
// without a path separator, "..", ":", a control character or a quote; the header path without
// a comma, a quote or a control character.
bool CameraNamesUsable(const CameraRecord& camera);

// "<prefix>_<image name>.txt".
std::string PointHeaderFileName(const CameraRecord& camera);
// "<image id>,<header path>,<X>,<Y>,<Z>" with the coordinates in general form.
std::string PointHeaderLine(const CameraRecord& camera, const XyzRecord& point);

// The aerial command's closing text.
std::string AerialFindMessage(std::size_t files_written);

}  // namespace quorv::photogrammetry
