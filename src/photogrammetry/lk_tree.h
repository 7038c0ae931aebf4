#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/list_file.h"
#include "photogrammetry/point_data.h"
#include "photogrammetry/records.h"

namespace quorv::photogrammetry {

// The tree list: trees measured both by image matching and by laser crown modelling, one line
// per tree, appended from the observation record.

inline constexpr std::string_view kLkTreeFile = "C:\\data\\LK_trees.txt";
inline constexpr std::string_view kLkTreeFlagsMessage =
    "You forgot either Multi-Size TM or crown modelling with lidar";

// Values of one line of the tree list.
inline constexpr std::size_t kLkTreeValues = 15;

// The two steps a tree needs before it is saved; both start false and a save clears both.
struct TreeFlags {
  bool CrownModelDone = false;      // set by the laser crown modelling for the current point
  bool MultiSizeMatchDone = false;  // set by the multi-size template matching for the current point
};

// One line of the tree list, without its line end: RecordTag, ObservationNumber and Species
// with "0"; X, Y, Z, DtmZ, TreeHeight, CrownValue3, PhotoCrownValue, CrownValue2, CrownValue1
// with "0.00"; CrownParamA, CrownParamB, CrownParamC with "0.0000"; separated by commas.
std::string FormatLkTreeLine(const PointDataRecord& record);

enum class LkTreeSaveStatus {
  Saved,         // the line was appended, the tree fields and both flags cleared
  FlagsMissing,  // a step is missing: kLkTreeFlagsMessage; nothing written or changed
  WriteFailed,   // the file could not be opened or written; nothing changed
};

struct LkTreeSaveResult {
  LkTreeSaveStatus status = LkTreeSaveStatus::WriteFailed;
  std::string message;  // empty when saved; otherwise the text to show
  bool saved() const { return status == LkTreeSaveStatus::Saved; }
};

// Appends the record's tree to the tree list (a program path, mapped below the data root)
// when both flags are set. After the save the tree fields of the record (Species, X, Y, Z,
// DtmZ, TreeHeight, the crown values and parameters) are 0 and both flags false; RecordTag,
// ObservationNumber and every other field keep their values. A failed write is cut off again
// and changes nothing.
LkTreeSaveResult SaveLkTree(std::string_view program_path, PointDataRecord& record, TreeFlags& flags);

// One tree read back from the list.
struct LkTreeRow {
  std::int32_t RecordTag = 0;
  std::int32_t ObservationNumber = 0;
  std::int32_t Species = 0;
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
  double DtmZ = 0.0;
  double TreeHeight = 0.0;
  double CrownValue3 = 0.0;
  double PhotoCrownValue = 0.0;
  double CrownValue2 = 0.0;
  double CrownValue1 = 0.0;
  double CrownParamA = 0.0;
  double CrownParamB = 0.0;
  double CrownParamC = 0.0;
};

// Parses the tree list, a list file (see common::ParseListRows). A line must hold fifteen
// numbers separated by commas or blanks (common::ListLine::Numbers), the first three whole
// numbers within 32 bits after rounding halves to the even neighbour; other lines are skipped
// and counted. Empty lines are passed over.
common::ListRows<LkTreeRow> ParseLkTrees(std::string_view content);

// Reads the tree list (a program path, mapped below the data root).
common::ListFile<LkTreeRow> ReadLkTrees(std::string_view program_path);

// The plot colour of a species (1 red, 2 green, 3 light blue, 4 yellow); no value for any
// other species, which keeps the colour of the tree before it.
std::optional<RgbColour> LkSpeciesColour(std::int32_t species);

}  // namespace quorv::photogrammetry
