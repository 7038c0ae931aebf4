#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "photogrammetry/image_set.h"
#include "photogrammetry/point_data.h"
#include "photogrammetry/records.h"

namespace quorv::photogrammetry {

// The commands that set or reset the 3D solution without a least-squares intersection. Each
// reads and converts everything it needs first; only a command that succeeded changes the
// solution, the point record and the labels.

// Texts of the commands.
inline constexpr std::string_view kSolutionFileTitle = "File with X (comma) Y (comma) Z ";
inline constexpr std::string_view kSolutionFileFilter = "TXT files (*.txt)|*.txt";
inline constexpr std::string_view kCannotConvertMessage = "Cannot convert Input into a 3D-solution!";
inline constexpr std::string_view kSolutionSetStatus = "3D-value set succesfully";
inline constexpr std::string_view kSolutionQueryTitle = "Set 3D solution to a given value";
inline constexpr std::string_view kSinglePhotoFailedMessage =
    "An error occurred in trying to solve X,Y from given Z,x,y!";
inline constexpr std::string_view kStereoCursorMissingMessage =
    "The stereo window has not placed its 3D cursor yet, the 3D solution was not changed.";
inline constexpr std::string_view kPlotLocationFailedMessage =
    "Cannot read a plot location from the file, the 3D solution was not changed: ";

// The three boxes of the query command, in the order they are shown.
struct SolutionQueryBox {
  std::string_view prompt;
  std::string_view default_text;
};
inline constexpr std::array<SolutionQueryBox, 3> kSolutionQueryBoxes{{
    {"X-value to be assigned", "2515000.00"},
    {"Y-value to be assigned", "6860000.00"},
    {"Z-value to be assigned", "180.00"},
}};

// How a command shows the solution in its three labels.
enum class SolutionLabelFormat {
  Hundredths,   // "#.00": reset and single photo
  Thousandths,  // "#.000": the point of a point header file
  General,      // plain number text: file, query, plot location and stereo
};

// The captions of the three solution labels (X, Y, Z).
std::array<std::string, 3> SolutionLabels(const XyzRecord& solution, SolutionLabelFormat format);

// The record update of the file, query, stereo and single-photo commands: the observation
// number, the point, an RMSE of 0 and the elevation-model height `dtm_z` at the point (so a
// saved line never carries the ground height of an earlier point). Nothing else changes.
void UpdatePointRecord(PointDataRecord& record, std::int16_t measurement_number, const XyzRecord& solution,
                       float dtm_z);

// Where a reset puts the solution in plan: X0, Y0 of image 0, or (0, 0) with no image in the
// set. The caller adds the elevation-model height there as Z.
XyRecord ResetPosition(const ImageSet& images);

// The first four items of a solution point file: a point id (16-bit) and X, Y, Z.
struct SolutionPoint {
  std::int16_t id = 0;
  XyzRecord point;
};

// Reads the first four items of a solution point file (items separated by commas or line
// ends; whatever follows is ignored). Throws common::InputError naming the file, the line
// and the item when the file cannot be read or an item is missing or not a number of its type.
SolutionPoint ReadSolutionPointFile(const std::filesystem::path& file);

// The first eight items of a plot location file: plot number (32-bit), plot centre X, Y,
// three items that are not used, the height above the ground and one more unused item.
struct PlotLocationFile {
  std::int32_t PlotNumber = 0;
  double PlotX = 0.0;
  double PlotY = 0.0;
  double PlotHeight = 0.0;
};

// Reads the eight items of the first record; throws common::InputError as above when the
// file cannot be read, holds fewer than eight items or items 1, 2, 3 or 7 are not numbers of
// their type.
PlotLocationFile ReadPlotLocationFile(const std::filesystem::path& file);

// The current plot: centre, ground height from the elevation model and height above ground.
struct PlotLocationRecord {
  double PlotX = 0.0;
  double PlotY = 0.0;
  double PlotGroundZ = 0.0;
  double PlotHeight = 0.0;
};

// The solution of a plot location: (PlotX, PlotY, PlotGroundZ + PlotHeight).
XyzRecord PlotLocationSolution(const PlotLocationRecord& plot);

// The 3D solution and what goes with it: the session's solution group.
struct Solution {
  // Always holds numbers, also while SolutionValid is false.
  XyzRecord SolutionXYZ;
  bool SolutionValid = false;
  // Start point of the intersection after an image was added without a solution.
  XyzRecord InitialApproxXYZ;
  // The ground point the tiles were last centred on.
  XyzRecord CentringXYZ;
  // The current field plot, from the last plot location file read; names the snapshot of tile 0.
  std::int32_t PlotNumber = 0;
  PlotLocationRecord PlotLocation;
};

// The typed coordinate of a query box; no value for a cancelled box or text that is not a
// number.
std::optional<double> ParseSolutionAnswer(const std::optional<std::string>& answer);

// The prompt of the single-photo command for image `image_index` (-1 when no tile was
// clicked yet).
std::string SinglePhotoPrompt(int image_index);

// The single-photo intersection: the ray of the observation (x_text, y_text, camera metres)
// in image `image_index` meets the horizontal plane at the typed height. No value when the
// index names no image of the set, the answer or an observation box is not a number, the ray
// is parallel to the plane or the result is not finite. A height equal to the camera's gives
// the projection centre's X0, Y0.
std::optional<XyzRecord> SinglePhotoPoint(const ImageSet& images, int image_index,
                                          const std::optional<std::string>& z_answer, std::string_view x_text,
                                          std::string_view y_text);

}  // namespace quorv::photogrammetry
