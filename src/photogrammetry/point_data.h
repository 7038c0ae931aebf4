#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/refusal.h"
#include "photogrammetry/image_record.h"

namespace quorv::photogrammetry {

// Entries of the per-image lists of a point record: one per view.
inline constexpr std::size_t kPointDataImageSlots = static_cast<std::size_t>(kMaxViews);
// Length of the fixed comment field, in characters.
inline constexpr std::size_t kCommentLength = 30;

// The program's one observation record: every feature that produces a 3D point leaves its
// result here, the point dialog completes it and appends it to the point-data file. Each
// filler overwrites only its own fields. Lengths are metres, Rmse micrometres.
struct PointDataRecord {
  std::int32_t RecordTag = 0;  // set by nothing; printed in tree lists
  std::int16_t ObservationNumber = 0;
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
  float DtmZ = 0.0f;  // elevation-model height at X, Y; -99 without a model, 0 outside it
  float Rmse = 0.0f;  // intersection RMSE (um); 0 for set points; a match score for matched ones
  double SpareValue = 0.0;
  std::uint8_t ImagesUsed = 0;  // images of the last intersection, never above 9
  std::uint8_t Species = 0;
  double CrownParamA = 0.0;
  double CrownParamB = 0.0;
  double CrownParamC = 0.0;
  float CrownValue1 = 0.0f;
  float CrownValue2 = 0.0f;
  float PhotoCrownValue = 0.0f;
  float TreeHeight = 0.0f;
  float CrownValue3 = 0.0f;
  std::int16_t FreeInteger = 0;
  std::array<std::uint8_t, kPointDataImageSlots> ImageIndex{};  // image-set index of the k-th image used
  std::array<std::int32_t, kPointDataImageSlots> ImageId{};
  std::array<float, kPointDataImageSlots> Column{};        // pixel column of the observation
  std::array<float, kPointDataImageSlots> RowUp{};         // pixel row counted upward from the bottom
  std::string Comment = std::string(kCommentLength, ' ');  // exactly 30 characters, blank padded
};

// The observation record and the number the next saved observation gets: the session's
// records group.
struct Records {
  std::int16_t MeasurementNumber = 1;
  PointDataRecord PointData;
};

// Message texts of the saving of a point.
inline constexpr std::string_view kCommentTooLongMessage =
    "You have entered a comment longer than 30 characters!, shorten it.";
inline constexpr std::string_view kCommentSeparatorMessage =
    "The comment may not contain a comma or a double quote, remove them.";
inline constexpr std::string_view kLastObservationNumberMessage =
    "Observation number 32767 is the last possible one and cannot be saved, choose a smaller number.";
inline constexpr std::string_view kWriteErrorMessage =
    "An error occurred in writing the data (record) into file ";

// The report of a record file that could not be written: kWriteErrorMessage and the path as
// given.
std::string WriteErrorText(std::string_view path);

// What follows WriteErrorText when the file's folder cannot be made:
// " (the folder <folder of path> cannot be created: <reason>)".
std::string FolderFailureText(std::string_view path, const std::error_code& reason);

// Number of characters of a UTF-8 text (bytes that do not continue a character).
std::size_t CharacterCount(std::string_view text);

// The first `count` characters of a UTF-8 text (all of it when it is shorter), never cut
// inside a character's bytes.
std::string_view FirstCharacters(std::string_view text, std::size_t count);

// Checks a typed comment: more than 30 characters is refused with kCommentTooLongMessage, a
// comma or a double quote with kCommentSeparatorMessage. No value when the comment is acceptable.
std::optional<common::Refusal> CheckComment(std::string_view comment);

// The typed comment padded with blanks to `length` characters (a checked comment is never
// longer; a longer text stays as it is).
std::string PadComment(std::string_view comment, std::size_t length = kCommentLength);

// One line of the point-data file, without its line end. Each field is followed by ",":
// ObservationNumber "####0"; X, Y, Z, DtmZ, Rmse "#.00"; Species "0"; FreeInteger "####0";
// ImagesUsed "0"; the comment as stored (padded to 30 characters when shorter, never
// quoted); then ImagesUsed image ids "#", columns "#.000" and upward rows "#.000".
// Single-precision fields are rounded from their own shortest decimal text (a DtmZ stored
// as 2.675f is written 2.68). An ImagesUsed above 9 is taken as 9, in field 9 as well.
std::string FormatPointDataLine(const PointDataRecord& record);

// ---- The point dialog ----

inline constexpr std::string_view kConversionFailedMessage =
    "Cannot convert data in text-boxes into numeric values, check syntax!";

// What the point dialog shows of the record.
struct PointDialogTexts {
  std::string observation_number;  // Text1: the measurement number offered, a plain integer
  // Label1(0 .. 8): DtmZ "#.00 m DTM Z"; X, Y, Z "#.00 m"; Rmse "#.00 um RMSE"; ImagesUsed
  // "# images"; then the image ids "#", columns "00000.00" and upward rows "00000.00" of the
  // images used, each followed by ",".
  std::array<std::string, 9> labels;
  std::string species;       // Text2, a plain integer
  std::string free_integer;  // Text3, a plain integer
};
PointDialogTexts FormatPointDialog(const PointDataRecord& record, std::int16_t measurement_number);

// Stores the typed observation number (16-bit), species (0 .. 255) and free integer (16-bit)
// into the record in this order, each as soon as it converts: decimal text with blanks around
// it, a fraction of one half to the even neighbour, others to the nearest integer. Returns
// false at the first box that is empty, not a number or out of range; the boxes before it keep
// their new values, that one and the later ones their old values.
bool StorePointDialogNumbers(PointDataRecord& record, std::string_view observation_number,
                             std::string_view species, std::string_view free_integer);

enum class PointSaveStatus {
  Saved,
  CommentTooLong,         // refused before the file is opened
  CommentHasSeparator,    // refused before the file is opened
  LastObservationNumber,  // 32767 leaves no next number; refused before the file is opened
  WriteFailed,            // the path cannot be used, or opening, writing or closing failed
};

struct PointSaveResult {
  PointSaveStatus status = PointSaveStatus::WriteFailed;
  std::string message;                       // empty when saved; otherwise the text to show
  std::int16_t next_measurement_number = 0;  // ObservationNumber + 1 when saved
  bool saved() const { return status == PointSaveStatus::Saved; }
};

// Appends the record's line (with CR LF) to the point-data file named by the program path
// `point_data_path` (mapped below the data root; a missing file is created with its missing
// folders; a folder that cannot be created is a failure whose message names it and why). The comment and the
// observation number are checked before the file is opened. A failed write is reported with
// kWriteErrorMessage followed by the path as given, and whatever part of the line reached a regular file is
// cut off again, so the file only ever holds whole lines.
PointSaveResult AppendPointData(std::string_view point_data_path, const PointDataRecord& record);

}  // namespace quorv::photogrammetry
