// Finding the images of a camera table that see the current point: the aerial search writes
// point-header files; the terrestrial search rebuilds the image set around a stem point.
#include <QLabel>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/errors.h"
#include "common/file_writing.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "heightmodels/raster_model.h"
#include "photogrammetry/camera_data.h"
#include "photogrammetry/image_set.h"
#include "session/session.h"
#include "ui/shell/form1.h"
#include "ui/shell/ui_text.h"
#include "viewer/overlay_plots.h"

namespace quorv::ui::photogrammetry {
namespace {

// Turns a camera table into point-header files for the session's current 3D point. Both searches
// read the table before touching anything, then empty the target folder of old text files, test
// each camera against the point and write one header per camera that passes. Cameras whose names
// are unusable are collected and reported together after the loop. The terrestrial search also
// empties the image set and refills it through AddImageFromHeader, so its table must be read
// before that step. The point itself comes from session_.solution and is never computed here.
constexpr const char* kAerialTable = "c:\\data\\cam_data_j.csv";
constexpr const char* kTerrestrialTable = "c:\\data\\cam_data_G6_j.csv";
constexpr const char* kAerialFolder = "c:\\data\\ImaFiles";
constexpr const char* kTerrestrialFolder = "c:\\data\\G6\\ImaFiles";

// The camera table read whole; a missing or malformed table is reported and gives no value.
std::optional<std::vector<quorv::photogrammetry::CameraRecord>> ReadTable(common::UiServices& ui,
                                                                          const char* path) {
  const common::ProgramFileText text = common::ReadProgramFile(path);
  // Reading and parsing fail separately: a file that cannot be read has no content but a problem
  // text, while a malformed one throws InputError below. Both end as an empty result after one
  // message, so callers just return.
  if (!text.content) {
    ui.Message(std::string(path) + ": " + text.problem);
    return std::nullopt;
  }
  try {
    return quorv::photogrammetry::ParseCameraDataFile(*text.content, path);
  } catch (const common::InputError& error) {
    ui.Message(std::string("The camera table cannot be used, nothing was changed: ") + error.what());
    return std::nullopt;
  }
}

// Deletes every ".txt" file of the folder, the extension in any letter case; what cannot be
// deleted stays.
void DeleteTextFiles(const char* folder) {
  const std::optional<std::filesystem::path> mapped = common::TryMapPath(folder);
  if (!mapped) return;
  // With the error code passed in, a folder that cannot be opened gives an empty iteration instead
  // of an exception, so a search can start before the folder exists.
  std::error_code error;
  // The paths are gathered first and removed after the loop, because it is unspecified whether a
  // directory iterator notices entries removed while it runs.
  std::vector<std::filesystem::path> doomed;
  for (const auto& entry : std::filesystem::directory_iterator(*mapped, error)) {
    std::string extension = entry.path().extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII letters.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    // The regular-file test keeps a subfolder that happens to be named like "old.txt".
    if (extension == ".txt" && entry.is_regular_file(error)) doomed.push_back(entry.path());
  }
  for (const std::filesystem::path& file : doomed) std::filesystem::remove(file, error);
}

// The cameras whose names cannot make a point-header file, in one message.
void ReportUnusable(common::UiServices& ui, const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::string text = "Cameras skipped, their names cannot make a point-header file:";
  for (const std::string& name : names) text += "\n" + name;
  ui.Message(text);
}

std::string CameraName(const quorv::photogrammetry::CameraRecord& camera) {
  return "record " + std::to_string(camera.Record) + " (" + camera.Prefix + "_" + camera.ImageName + ")";
}

bool WritePointHeader(const char* folder, const quorv::photogrammetry::CameraRecord& camera,
                      const quorv::photogrammetry::XyzRecord& point) {
  const std::string path = std::string(folder) + "\\" + quorv::photogrammetry::PointHeaderFileName(camera);
  // The write returns something only when it fails, so the negation makes true mean that the file
  // was written.
  return !common::WriteProgramLines(path, {quorv::photogrammetry::PointHeaderLine(camera, point)});
}

}  // namespace
}  // namespace quorv::ui::photogrammetry

