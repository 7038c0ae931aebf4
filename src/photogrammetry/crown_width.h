#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "photogrammetry/image_record.h"
#include "photogrammetry/records.h"

namespace quorv::calc {
class CalcLibrary;
}

namespace quorv::photogrammetry {

// Crown widths measured in the image views: one record per view, saved together as one line
// of the crown-width file.

inline constexpr std::size_t kCrownWidthEntries = static_cast<std::size_t>(kMaxViews);
inline constexpr std::size_t kCrownCodeLength = 30;

inline constexpr std::string_view kCrownWidthFile = "e:\\MA2_2002_Widths.txt";
inline constexpr std::string_view kTreeZeroQuestion = "Your saving the record for tree number zero, ok?";
inline constexpr std::string_view kIntegerConversionMessage = "Cannot convert input into integer-value";

// One view's crown width. Ground coordinates and distances in metres, angles in degrees.
struct CrownWidthRecord {
  double X = 0.0;  // the 3D solution when the width was measured
  double Y = 0.0;
  double Z = 0.0;
  std::int16_t Id = 0;           // tree number; only entry 0's is used
  std::int16_t FreeInteger = 0;  // only entry 0's is used
  std::uint8_t ImageIndex = 0;
  std::int32_t ImageId = 0;
  double x0 = 0.0;  // ground X, Y of the first click on the plane at the solution height
  double x1 = 0.0;  // ... and of the second
  double y0 = 0.0;
  double y1 = 0.0;
  float ScaleAtZ = 0.0f;  // image scale number at the solution height
  float ObservedDistance = 0.0f;
  std::string Code = std::string(kCrownCodeLength, ' ');  // exactly 30 characters, blank padded
  double SunElevation = 0.0;
  double SunAzimuth = 0.0;
  double AzimuthDifference = 0.0;
  double OffNadirAngle = 0.0;
  double RayAzimuth = 0.0;
};

// The nine entries (entry i for the image in view i), which of them have a width measured
// since the last reset, in the order they were measured, and the entry whose first click is
// stored and waits for its second.
struct CrownWidthSet {
  std::array<CrownWidthRecord, kCrownWidthEntries> CrownWidths{};
  std::array<bool, kCrownWidthEntries> measured{};
  int first_measured = -1;  // entry of the first width measured since the reset; -1 for none
  // Entry holding a first click (x0, y0) not yet completed; -1 for none. The one record of a
  // pending first point: only the functions below change it. Whatever clears that entry's x0,
  // y0 (a reset, a save, a new or removed image) or the first click's mark on its tile clears
  // this too, so a second click is never measured from a point that is gone.
  int first_point_entry = -1;
};

// True while entry `index` holds a first click that a second click in its view completes.
bool HoldsFirstPoint(const CrownWidthSet& set, int index);

// Drops a first point waiting for its second click, as when its mark is cleared from the tile:
// the next click in the crown-width mode starts a new width. The entry's x0, y0 stay.
void DropFirstPoint(CrownWidthSet& set);

// The tree's coordinates as they are shown and saved: those of entry 0 when its width was
// measured since the last reset, else those of the first entry measured since then, else 0.
XyzRecord SavedCoordinates(const CrownWidthSet& set);

// Ground X, Y of a camera point on the horizontal plane at height z; (0, 0) when the ray does
// not meet the plane.
XyRecord CrownWidthGroundPoint(const ImageRecord& image, const RotationMatrix& rotation, double z,
                               const XyRecord& camera);

// The first click of a width in view `index`: the entry's ImageIndex, ImageId and x0, y0; the
// entry then holds the first point.
void StartCrownWidth(CrownWidthSet& set, int index, const ImageRecord& image, const RotationMatrix& rotation,
                     double solution_z, const XyRecord& camera);

// The second click: x1, y1, the width, the scale at the solution height, the sun values of
// the image and its view angles at the solution (0 when there are none), and the solution
// itself; the entry counts as measured and no longer holds a first point. Returns the width,
// the horizontal distance between the two ground points. Only for an entry that holds its
// first point (HoldsFirstPoint).
double CompleteCrownWidth(CrownWidthSet& set, int index, const ImageRecord& image,
                          const RotationMatrix& rotation, const XyzRecord& solution, bool solution_valid,
                          const XyRecord& camera, calc::CalcLibrary& library);

// Clears what a save or a reset clears: entry 0's Id and FreeInteger; every entry's image
// fields, widths, scale, angles and code, the measured marks and a first point waiting for its
// second click. X, Y, Z of every entry stay.
void ResetCrownWidthRecord(CrownWidthSet& set);

// The image of view `index` left a set of `image_count` images: the entries after it move down
// one view with their images (ImageIndex follows the view) and the freed last entry is cleared.
// The tree's own fields (Id and FreeInteger of entry 0) stay in entry 0. An index outside the
// set changes nothing. A first point of the removed entry is dropped; one of a later entry moves
// down with it.
void RemoveCrownWidthEntry(CrownWidthSet& set, int index, int image_count);

// A new image in view `index` starts without a width of its own (nor a first point).
void ClearCrownWidthEntry(CrownWidthSet& set, int index);

// The line of the crown-width file, without its line end: Id, FreeInteger and the saved
// coordinates, then 14 fields for each of the first `image_count` entries (at most nine);
// every field followed by ",".
std::string FormatCrownWidthLine(const CrownWidthSet& set, int image_count);

enum class CrownWidthSaveStatus {
  Saved,        // the line was appended and the record reset
  Declined,     // the tree-number-zero question was answered No; nothing changed
  WriteFailed,  // the file could not be opened or written; nothing changed
};

struct CrownWidthSaveResult {
  CrownWidthSaveStatus status = CrownWidthSaveStatus::WriteFailed;
  std::string message;  // the text to show for WriteFailed
};

// Opens the crown-width file (a program path, mapped below the data root; the file, and the
// folder that stands for its drive, are created when missing) for appending; when entry 0's Id is 0 asks
// `confirm_tree_zero` (the question kTreeZeroQuestion), then appends the line and resets the record. A failed
// write is cut off again, so the file only ever holds whole lines, and leaves the record as it was.
CrownWidthSaveResult SaveCrownWidthRecord(std::string_view program_path, CrownWidthSet& set, int image_count,
                                          const std::function<bool()>& confirm_tree_zero);

// What the crown-width dialog shows for one view.
struct CrownWidthColumn {
  std::string Label4;   // ImageIndex
  std::string Label5;   // ImageId
  std::string Label6;   // x0
  std::string Label7;   // x1
  std::string Label8;   // y0
  std::string Label9;   // y1
  std::string Label10;  // ScaleAtZ
  std::string Label11;  // ObservedDistance
  std::string Text3;    // Code
  std::string Label12;  // SunElevation
  std::string Label13;  // SunAzimuth
  std::string Label14;  // RayAzimuth
  std::string Label15;  // AzimuthDifference
  std::string Label30;  // OffNadirAngle
};

struct CrownWidthDialogView {
  std::string Label2;  // the coordinates that will be saved
  std::string Text1;   // entry 0's Id
  std::array<CrownWidthColumn, kCrownWidthEntries> columns;
  int visible_columns = 0;  // columns from here to 8 are hidden
};

// The dialog's contents each time it becomes active.
CrownWidthDialogView MakeCrownWidthDialogView(const CrownWidthSet& set, int image_count);

// The code stored from a code box: its first 30 characters, padded with blanks to 30.
std::string CrownCodeFromText(std::string_view text);

// The crown-width switch "Dcrown" of the main window.
inline constexpr std::string_view kDcrownHint = "Swap between 3D and 2D modes";
inline constexpr std::string_view kDcrownOffText = "You've returned in 3D-mode";
inline constexpr RgbColour kDcrownTextColour{0, 0, 0};

struct DcrownSwitch {
  Beep beep;                 // 800 Hz: 50 ms switching on, 200 ms switching off
  RgbColour label10_colour;  // black
  std::string label10;       // the status line
};

// What ticking (value 1) or unticking (value 0) the switch shows; nothing for another value.
// The two-click state of a width is not touched.
std::optional<DcrownSwitch> MeasureDistancesSwitch(int value, double solution_z);

}  // namespace quorv::photogrammetry
