/*
 * Reads camera tables and decides which cameras see a ground point. A point is rotated and
 * projected into the image plane, then compared with a frame whose size depends on the camera
 * constant. Aerial cameras are tested with the point itself, terrestrial ones with a ring of
 * points around it. The remaining functions build the name and the line of the file written for a
 * camera, for which CameraNamesUsable has to be asked first.
 */
#include "photogrammetry/camera_data.h"

#include <cmath>
#include <utility>

#include "common/errors.h"
#include "common/file_reading.h"
#include "common/number_format.h"
#include "common/text_items.h"
#include "photogrammetry/image_header.h"

namespace quorv::photogrammetry {

namespace {

// The cast matters where char is signed: bytes from 0x80 up would be negative there and would pass
// for control characters.
bool HasControlCharacter(std::string_view text) {
  for (const char ch : text) {
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) return true;
  }
  return false;
}

bool UsableNamePart(std::string_view text) {
  return !HasControlCharacter(text) && text.find_first_of("/\\:\"") == std::string_view::npos &&
         text.find("..") == std::string_view::npos;
}

}  // namespace

std::vector<CameraRecord> ParseCameraDataFile(std::string content, const std::string& file_name) {
  common::TextItemReader items(std::move(content), file_name);
  std::vector<CameraRecord> cameras;
  // The end is tested only between cameras, so a table that stops inside a record runs into a
  // failed read and not into a half-filled camera.
  while (!items.AtEnd()) {
    CameraRecord camera;
    // Set before any item is read so that an error can name the record.
    camera.Record = static_cast<int>(cameras.size()) + 1;
    common::NamedItem("camera record " + std::to_string(camera.Record), [&] {
      camera.ImageId = items.NextInt32();
      items.NextText();
      camera.CameraConstant = items.NextNumber();
      camera.Omega = items.NextNumber();
      camera.Phi = items.NextNumber();
      camera.Kappa = items.NextNumber();
      camera.X0 = items.NextNumber();
      camera.Y0 = items.NextNumber();
      camera.Z0 = items.NextNumber();
      camera.ImageName = items.NextText();
      camera.HeaderPath = items.NextText();
      camera.Prefix = items.NextText();
      return 0;
    });
    cameras.push_back(std::move(camera));
  }
  return cameras;
}

std::vector<CameraRecord> ReadCameraDataFile(const std::filesystem::path& file) {
  return ParseCameraDataFile(common::ReadTextFile(file), file.string());
}

CameraProjection ProjectWithCamera(const CameraRecord& camera, const RotationMatrix& rotation,
                                   const XyzRecord& point) {
  const auto r = [&rotation](int row, int col) { return RotationElement(rotation, row, col); };
  const double c = camera.CameraConstant;
  const double dx = point.X - camera.X0;
  const double dy = point.Y - camera.Y0;
  const double dz = point.Z - camera.Z0;
  CameraProjection p;
  p.q = (c == 0.0) ? 0.0 : r(1, 3) * dx + r(2, 3) * dy + r(3, 3) * dz;
  // Returns the zeros of a fresh CameraProjection and avoids the division. Callers must look at q,
  // since x = y = 0 lies inside every frame.
  if (p.q == 0.0) return p;
  // With no rotation, c = 0.1, dx = 10, dy = 0 and dz = -100, q is -100 and x is 0.01.
  p.x = -c * (r(1, 1) * dx + r(2, 1) * dy + r(3, 1) * dz) / p.q;
  p.y = -c * (r(1, 2) * dx + r(2, 2) * dy + r(3, 2) * dz) / p.q;
  return p;
}

bool InsideAerialFrame(double c, double x, double y) {
  if (c > 0.204 && c < 0.205) return x > -0.09 && x < 0.09 && y > -0.09 && y < 0.09;
  if (c > 0.104 && c < 0.106) {
    // The window is shifted by 0.00027 in y, so it runs from -0.03348 to 0.03402.
    return x > -0.05175 && x < 0.05175 && y > -0.03375 + 0.00027 && y < 0.03375 + 0.00027;
  }
  return x > -0.115 && x < 0.115 && y > -0.115 && y < 0.115;
}

bool TerrestrialFrameTested(double c) { return c > 0.006 && c < 0.008; }

bool InsideTerrestrialFrame(double x, double y) {
  return x > -0.003589 && x < 0.003589 && y > -0.002692 && y < 0.002692;
}

bool AerialCameraSees(const CameraRecord& camera, const XyzRecord& point) {
  const RotationMatrix rotation = ComputeRotationMatrix(camera.Omega, camera.Phi, camera.Kappa);
  const CameraProjection p = ProjectWithCamera(camera, rotation, point);
  // The sign of q has to be tested because a point behind the camera also projects into the frame,
  // mirrored: dx = 10 and dz = 100 with c = 0.1 give x = -0.01.
  return p.q < 0.0 && std::isfinite(p.x) && std::isfinite(p.y) &&
         InsideAerialFrame(camera.CameraConstant, p.x, p.y);
}

std::vector<double> RingAngles() {
  constexpr double kPi = 3.14159265358979;
  std::vector<double> angles;
  // The last angle is about 2.86, as the next, about 3.16, exceeds kPi. The closing gap of about
  // 0.28 is thus slightly narrower than the step.
  for (double a = -kPi; a <= kPi; a += kRingStep) angles.push_back(a);
  return angles;
}

XyzRecord RingPoint(const XyzRecord& centre, double angle) {
  return {centre.X + kRingRadius * std::cos(angle), centre.Y + kRingRadius * std::sin(angle), centre.Z};
}

bool TerrestrialCameraSeesRing(const CameraRecord& camera, const XyzRecord& centre) {
  if (!TerrestrialFrameTested(camera.CameraConstant)) return true;
  const RotationMatrix rotation = ComputeRotationMatrix(camera.Omega, camera.Phi, camera.Kappa);
  for (const double a : RingAngles()) {
    const CameraProjection p = ProjectWithCamera(camera, rotation, RingPoint(centre, a));
    // Written as a negation so that a NaN q is rejected as well; one failing ring point settles
    // the answer.
    if (!(p.q < 0.0) || !InsideTerrestrialFrame(p.x, p.y)) return false;
  }
  return true;
}

// The header path may hold separators, being a path, but no comma or quote, because
// PointHeaderLine writes it unquoted between commas.
bool CameraNamesUsable(const CameraRecord& camera) {
  return UsableNamePart(camera.Prefix) && UsableNamePart(camera.ImageName) &&
         !HasControlCharacter(camera.HeaderPath) &&
         camera.HeaderPath.find_first_of(",\"") == std::string::npos;
}

std::string PointHeaderFileName(const CameraRecord& camera) {
  return camera.Prefix + "_" + camera.ImageName + ".txt";
}

std::string PointHeaderLine(const CameraRecord& camera, const XyzRecord& point) {
  return std::to_string(camera.ImageId) + "," + camera.HeaderPath + "," + common::FormatGeneral(point.X) +
         "," + common::FormatGeneral(point.Y) + "," + common::FormatGeneral(point.Z);
}

std::string AerialFindMessage(std::size_t files_written) {
  return "Written " + std::to_string(files_written) + " files in c:\\Data\\Imafiles";
}

}  // namespace quorv::photogrammetry