namespace quorv::shell {

using ui::photogrammetry::CameraName;
using ui::photogrammetry::DeleteTextFiles;
using ui::photogrammetry::kAerialFolder;
using ui::photogrammetry::kAerialTable;
using ui::photogrammetry::kTerrestrialFolder;
using ui::photogrammetry::kTerrestrialTable;
using ui::photogrammetry::ReadTable;
using ui::photogrammetry::ReportUnusable;
using ui::photogrammetry::WritePointHeader;

void Form1::Find_Images_With_XYZ_Sol_Click() {
  const auto cameras = ReadTable(ui_, kAerialTable);
  if (!cameras) return;
  const photogrammetry::XyzRecord point = session_.solution.SolutionXYZ;
  // Old headers go only after the table has been read, so a bad table leaves the previous result
  // in place.
  DeleteTextFiles(kAerialFolder);
  std::size_t written = 0;
  std::vector<std::string> unusable;
  for (const photogrammetry::CameraRecord& camera : *cameras) {
    // Visibility is tested before the names, so the report lists only cameras that see the point
    // and still could not be used.
    if (!photogrammetry::AerialCameraSees(camera, point)) continue;
    if (!photogrammetry::CameraNamesUsable(camera)) {
      unusable.push_back(CameraName(camera));
      continue;
    }
    // The count in the closing message covers files really written, not cameras that passed the
    // tests.
    if (WritePointHeader(kAerialFolder, camera, point)) ++written;
  }
  ReportUnusable(ui_, unusable);
  ui_.Message(photogrammetry::AerialFindMessage(written));
}

void Form1::Find_And_Read_Terr_Images_in_Which_Click() {
  session::Session& s = session_;
  const auto cameras = ReadTable(ui_, kTerrestrialTable);
  if (!cameras) return;
  // A copy, so the headers, the ring and the labels all use this one point even if the session's
  // solution changes while images are added.
  const photogrammetry::XyzRecord centre = s.solution.SolutionXYZ;
  RemoveAllImages();
  DeleteTextFiles(kTerrestrialFolder);
  std::vector<std::string> unusable;
  bool full_reported = false;
  for (const photogrammetry::CameraRecord& camera : *cameras) {
    if (!photogrammetry::TerrestrialCameraSeesRing(camera, centre)) continue;
    if (!photogrammetry::CameraNamesUsable(camera)) {
      unusable.push_back(CameraName(camera));
      continue;
    }
    WritePointHeader(kTerrestrialFolder, camera, centre);
    // Set before AddImageFromHeader, which then centres the tiles on the solution. Without it that
    // method would centre on the image default and replace the initial approximation.
    s.solution.SolutionValid = true;
    // A full set does not end the loop: the remaining cameras still get their header files.
    // Testing here also keeps AddImageFromHeader from showing its own full-set message once per
    // camera.
    if (photogrammetry::SetIsFull(s.images)) {
      if (!full_reported) ui_.Message(std::string(photogrammetry::kSetFullMessage));
      full_reported = true;
      continue;
    }
    // The image comes from the header named in the camera table, not from the point header just
    // written.
    AddImageFromHeader(camera.HeaderPath);
  }
  ReportUnusable(ui_, unusable);

  // The ring is drawn after the last image is in, since each added image clears its own tile and
  // lays out the tiles again.
  const double ground = heightmodels::GetRasterDemZ(s.height_models, centre.X, centre.Y);
  DrawOnTiles(viewer::RingOps(centre, ground, s.images, s.view.TileRecords));
  const double xyz[] = {centre.X, centre.Y, centre.Z};
  for (int k = 0; k < 3; ++k) Label4[k]->setText(Text(common::FormatPattern(xyz[k], "#.000")));
  Get_elevation_Click();
}

}  // namespace quorv::shell
