/*
 * Converts the point record between its stored values, the texts of the point dialog and one
 * comma-separated line, and appends that line to the point-data file. The save runs from the
 * comment check through the number check, the formatting and the folder to the write, and the file
 * system is not touched until both checks have passed. Comment lengths are counted in UTF-8
 * characters rather than bytes, in the check as well as in the padding. No state is kept between
 * calls; results travel in the record and in the returned values.
 */
#include "photogrammetry/point_data.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "common/conversions.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"

namespace quorv::photogrammetry {

namespace {

using common::AppendField;

// True for a byte that starts a UTF-8 character (one that does not continue one).
bool StartsCharacter(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }
using common::SingleValue;

}  // namespace

std::string WriteErrorText(std::string_view path) {
  return std::string(kWriteErrorMessage) + std::string(path);
}

std::string FolderFailureText(std::string_view path, const std::error_code& reason) {
  // Both separators are accepted, so "c:\data\p.txt" gives "c:\data"; a bare file name is reported
  // as the folder ".".
  const std::size_t end = path.find_last_of("\\/");
  const std::string_view folder = end == std::string_view::npos ? std::string_view(".") : path.substr(0, end);
  return " (the folder " + std::string(folder) + " cannot be created: " + reason.message() + ")";
}

// Counts the bytes that begin a character, so a two-byte letter counts once. The bytes are not
// checked for being valid UTF-8.
std::size_t CharacterCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), StartsCharacter));
}

std::string_view FirstCharacters(std::string_view text, std::size_t count) {
  std::size_t characters = 0;
  for (std::size_t end = 0; end < text.size(); ++end) {
    // The cut falls on the first byte of character count + 1, so the bytes of the last kept
    // character stay together. With "aäb" and count 2, characters start at bytes 0, 1 and 3; at
    // byte 3 two are already counted and bytes 0 to 2 are returned. The result is a view into
    // `text` and must not outlive it.
    if (StartsCharacter(text[end]) && characters++ == count) return text.substr(0, end);
  }
  return text;
}

// The length is tested first, so a comment that is too long and also holds a comma gets the length
// message. Commas and quotes are refused because the comment goes unquoted into a comma-separated
// line.
std::optional<common::Refusal> CheckComment(std::string_view comment) {
  if (CharacterCount(comment) > kCommentLength) return common::Refusal{std::string(kCommentTooLongMessage)};
  if (comment.find_first_of(",\"") != std::string_view::npos) {
    return common::Refusal{std::string(kCommentSeparatorMessage)};
  }
  return std::nullopt;
}

std::string PadComment(std::string_view comment, std::size_t length) {
  std::string padded(comment);
  const std::size_t count = CharacterCount(comment);
  // Without this test the unsigned subtraction would wrap for a longer text. A 28-character
  // comment of 29 bytes gets two blanks: 30 characters, 31 bytes.
  if (count < length) padded.append(length - count, ' ');
  return padded;
}

std::string FormatPointDataLine(const PointDataRecord& record) {
  using common::FormatPattern;
  // The limit keeps the loops inside the arrays and makes the written count match the number of
  // entries that follow. A line has 10 + 3n fields, so 16 for two images.
  const std::size_t n = std::min<std::size_t>(record.ImagesUsed, kPointDataImageSlots);
  std::string line;
  AppendField(line, FormatPattern(record.ObservationNumber, "####0"));
  AppendField(line, FormatPattern(record.X, "#.00"));
  AppendField(line, FormatPattern(record.Y, "#.00"));
  AppendField(line, FormatPattern(record.Z, "#.00"));
  AppendField(line, FormatPattern(SingleValue(record.DtmZ), "#.00"));
  AppendField(line, FormatPattern(SingleValue(record.Rmse), "#.00"));
  AppendField(line, FormatPattern(record.Species, "0"));
  AppendField(line, FormatPattern(record.FreeInteger, "####0"));
  AppendField(line, FormatPattern(static_cast<double>(n), "0"));
  AppendField(line, PadComment(record.Comment));
  // All ids come first, then all columns, then all rows, so the values of one image stand n fields
  // apart. Merging the loops would change the file layout.
  for (std::size_t k = 0; k < n; ++k) AppendField(line, FormatPattern(record.ImageId[k], "#"));
  for (std::size_t k = 0; k < n; ++k)
    AppendField(line, FormatPattern(SingleValue(record.Column[k]), "#.000"));
  for (std::size_t k = 0; k < n; ++k) AppendField(line, FormatPattern(SingleValue(record.RowUp[k]), "#.000"));
  return line;
}

