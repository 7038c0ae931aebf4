#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/list_file.h"
#include "common/progress.h"
#include "photogrammetry/image_record.h"
#include "photogrammetry/records.h"

namespace quorv::photogrammetry {

// The two batch tools: monoplotting of line observations onto a horizontal plane, and the check
// of stereo pairs against known ground points. Every input file is a list file of one record a
// line; a line that is not a record is skipped and counted.

// ---- Monoplotting ----

inline constexpr double kMonoplotHeight = 140.6;
inline constexpr std::int32_t kMaxPointId = 4000;

// One record of the line-observation file: image name, an unused value, point id, x, y (m).
struct LineObservation {
  std::string ImageName;
  std::int32_t PointId = 0;
  double x = 0.0;
  double y = 0.0;
};
common::ListRows<LineObservation> ParseLineObservations(std::string_view content);

// "e:\lk\<name>.hdr".
std::string LineHeaderPath(std::string_view image_name);

// A header read for a record; no value when it cannot be read.
using HeaderSource = std::function<std::optional<ImageRecord>(const std::string& header_path)>;

struct MonoplotCounts {
  std::size_t records_read = 0;
  std::size_t lines_written = 0;
  std::size_t malformed = 0;          // lines of the input that are no record
  std::size_t id_out_of_range = 0;    // point id outside 1 .. 4000
  std::size_t unreadable_header = 0;  // header file missing or unreadable
  std::size_t horizontal_ray = 0;     // ray parallel to the plane, or no finite answer
};

struct MonoplotResult {
  // The lines of the initial-approximation file: id, X, Y, 140.6 in print zones, ascending id,
  // one per id (a later record with the same id replaces the earlier one).
  std::vector<std::string> lines;
  MonoplotCounts counts;
};

// Monoplots every record at 140.6 m with the header `headers` gives for its image (each header
// read into a scratch record; nothing of the image set changes). As each record is taken the
// progress advances to the count so far of all records and lets window events through.
MonoplotResult RunMonoplot(const common::ListRows<LineObservation>& observations, const HeaderSource& headers,
                           const common::Progress& progress = {});

std::string MonoplotMessage(const MonoplotCounts& counts);

// ---- Pair check ----

struct GroundPoint {
  std::int32_t Id = 0;
  std::int32_t Second = 0;
  double X = 0.0, Y = 0.0, Z = 0.0;
};
common::ListRows<GroundPoint> ParseGroundPoints(std::string_view content);

// One observation of the pair-observation file (its items: image id, point id, x, y).
struct PairObservation {
  std::int32_t ImageId = 0;
  std::int32_t PointId = 0;
  double x = 0.0;
  double y = 0.0;
};
common::ListRows<PairObservation> ParsePairObservations(std::string_view content);

struct StereoPair {
  std::int32_t LeftId = 0;
  std::int32_t RightId = 0;
  std::string LeftHeader;
  std::string RightHeader;
};
common::ListRows<StereoPair> ParseStereoPairs(std::string_view content);

// The left and right observations of a point, each time a pair of them completes while the
// observations are scanned in order: a left one is kept (a later one replaces it) until a right
// one arrives, and the other way round; a completed pair clears both.
struct ObservedPair {
  XyRecord left;
  XyRecord right;
};
std::vector<ObservedPair> CompletedPairs(std::span<const PairObservation> observations, std::int32_t point_id,
                                         std::int32_t left_id, std::int32_t right_id);

// The start of a pair check's intersection: the known point moved by (-2, +6, -5) m.
XyzRecord PairCheckStart(const GroundPoint& known);

// One line of the pair-check file: point id, left and right image id, computed minus known X, Y,
// Z, in print zones.
std::string PairCheckLine(std::int32_t point_id, std::int32_t left_id, std::int32_t right_id,
                          const XyzRecord& difference);

struct PairCheckCounts {
  std::size_t pairs_read = 0;
  std::size_t lines_written = 0;
  std::size_t malformed = 0;          // lines of the three inputs that are no record
  std::size_t unreadable_header = 0;  // pairs with a header missing or unreadable
  std::size_t singular = 0;           // normal matrix too close to singular
  std::size_t degenerate = 0;         // q = 0 or a value out of range in some step
  std::size_t not_converged = 0;      // written with the estimate of the 10th step
};

struct PairCheckResult {
  // The pair-check lines in order: ground points in file order, per point each observation
  // pair as it completes.
  std::vector<std::string> lines;
  PairCheckCounts counts;
};

// The known points intersected from every pair's two observations, at most 10 steps from the
// known point moved by (-2, +6, -5), the headers read into scratch records.
inline constexpr int kPairCheckSteps = 10;
struct StopLimits {
  double dx = 0.03, dy = 0.03, dz = 0.03;
};
PairCheckResult RunPairCheck(const common::ListRows<GroundPoint>& points,
                             const common::ListRows<PairObservation>& observations,
                             const common::ListRows<StereoPair>& pairs, const HeaderSource& headers,
                             const StopLimits& stop);

std::string PairCheckMessage(const PairCheckCounts& counts);

// One line of values in print zones.
std::string PrintZoneLine(std::span<const double> values);

}  // namespace quorv::photogrammetry
