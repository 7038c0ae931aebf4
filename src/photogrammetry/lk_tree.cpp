/*
 * Turns one tree of the observation record into a comma-separated line of a list file and reads
 * such lines back. Saving runs in a fixed order: test the two flags, map the path, append the
 * line, and only after a successful close clear the tree fields and the flags. Reading goes
 * through one line parser, whether the content comes from memory or from a file. The formatter and
 * the parser share no table of fields, so their value order has to be kept the same by hand.
 */
#include "photogrammetry/lk_tree.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <optional>

#include "common/conversions.h"
#include "common/list_file.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"

namespace quorv::photogrammetry {

namespace {

using common::SingleValue;

// The fifteen values of a line; no value unless there are exactly fifteen numbers and the
// first three are whole numbers within 32 bits.
std::optional<LkTreeRow> ParseRow(const common::ListLine& line) {
  const std::optional<std::array<double, kLkTreeValues>> numbers = line.Numbers<kLkTreeValues>();
  if (!numbers) return std::nullopt;
  const std::array<double, kLkTreeValues>& values = *numbers;
  // The numbers arrive as doubles, so the three whole-number fields are converted first and one
  // that does not fit refuses the line. A 2.5 here is not refused but becomes 2, since halves go
  // to the even neighbour.
  const std::optional<std::int32_t> tag = common::ToInt32(values[0]);
  const std::optional<std::int32_t> number = common::ToInt32(values[1]);
  const std::optional<std::int32_t> species = common::ToInt32(values[2]);
  if (!tag || !number || !species) return std::nullopt;
  LkTreeRow row;
  row.RecordTag = *tag;
  row.ObservationNumber = *number;
  row.Species = *species;
  // Positions 3 to 14 follow the order in which FormatLkTreeLine writes them. CrownValue3 comes
  // before PhotoCrownValue, and CrownValue2 before CrownValue1, so sorting these lines by name
  // would swap values.
  row.X = values[3];
  row.Y = values[4];
  row.Z = values[5];
  row.DtmZ = values[6];
  row.TreeHeight = values[7];
  row.CrownValue3 = values[8];
  row.PhotoCrownValue = values[9];
  row.CrownValue2 = values[10];
  row.CrownValue1 = values[11];
  row.CrownParamA = values[12];
  row.CrownParamB = values[13];
  row.CrownParamC = values[14];
  return row;
}

// Runs only after the line is safely in the list, because the record holds the values that were
// written.
void ClearTreeFields(PointDataRecord& record) {
  record.Species = 0;
  record.X = 0.0;
  record.Y = 0.0;
  record.Z = 0.0;
  record.DtmZ = 0.0f;
  record.TreeHeight = 0.0f;
  record.CrownValue3 = 0.0f;
  record.PhotoCrownValue = 0.0f;
  record.CrownValue2 = 0.0f;
  record.CrownValue1 = 0.0f;
  record.CrownParamA = 0.0;
  record.CrownParamB = 0.0;
  record.CrownParamC = 0.0;
}

}  // namespace

std::string FormatLkTreeLine(const PointDataRecord& record) {
  using common::FormatPattern;
  // The array length is the count ParseRow demands. A field added here needs a larger
  // kLkTreeValues and a new position in ParseRow, and lines with the old count would then be
  // skipped on reading.
  const std::array<std::string, kLkTreeValues> fields = {
      FormatPattern(record.RecordTag, "0"),
      FormatPattern(record.ObservationNumber, "0"),
      FormatPattern(record.Species, "0"),
      FormatPattern(record.X, "0.00"),
      FormatPattern(record.Y, "0.00"),
      FormatPattern(record.Z, "0.00"),
      FormatPattern(SingleValue(record.DtmZ), "0.00"),
      FormatPattern(SingleValue(record.TreeHeight), "0.00"),
      FormatPattern(SingleValue(record.CrownValue3), "0.00"),
      FormatPattern(SingleValue(record.PhotoCrownValue), "0.00"),
      FormatPattern(SingleValue(record.CrownValue2), "0.00"),
      FormatPattern(SingleValue(record.CrownValue1), "0.00"),
      FormatPattern(record.CrownParamA, "0.0000"),
      FormatPattern(record.CrownParamB, "0.0000"),
      FormatPattern(record.CrownParamC, "0.0000"),
  };
  std::string line;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    // The comma goes before every value but the first, so fifteen values get fourteen commas and
    // none trails.
    if (k > 0) line += ',';
    line += fields[k];
  }
  return line;
}

LkTreeSaveResult SaveLkTree(std::string_view program_path, PointDataRecord& record, TreeFlags& flags) {
  LkTreeSaveResult result;
  if (!flags.CrownModelDone || !flags.MultiSizeMatchDone) {
    result.status = LkTreeSaveStatus::FlagsMissing;
    result.message = std::string(kLkTreeFlagsMessage);
    return result;
  }
  // The failure outcome is set in advance, so both early returns below carry it without touching
  // the record or the flags.
  result.status = LkTreeSaveStatus::WriteFailed;
  result.message = WriteErrorText(program_path);
  const std::optional<std::filesystem::path> file = common::TryMapPath(program_path);
  if (!file) return result;

  // A line that is only partly written is cut off again by the writer.
  common::TextFileWriter writer(*file, common::TextFileWriter::Mode::Append);
  writer.WriteLine(FormatLkTreeLine(record));
  // Close decides whether the write counts. Clearing before this test would lose the tree when the
  // write fails.
  if (!writer.Close()) return result;
  ClearTreeFields(record);
  flags = TreeFlags{};
  result.status = LkTreeSaveStatus::Saved;
  result.message.clear();
  return result;
}

common::ListRows<LkTreeRow> ParseLkTrees(std::string_view content) {
  return common::ParseListRows<LkTreeRow>(content, ParseRow);
}

common::ListFile<LkTreeRow> ReadLkTrees(std::string_view program_path) {
  return common::ReadListFile<LkTreeRow>(program_path, ParseRow);
}

// Species 0, which a record holds after a save, has no colour of its own.
std::optional<RgbColour> LkSpeciesColour(std::int32_t species) {
  switch (species) {
    case 1:
      return RgbColour{255, 0, 0};
    case 2:
      return RgbColour{0, 255, 0};
    case 3:
      return RgbColour{100, 120, 255};
    case 4:
      return RgbColour{225, 225, 25};
    default:
      return std::nullopt;
  }
}

}  // namespace quorv::photogrammetry