PointDialogTexts FormatPointDialog(const PointDataRecord& record, std::int16_t measurement_number) {
  using common::FormatPattern;
  PointDialogTexts texts;
  // The number offered is the caller's; the record's own ObservationNumber stays unchanged until
  // StorePointDialogNumbers stores what was typed.
  texts.observation_number = FormatPattern(measurement_number, "0");
  texts.labels[0] = FormatPattern(SingleValue(record.DtmZ), "#.00 m DTM Z");
  texts.labels[1] = FormatPattern(record.X, "#.00 m");
  texts.labels[2] = FormatPattern(record.Y, "#.00 m");
  texts.labels[3] = FormatPattern(record.Z, "#.00 m");
  texts.labels[4] = FormatPattern(SingleValue(record.Rmse), "#.00 um RMSE");
  texts.labels[5] = FormatPattern(record.ImagesUsed, "# images");
  const std::size_t n = std::min<std::size_t>(record.ImagesUsed, kPointDataImageSlots);
  for (std::size_t k = 0; k < n; ++k) {
    texts.labels[6] += FormatPattern(record.ImageId[k], "#") + ",";
    texts.labels[7] += FormatPattern(SingleValue(record.Column[k]), "00000.00") + ",";
    texts.labels[8] += FormatPattern(SingleValue(record.RowUp[k]), "00000.00") + ",";
  }
  texts.species = FormatPattern(record.Species, "0");
  texts.free_integer = FormatPattern(record.FreeInteger, "0");
  return texts;
}

// Nothing is rolled back on failure: with "7", "300" and "5" the observation number becomes 7, the
// species fails because it exceeds 255, and the free integer is not looked at.
bool StorePointDialogNumbers(PointDataRecord& record, std::string_view observation_number,
                             std::string_view species, std::string_view free_integer) {
  const std::optional<std::int16_t> observation = common::ParseInt16(observation_number);
  if (!observation) return false;
  record.ObservationNumber = *observation;
  const std::optional<std::uint8_t> species_code = common::ParseByte(species);
  if (!species_code) return false;
  record.Species = *species_code;
  const std::optional<std::int16_t> free = common::ParseInt16(free_integer);
  if (!free) return false;
  record.FreeInteger = *free;
  return true;
}

PointSaveResult AppendPointData(std::string_view point_data_path, const PointDataRecord& record) {
  PointSaveResult result;
  if (std::optional<common::Refusal> refusal = CheckComment(record.Comment)) {
    // The status is derived by comparing message texts, so the two texts must stay different, and
    // the comparison must come before the reason is moved away below.
    result.status = refusal->reason == kCommentTooLongMessage ? PointSaveStatus::CommentTooLong
                                                              : PointSaveStatus::CommentHasSeparator;
    result.message = std::move(refusal->reason);
    return result;
  }
  // Refusing 32767 here keeps the increment at the end within 16 bits.
  if (record.ObservationNumber == INT16_MAX) {
    result.status = PointSaveStatus::LastObservationNumber;
    result.message = std::string(kLastObservationNumberMessage);
    return result;
  }
  const std::string line = FormatPointDataLine(record);

  // Failure is assumed from here on, so each early return below already carries the right status
  // and message; only a successful Close replaces them.
  result.status = PointSaveStatus::WriteFailed;
  result.message = WriteErrorText(point_data_path);
  const std::optional<std::filesystem::path> file = common::TryMapPath(point_data_path);
  if (!file) return result;
  // A new data root has no folder for the file yet: it is made, as the crown-width file's is.
  if (std::error_code reason; !common::EnsureFolder(file->parent_path(), reason)) {
    result.message += FolderFailureText(point_data_path, reason);
    return result;
  }

  // A line that is only partly written is cut off again by the writer.
  common::TextFileWriter writer(*file, common::TextFileWriter::Mode::Append);
  writer.WriteLine(line);
  // The outcome is judged when the file is closed, so Saved must not be set before this point.
  if (!writer.Close()) return result;
  result.status = PointSaveStatus::Saved;
  result.message.clear();
  result.next_measurement_number = static_cast<std::int16_t>(record.ObservationNumber + 1);
  return result;
}

}  // namespace quorv::photogrammetry
