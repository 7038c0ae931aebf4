/*
 * Turns two clicks on a tree crown in an image view into a horizontal ground width, keeps one
 * record per view and appends the whole set as one line of a text file. StartCrownWidth projects
 * the first click onto the plane at the solution height and marks the entry as pending;
 * CompleteCrownWidth projects the second and derives the width and the viewing data. The shared
 * state is the CrownWidthSet passed in, whose measured marks, first_measured and first_point_entry
 * must change together with the entries. A save resets that state only after the line has been
 * written.
 */
#include "photogrammetry/crown_width.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>

#include "common/conversions.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/point_data.h"
#include "photogrammetry/sun_angles.h"

namespace quorv::photogrammetry {

namespace {

// A double as a single-precision field; beyond the single range it becomes an infinity.
float ToSingle(double value) {
  constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
  // NaN is handled first because it fails both range comparisons below and would reach the cast.
  // The range is tested in double precision, since converting a finite double outside the range of
  // float is undefined behaviour.
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  if (value > kMax) return std::numeric_limits<float>::infinity();
  if (value < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

using common::AppendField;
using common::FormatGeneral;
using common::SingleValue;

bool ValidEntry(int index) { return index >= 0 && static_cast<std::size_t>(index) < kCrownWidthEntries; }

// Limits a caller's image count to the entries that exist, so that loops over it stay inside the
// arrays: with nine entries, 12 becomes 9 and -1 becomes 0.
std::size_t EntryCount(int image_count) {
  return static_cast<std::size_t>(std::clamp(image_count, 0, static_cast<int>(kCrownWidthEntries)));
}

}  // namespace

// The measured marks decide, not the stored X, Y, Z, because a reset leaves old coordinates in the
// entries. If view 2 is measured and then view 5, entry 2 supplies the point; once view 0 is
// measured too, entry 0 takes over.
XyzRecord SavedCoordinates(const CrownWidthSet& set) {
  int entry = -1;
  if (set.measured[0]) {
    entry = 0;
  } else if (ValidEntry(set.first_measured) && set.measured[static_cast<std::size_t>(set.first_measured)]) {
    entry = set.first_measured;
  }
  if (entry < 0) return {};
  const CrownWidthRecord& record = set.CrownWidths[static_cast<std::size_t>(entry)];
  return {record.X, record.Y, record.Z};
}

XyRecord CrownWidthGroundPoint(const ImageRecord& image, const RotationMatrix& rotation, double z,
                               const XyRecord& camera) {
  // MonoplotXY takes the plane height before the camera x, y; all three are doubles, so the
  // compiler would not notice a swap.
  return MonoplotXY(image, rotation, z, camera.X, camera.Y).value_or(XyRecord{});
}

// The range test matters for -1 in particular: it equals the idle value of first_point_entry and
// would otherwise be reported as a pending point.
bool HoldsFirstPoint(const CrownWidthSet& set, int index) {
  return ValidEntry(index) && set.first_point_entry == index;
}

void DropFirstPoint(CrownWidthSet& set) { set.first_point_entry = -1; }

// Only one first point can be pending in the whole set. A first click in view 3 while view 1 is
// waiting moves the mark to entry 3, and a later click in view 1 no longer counts as its second.
void StartCrownWidth(CrownWidthSet& set, int index, const ImageRecord& image, const RotationMatrix& rotation,
                     double solution_z, const XyRecord& camera) {
  if (!ValidEntry(index)) return;
  CrownWidthRecord& entry = set.CrownWidths[static_cast<std::size_t>(index)];
  entry.ImageIndex = static_cast<std::uint8_t>(index);
  entry.ImageId = image.ImageId;
  const XyRecord ground = CrownWidthGroundPoint(image, rotation, solution_z, camera);
  entry.x0 = ground.X;
  entry.y0 = ground.Y;
  set.first_point_entry = index;
}

double CompleteCrownWidth(CrownWidthSet& set, int index, const ImageRecord& image,
                          const RotationMatrix& rotation, const XyzRecord& solution, bool solution_valid,
                          const XyRecord& camera, calc::CalcLibrary& library) {
  if (!ValidEntry(index)) return 0.0;
  // The view angles come first: when the library cannot be reached, nothing has changed yet.
  const ImageSunAngles angles =
      ComputeImageSunAngles(library, image, rotation, solution, solution_valid).value_or(ImageSunAngles{});
  const auto slot = static_cast<std::size_t>(index);
  CrownWidthRecord& entry = set.CrownWidths[slot];
  // The first point was projected with the height given to StartCrownWidth. Both calls need the
  // same height for the two points to lie in one horizontal plane.
  const XyRecord ground = CrownWidthGroundPoint(image, rotation, solution.Z, camera);
  entry.x1 = ground.X;
  entry.y1 = ground.Y;
  // Plain distance in X and Y: from (10, 20) to (13, 24) the width is sqrt(16 + 9) = 5 m.
  const double width = std::sqrt((entry.y0 - entry.y1) * (entry.y0 - entry.y1) +
                                 (entry.x0 - entry.x1) * (entry.x0 - entry.x1));
  entry.ObservedDistance = ToSingle(width);
  // Height of the projection centre above the solution divided by the camera constant, both in
  // metres: Z0 = 2200, Z = 200 and a constant of 0.1 give 20000, a scale of 1:20000.
  entry.ScaleAtZ = ToSingle((image.Z0 - solution.Z) / image.CameraConstant);
  // The image record holds the sun angles in radians, while this record keeps degrees for the
  // dialog and the file.
  entry.SunElevation = image.SunElevation * kDegreesPerRadian;
  entry.SunAzimuth = image.SunAzimuth * kDegreesPerRadian;
  entry.OffNadirAngle = angles.OffNadirAngle;
  entry.AzimuthDifference = angles.AzimuthDifference;
  entry.RayAzimuth = angles.RayAzimuth;
  entry.X = solution.X;
  entry.Y = solution.Y;
  entry.Z = solution.Z;
  // Set only while no entry is noted, so measuring further views, or the same view again, keeps
  // the entry that came first.
  if (set.first_measured < 0) set.first_measured = index;
  set.measured[slot] = true;
  if (set.first_point_entry == index) DropFirstPoint(set);
  return width;
}

namespace {

// Clears what a measurement wrote into one entry; X, Y, Z and the tree's fields stay.
void ClearMeasuredFields(CrownWidthRecord& entry) {
  entry.ImageIndex = 0;
  entry.ImageId = 0;
  entry.x0 = 0.0;
  entry.x1 = 0.0;
  entry.y0 = 0.0;
  entry.y1 = 0.0;
  entry.ScaleAtZ = 0.0f;
  entry.ObservedDistance = 0.0f;
  entry.SunElevation = 0.0;
  entry.SunAzimuth = 0.0;
  entry.AzimuthDifference = 0.0;
  entry.OffNadirAngle = 0.0;
  entry.RayAzimuth = 0.0;
  // Blanks rather than an empty string, because the code has a fixed length of 30 characters in
  // the record and in the saved line.
  entry.Code = std::string(kCrownCodeLength, ' ');
}

// The first measured entry once the one that was first is gone: the lowest still measured.
int LowestMeasured(const CrownWidthSet& set) {
  // The set does not store the order of later measurements, so the lowest index stands in for the
  // next oldest one.
  const auto found = std::find(set.measured.begin(), set.measured.end(), true);
  return found == set.measured.end() ? -1 : static_cast<int>(found - set.measured.begin());
}

}  // namespace

void RemoveCrownWidthEntry(CrownWidthSet& set, int index, int image_count) {
  // A zero or negative image count needs no test of its own: every index is then either negative
  // or not below the count, and the function returns.
  const int count = std::min(image_count, static_cast<int>(kCrownWidthEntries));
  if (index < 0 || index >= count) return;
  // Kept aside because removing view 0 copies the whole of entry 1 over entry 0, including its Id
  // and FreeInteger, which would lose the tree number. For a later view the values are simply
  // written back unchanged.
  const std::int16_t id = set.CrownWidths[0].Id;
  const std::int16_t free_integer = set.CrownWidths[0].FreeInteger;
  // Runs upward so that each entry is read before it is overwritten. With four images and index 1,
  // entry 2 goes to 1 and entry 3 to 2; entry 0 is not touched.
  for (int j = index; j < count - 1; ++j) {
    const auto to = static_cast<std::size_t>(j);
    set.CrownWidths[to] = set.CrownWidths[to + 1];
    set.measured[to] = set.measured[to + 1];
    if (set.measured[to]) set.CrownWidths[to].ImageIndex = static_cast<std::uint8_t>(j);
  }
  // After the shift the last entry still holds a copy of what moved down. When the removed view
  // was the last one the loop does not run, and this clears the removed entry itself.
  const auto last = static_cast<std::size_t>(count - 1);
  ClearMeasuredFields(set.CrownWidths[last]);
  set.measured[last] = false;
  set.CrownWidths[0].Id = id;
  set.CrownWidths[0].FreeInteger = free_integer;
  // Has to follow the shift, because LowestMeasured must see the marks at their new positions.
  // With entries 1 and 3 measured, 1 first, removing view 1 leaves a mark at 2, which becomes
  // first_measured. An index above the removed one just drops by one, and one below it stays.
  if (set.first_measured == index) {
    set.first_measured = LowestMeasured(set);
  } else if (set.first_measured > index) {
    --set.first_measured;
  }
  if (set.first_point_entry == index) {
    DropFirstPoint(set);
  } else if (set.first_point_entry > index) {
    --set.first_point_entry;
  }
}

void ClearCrownWidthEntry(CrownWidthSet& set, int index) {
  if (index < 0 || index >= static_cast<int>(kCrownWidthEntries)) return;
  const auto slot = static_cast<std::size_t>(index);
  ClearMeasuredFields(set.CrownWidths[slot]);
  // Cleared before the search below, which would otherwise find this same entry again.
  set.measured[slot] = false;
  if (set.first_measured == index) set.first_measured = LowestMeasured(set);
  if (set.first_point_entry == index) DropFirstPoint(set);
}

// X, Y, Z remain in the entries, but with no measured marks SavedCoordinates returns zeros, so the
// old position is neither shown nor saved for the next tree.
void ResetCrownWidthRecord(CrownWidthSet& set) {
  set.CrownWidths[0].Id = 0;
  set.CrownWidths[0].FreeInteger = 0;
  for (CrownWidthRecord& entry : set.CrownWidths) ClearMeasuredFields(entry);
  set.measured.fill(false);
  set.first_measured = -1;
  DropFirstPoint(set);
}

// A line has 5 + 14 n fields for n images, so 47 for three. Entries without a width are written
// too, with their cleared values, which keeps each view's fields at a fixed position in the line.
std::string FormatCrownWidthLine(const CrownWidthSet& set, int image_count) {
  using common::FormatPattern;
  const CrownWidthRecord& first = set.CrownWidths[0];
  const XyzRecord point = SavedCoordinates(set);
  std::string line;
  AppendField(line, FormatGeneral(first.Id));
  AppendField(line, FormatGeneral(first.FreeInteger));
  AppendField(line, FormatPattern(point.X, "#.00"));
  AppendField(line, FormatPattern(point.Y, "#.00"));
  AppendField(line, FormatPattern(point.Z, "#.00"));
  const std::size_t count = EntryCount(image_count);
  for (std::size_t i = 0; i < count; ++i) {
    const CrownWidthRecord& entry = set.CrownWidths[i];
    AppendField(line, FormatGeneral(entry.ImageIndex));
    AppendField(line, FormatGeneral(entry.ImageId));
    AppendField(line, FormatPattern(entry.x0, "0.000000"));
    AppendField(line, FormatPattern(entry.x1, "0.000000"));
    AppendField(line, FormatPattern(entry.y0, "0.000000"));
    AppendField(line, FormatPattern(entry.y1, "0.000000"));
    AppendField(line, FormatPattern(SingleValue(entry.ScaleAtZ), "#.0"));
    AppendField(line, FormatPattern(SingleValue(entry.ObservedDistance), "#.00"));
    AppendField(line, FormatPattern(entry.SunElevation, "#.00"));
    AppendField(line, FormatPattern(entry.SunAzimuth, "#.00"));
    AppendField(line, FormatPattern(entry.RayAzimuth, "#.00"));
    AppendField(line, FormatPattern(entry.AzimuthDifference, "#.00"));
    AppendField(line, FormatPattern(entry.OffNadirAngle, "#.00"));
    AppendField(line, entry.Code);
  }
  return line;
}

CrownWidthSaveResult SaveCrownWidthRecord(std::string_view program_path, CrownWidthSet& set, int image_count,
                                          const std::function<bool()>& confirm_tree_zero) {
  // The result starts as WriteFailed with its message already filled in, so the early returns
  // below report a failure without further work. The declined and saved paths replace the status
  // and clear the text.
  CrownWidthSaveResult result;
  result.message = WriteErrorText(program_path);
  const std::optional<std::filesystem::path> file = common::TryMapPath(program_path);
  if (!file) return result;
  // A drive always exists: the folder that stands for the file's drive is made when missing.
  // Folders below a drive are not made.
  if (const std::optional<std::filesystem::path> drive = common::DriveFolder(program_path)) {
    common::EnsureFolder(*drive);
  }

  // The file is opened before the question is asked; a line that is only partly written is
  // cut off again by the writer.
  common::TextFileWriter writer(*file, common::TextFileWriter::Mode::Append);
  if (!writer.ok()) return result;
  // A missing callback counts as a No: a record for tree number zero is written only after an
  // explicit yes.
  if (set.CrownWidths[0].Id == 0 && !(confirm_tree_zero && confirm_tree_zero())) {
    writer.Close();
    result.status = CrownWidthSaveStatus::Declined;
    result.message.clear();
    return result;
  }
  writer.WriteLine(FormatCrownWidthLine(set, image_count));
  // The outcome of Close decides whether the save succeeded. The reset must stay after it, or a
  // failed write would also lose the measurements.
  if (!writer.Close()) return result;
  ResetCrownWidthRecord(set);
  result.status = CrownWidthSaveStatus::Saved;
  result.message.clear();
  return result;
}

CrownWidthDialogView MakeCrownWidthDialogView(const CrownWidthSet& set, int image_count) {
  using common::FormatPattern;
  CrownWidthDialogView view;
  const XyzRecord point = SavedCoordinates(set);
  view.Label2 = FormatPattern(point.X, "#.00 m ") + " " + FormatPattern(point.Y, "#.00 m ") + " " +
                FormatPattern(point.Z, "#.00 m ");
  view.Text1 = FormatGeneral(set.CrownWidths[0].Id);
  // Every column is filled whatever the image count; visible_columns alone tells the dialog how
  // many to show.
  for (std::size_t i = 0; i < kCrownWidthEntries; ++i) {
    const CrownWidthRecord& entry = set.CrownWidths[i];
    CrownWidthColumn& column = view.columns[i];
    column.Label4 = FormatGeneral(entry.ImageIndex);
    column.Label5 = FormatGeneral(entry.ImageId);
    column.Label6 = FormatPattern(entry.x0, "0.000000 um");
    column.Label7 = FormatPattern(entry.x1, "0.000000 um");
    column.Label8 = FormatPattern(entry.y0, "0.000000 um");
    column.Label9 = FormatPattern(entry.y1, "0.000000 um");
    column.Label10 = FormatPattern(SingleValue(entry.ScaleAtZ), "#.0 ");
    column.Label11 = FormatPattern(SingleValue(entry.ObservedDistance), "#.00 m ");
    column.Text3 = entry.Code;
    column.Label12 = FormatPattern(entry.SunElevation, "#.0 deg");
    column.Label13 = FormatPattern(entry.SunAzimuth, "#.0 deg");
    column.Label14 = FormatPattern(entry.RayAzimuth, "#.0 deg");
    column.Label15 = FormatPattern(entry.AzimuthDifference, "#.0 deg");
    column.Label30 = FormatPattern(entry.OffNadirAngle, "#.0 deg");
  }
  view.visible_columns = static_cast<int>(EntryCount(image_count));
  return view;
}

std::string CrownCodeFromText(std::string_view text) {
  // Cut first, then padded: 35 characters lose their last five, and five characters gain 25
  // blanks.
  return PadComment(FirstCharacters(text, kCrownCodeLength), kCrownCodeLength);
}

std::optional<DcrownSwitch> MeasureDistancesSwitch(int value, double solution_z) {
  if (value == 1) {
    return DcrownSwitch{Beep{800, 50}, kDcrownTextColour,
                        "Distances in XY assuming Z = " + common::FormatPattern(solution_z, "#.00 m")};
  }
  if (value == 0) return DcrownSwitch{Beep{800, 200}, kDcrownTextColour, std::string(kDcrownOffText)};
  return std::nullopt;
}

}  // namespace quorv::photogrammetry
