/*
 * Parses the list files of both batch tools and runs the tools over the parsed rows. Each run
 * takes its headers through a callback, computes rotation matrices from them, and gathers text
 * lines together with counts of what was skipped. Monoplotting collects its answers in a table
 * indexed by point id before printing, while the pair check prints as it goes, so only the first
 * sorts and removes duplicates. Input lines rejected by the parsers reach the counts through
 * skipped_lines.
 */
#include "photogrammetry/batch_tools.h"

#include <cmath>
#include <utility>

#include "common/number_format.h"
#include "common/text_items.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_header.h"
#include "photogrammetry/intersection.h"

namespace quorv::photogrammetry {

namespace {

// A record's items must be all there is on its line.
template <typename Row>
std::optional<Row> Whole(const common::TextItemReader& items, Row row) {
  // A leftover item makes the whole line count as no record, so a line with one value too many is
  // skipped rather than cut short.
  if (!items.AtEnd()) return std::nullopt;
  return row;
}

}  // namespace

common::ListRows<LineObservation> ParseLineObservations(std::string_view content) {
  return common::ParseListRows<LineObservation>(content, [](const common::ListLine& line) {
    common::TextItemReader items = line.Items();
    LineObservation row;
    row.ImageName = items.NextText();
    // Reading moves the reader past the second item; without this call the point id would be taken
    // from it.
    items.NextText();
    row.PointId = items.NextInt32();
    row.x = items.NextNumber();
    row.y = items.NextNumber();
    // The type is spelled out because both returns of the lambda must deduce the same type, which
    // std::nullopt would not.
    if (row.ImageName.empty()) return std::optional<LineObservation>();
    return Whole(items, std::move(row));
  });
}

std::string LineHeaderPath(std::string_view image_name) {
  return "e:\\lk\\" + std::string(image_name) + ".hdr";
}

// Works in two passes: the first stores each ground position under its point id, the second prints
// the filled slots. Records with ids 7, 3, 7 therefore give two lines, 3 and then 7, the latter
// from the last record, while records_read is 3.
MonoplotResult RunMonoplot(const common::ListRows<LineObservation>& observations, const HeaderSource& headers,
                           const common::Progress& progress) {
  MonoplotResult result;
  MonoplotCounts& counts = result.counts;
  counts.malformed = observations.skipped_lines;
  // One slot more than the largest id lets the id serve directly as the index; slot 0 stays empty.
  std::vector<std::optional<XyRecord>> table(kMaxPointId + 1);
  for (const LineObservation& observation : observations.rows) {
    ++counts.records_read;
    // Reported before the tests below, so skipped records move the progress too and it ends at the
    // full count.
    progress.Advanced(static_cast<std::int64_t>(counts.records_read),
                      static_cast<std::int64_t>(observations.rows.size()));
    progress.LetEventsThrough();
    // Guards the table index, and comes before the header is read so that a bad id costs no file
    // access. Each skipped record lands in just one count, that of the first test it fails.
    if (observation.PointId < 1 || observation.PointId > kMaxPointId) {
      ++counts.id_out_of_range;
      continue;
    }
    const std::optional<ImageRecord> image = headers(LineHeaderPath(observation.ImageName));
    if (!image) {
      ++counts.unreadable_header;
      continue;
    }
    const RotationMatrix rotation = ComputeRotationMatrix(*image);
    const std::optional<XyRecord> ground =
        MonoplotXY(*image, rotation, kMonoplotHeight, observation.x, observation.y);
    if (!ground || !std::isfinite(ground->X) || !std::isfinite(ground->Y)) {
      ++counts.horizontal_ray;
      continue;
    }
    // Only a successful record overwrites the slot, so a later one that fails leaves an earlier
    // answer for the same id standing.
    table[static_cast<std::size_t>(observation.PointId)] = *ground;
  }
  for (std::int32_t id = 1; id <= kMaxPointId; ++id) {
    const std::optional<XyRecord>& row = table[static_cast<std::size_t>(id)];
    if (!row) continue;
    const double values[] = {static_cast<double>(id), row->X, row->Y, kMonoplotHeight};
    result.lines.push_back(PrintZoneLine(values));
  }
  counts.lines_written = result.lines.size();
  return result;
}

// The 4000 in the text is a literal and has to be changed together with kMaxPointId.
std::string MonoplotMessage(const MonoplotCounts& c) {
  return std::to_string(c.records_read) + " records read, " + std::to_string(c.lines_written) +
         " lines written. Skipped: " + std::to_string(c.malformed) + " unreadable line(s), " +
         std::to_string(c.id_out_of_range) + " point id(s) outside 1..4000, " +
         std::to_string(c.unreadable_header) + " unreadable header(s), " + std::to_string(c.horizontal_ray) +
         " horizontal ray(s).";
}

common::ListRows<GroundPoint> ParseGroundPoints(std::string_view content) {
  return common::ParseListRows<GroundPoint>(content, [](const common::ListLine& line) {
    common::TextItemReader items = line.Items();
    GroundPoint row;
    row.Id = items.NextInt32();
    row.Second = items.NextInt32();
    row.X = items.NextNumber();
    row.Y = items.NextNumber();
    row.Z = items.NextNumber();
    return Whole(items, row);
  });
}

common::ListRows<PairObservation> ParsePairObservations(std::string_view content) {
  return common::ParseListRows<PairObservation>(content, [](const common::ListLine& line) {
    common::TextItemReader items = line.Items();
    PairObservation row;
    row.ImageId = items.NextInt32();
    row.PointId = items.NextInt32();
    row.x = items.NextNumber();
    row.y = items.NextNumber();
    return Whole(items, row);
  });
}

common::ListRows<StereoPair> ParseStereoPairs(std::string_view content) {
  return common::ParseListRows<StereoPair>(content, [](const common::ListLine& line) {
    common::TextItemReader items = line.Items();
    StereoPair row;
    row.LeftId = items.NextInt32();
    row.RightId = items.NextInt32();
    row.LeftHeader = items.NextText();
    row.RightHeader = items.NextText();
    // A pair without both header paths is dropped here and counted as a malformed line, so it is
    // never part of pairs_read.
    if (row.LeftHeader.empty() || row.RightHeader.empty()) return std::optional<StereoPair>();
    return Whole(items, std::move(row));
  });
}

// Scans for one point and keeps at most one waiting observation per side. The sequence L1, L2, R1,
// R2, L3 gives (L2, R1) and (L3, R2): L2 replaces L1, and R2 waits for L3. An observation still
// waiting at the end is dropped. With left_id equal to right_id no pair completes, since the left
// branch takes every match and moves on.
std::vector<ObservedPair> CompletedPairs(std::span<const PairObservation> observations, std::int32_t point_id,
                                         std::int32_t left_id, std::int32_t right_id) {
  std::vector<ObservedPair> pairs;
  bool has_left = false;
  bool has_right = false;
  ObservedPair pair;
  for (const PairObservation& o : observations) {
    if (o.PointId != point_id) continue;
    if (o.ImageId == left_id) {
      pair.left = {o.x, o.y};
      has_left = true;
      if (!has_right) continue;
    }
    if (o.ImageId == right_id) {
      pair.right = {o.x, o.y};
      has_right = true;
      if (!has_left) continue;
    }
    if (has_left && has_right) {
      pairs.push_back(pair);
      // Clearing both flags stops an observation from being used in two pairs; the old coordinates
      // stay in `pair` but are overwritten before the next push.
      has_left = false;
      has_right = false;
    }
  }
  return pairs;
}

XyzRecord PairCheckStart(const GroundPoint& known) { return {known.X - 2.0, known.Y + 6.0, known.Z - 5.0}; }

std::string PairCheckLine(std::int32_t point_id, std::int32_t left_id, std::int32_t right_id,
                          const XyzRecord& difference) {
  const double values[] = {static_cast<double>(point_id),
                           static_cast<double>(left_id),
                           static_cast<double>(right_id),
                           difference.X,
                           difference.Y,
                           difference.Z};
  return PrintZoneLine(values);
}

// Goes through every stereo pair, every ground point within it, and every completed observation
// pair of that point. The observations are scanned anew for each pair and point, so the time grows
// with the product of the three list lengths. A ground point id listed twice yields its own lines
// for each entry, each compared with that entry's coordinates.
PairCheckResult RunPairCheck(const common::ListRows<GroundPoint>& points,
                             const common::ListRows<PairObservation>& observations,
                             const common::ListRows<StereoPair>& pairs, const HeaderSource& headers,
                             const StopLimits& stop) {
  PairCheckResult result;
  PairCheckCounts& counts = result.counts;
  counts.malformed = points.skipped_lines + observations.skipped_lines + pairs.skipped_lines;
  for (const StereoPair& pair : pairs.rows) {
    ++counts.pairs_read;
    const std::optional<ImageRecord> left = headers(pair.LeftHeader);
    const std::optional<ImageRecord> right = headers(pair.RightHeader);
    // One missing header drops the whole pair, counted once even if both are missing.
    if (!left || !right) {
      ++counts.unreadable_header;
      continue;
    }
    const std::array<ImageRecord, 2> images{*left, *right};
    const std::array<RotationMatrix, 2> rotations{ComputeRotationMatrix(*left),
                                                  ComputeRotationMatrix(*right)};
    for (const GroundPoint& known : points.rows) {
      for (const ObservedPair& observed :
           CompletedPairs(observations.rows, known.Id, pair.LeftId, pair.RightId)) {
        // The leading 0 and 1 are positions in `images` and `rotations`, so left must come first
        // in all three arrays.
        const std::array<ImageObservation, 2> equations{
            ImageObservation{0, observed.left.X, observed.left.Y},
            ImageObservation{1, observed.right.X, observed.right.Y}};
        IntersectionProblem problem;
        problem.images = images;
        problem.rotations = rotations;
        problem.observations = equations;
        // A known point at (100, 200, 50) starts the solution at (98, 206, 45), so a small
        // difference in the output comes from the solution and not from starting at the answer.
        problem.start = PairCheckStart(known);
        problem.max_steps = kPairCheckSteps;
        problem.stop_dx = stop.dx;
        problem.stop_dy = stop.dy;
        problem.stop_dz = stop.dz;
        const IntersectionFit fit = SolveIntersection(problem);
        // Tested ahead of the general failure check so that singular cases get a count of their
        // own and are not added to degenerate.
        if (fit.failure == IntersectionFailure::SingularNormalMatrix) {
          ++counts.singular;
          continue;
        }
        if (!fit.solved() || !Finite(fit.point)) {
          ++counts.degenerate;
          continue;
        }
        // There is no `continue` here: the last estimate is still written, which makes
        // not_converged a part of lines_written and not of the skipped cases.
        if (!fit.converged) ++counts.not_converged;
        result.lines.push_back(
            PairCheckLine(known.Id, pair.LeftId, pair.RightId,
                          {fit.point.X - known.X, fit.point.Y - known.Y, fit.point.Z - known.Z}));
      }
    }
  }
  counts.lines_written = result.lines.size();
  return result;
}

// The step count in the text is a literal that must follow kPairCheckSteps.
std::string PairCheckMessage(const PairCheckCounts& c) {
  return std::to_string(c.pairs_read) + " pairs read, " + std::to_string(c.lines_written) +
         " lines written (" + std::to_string(c.not_converged) +
         " not converged in 10 steps). Skipped: " + std::to_string(c.malformed) + " unreadable line(s), " +
         std::to_string(c.unreadable_header) + " pair(s) with an unreadable header, " +
         std::to_string(c.singular) + " singular normal matrix(es), " + std::to_string(c.degenerate) +
         " point(s) level with a camera or out of range.";
}

// Moves to the next zone before each value except the first, so a line never ends with an empty
// zone.
std::string PrintZoneLine(std::span<const double> values) {
  common::PrintLine line;
  bool first = true;
  for (const double value : values) {
    if (!first) line.NextZone();
    first = false;
    line.Number(value);
  }
  return line.str();
}

}  // namespace quorv::photogrammetry
