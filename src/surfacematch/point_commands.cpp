/*
 * Turns the result of a vertical search at a single point into text files, a point record and
 * drawing marks, for two images (pair) or three (triplet). The mode picks the search parameters,
 * the output files and the look of the marks; no state is kept between calls. The output folders
 * have to exist before the point files are written, and EnsureOutputFolders makes them from the
 * mode's file list. A score limit decides which results add a line to the appended files and, for
 * a pair, which are marked.
 */
#include "surfacematch/point_commands.h"

#include <filesystem>
#include <system_error>

#include "common/file_writing.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "overlay/tile_mapping.h"

namespace quorv::surfacematch {
namespace {

constexpr photogrammetry::RgbColour kPointYellowGreen{225, 255, 25};
constexpr photogrammetry::RgbColour kWhite{255, 255, 255};

std::string Xyz(const SearchResult& result) {
  return common::FormatGeneral(result.X) + "," + common::FormatGeneral(result.Y) + "," +
         common::FormatGeneral(result.Z);
}

// Strictly above the limit: a score equal to kAcceptScore is rejected, and so is a NaN.
bool Accepted(const SearchResult& result) { return result.BestScore > kAcceptScore; }

}  // namespace

int ImagesNeeded(PointMode mode) { return mode == PointMode::kPair ? 2 : 3; }
int MasterImage(PointMode mode) { return mode == PointMode::kPair ? 0 : 1; }

SearchParameters PointSearchParameters(PointMode mode, bool solution_valid, double solution_z) {
  SearchParameters p;
  p.MasterImage = MasterImage(mode);
  p.StartHeight = solution_valid ? solution_z : kStartHeightWithoutSolution;
  p.Texture = TextureRule{0.0, 0.02};
  // The pair searches wide and coarse, 30 / 0.5 = 60 steps to each side of the start height; the
  // triplet narrow and fine, 8 / 0.1 = 80 steps, so its start height has to lie closer to the
  // surface.
  if (mode == PointMode::kPair) {
    p.SearchImages = {1};
    p.TemplateSize = 17;
    p.HeightHalfRange = 30.0;
    p.HeightStep = 0.5;
  } else {
    p.SearchImages = {0, 2};
    p.TemplateSize = 13;
    p.HeightHalfRange = 8.0;
    p.HeightStep = 0.1;
  }
  return p;
}

// Has to name the files WritePointFiles writes for the mode, since folders are made only for
// these.
std::vector<std::string> PointFiles(PointMode mode) {
  if (mode == PointMode::kPair) return {kMatchProfileFile, kSurfacePointFile, kManualSurfaceLogFile};
  return {kMatchProfileFile, kTripletSurfacePointFile};
}

// Stops at the first file whose path cannot be mapped or whose folder cannot be made; folders made
// for earlier files stay.
std::optional<common::Refusal> EnsureOutputFolders(PointMode mode) {
  for (const std::string& file : PointFiles(mode)) {
    const std::optional<std::filesystem::path> path = common::TryMapPath(file);
    if (!path || !common::EnsureFolder(path->parent_path())) {
      return common::Refusal{"Cannot create the folder of " + file + "."};
    }
  }
  return std::nullopt;
}

std::string SurfacePointLine(const SearchResult& result) { return Xyz(result); }

std::string ManualSurfaceLogLine(const SearchResult& result, float dtm_z) {
  // The last item is the height above the ground value, negative below it: Z 105.5 over 103.25
  // gives 2.25.
  return Xyz(result) + "," + common::FormatPattern(result.Z - static_cast<double>(dtm_z), "#.00 ");
}

std::string TripletSurfacePointLine(const SearchResult& result, float dtm_z) {
  return Xyz(result) + "," + common::FormatGeneralSingle(dtm_z);
}

std::optional<common::Refusal> WritePointFiles(PointMode mode, const SearchResult& result, float dtm_z) {
  const auto cannot_write = [](const char* file) {
    return common::Refusal{std::string("Cannot write ") + file};
  };
  const std::optional<std::filesystem::path> profile = common::TryMapPath(kMatchProfileFile);
  // A value returned by WriteTextLines means failure. The profile goes out before the score is
  // looked at, so a rejected result leaves one too.
  if (!profile || common::WriteTextLines(*profile, MatchProfileLines(result.MatchProfile))) {
    return cannot_write(kMatchProfileFile);
  }
  const auto append = [&](const char* file, const std::string& line) -> std::optional<common::Refusal> {
    const std::optional<std::filesystem::path> path = common::TryMapPath(file);
    if (!path) return cannot_write(file);
    common::TextFileWriter writer(*path, common::TextFileWriter::Mode::Append);
    // A rejected result adds no line, yet the writer is still opened and closed, so a failure
    // there refuses all the same.
    if (Accepted(result)) writer.WriteLine(line);
    if (!writer.Close()) return cannot_write(file);
    return std::nullopt;
  };
  if (mode == PointMode::kTriplet)
    return append(kTripletSurfacePointFile, TripletSurfacePointLine(result, dtm_z));
  // The log is tried only after the point file succeeded; if the log then fails, the line already
  // appended stays.
  if (std::optional<common::Refusal> refusal = append(kSurfacePointFile, SurfacePointLine(result)))
    return refusal;
  return append(kManualSurfaceLogFile, ManualSurfaceLogLine(result, dtm_z));
}

void FillPointData(photogrammetry::PointDataRecord& record, std::int16_t measurement_number,
                   const SearchResult& result, float dtm_z) {
  record.ObservationNumber = measurement_number;
  record.X = result.X;
  record.Y = result.Y;
  record.Z = result.Z;
  // Rmse carries the best score, narrowed to float, so here a higher value is better.
  record.Rmse = static_cast<float>(result.BestScore);
  record.DtmZ = dtm_z;
}

overlay::DrawOps PointMarks(PointMode mode, const SearchResult& result, float dtm_z,
                            const photogrammetry::ImageSet& images,
                            std::span<const overlay::TileRecord> tiles) {
  using overlay::DrawOp;
  overlay::DrawOps ops;
  const bool pair = mode == PointMode::kPair;
  // A rejected pair gets no marks, while a triplet is marked whatever its score.
  if (pair && !Accepted(result)) return ops;
  const int views = std::min(pair ? 2 : 3, overlay::DrawableTileCount(images, tiles));
  const double dtm = dtm_z;
  const photogrammetry::XyzRecord point{result.X, result.Y, result.Z};
  for (int i = 0; i < views; ++i) {
    const std::optional<photogrammetry::XyRecord> at = overlay::TilePositionOfGround(images, tiles, i, point);
    if (!at) continue;
    const double px = at->X;
    const double py = at->Y;
    ops.push_back(DrawOp::Width(i, 3));
    ops.push_back(DrawOp::PointAt(i, px - 1, py, kPointYellowGreen));
    ops.push_back(DrawOp::Font(i, pair ? 12 : 10));
    ops.push_back(DrawOp::Bold(i, true));
    ops.push_back(DrawOp::Fore(i, pair ? kPointYellowGreen : kWhite));
    // With the point at (100, 200) the score and height go to (114, 215), the DTM text to (115,
    // 235) and a triplet's height above it to (115, 250).
    ops.push_back(DrawOp::MoveTo(i, px - 1 + 15, py + 15));
    ops.push_back(DrawOp::PrintText(
        i, common::FormatPattern(result.BestScore, "0.00") + " " + common::FormatPattern(result.Z, "#.0")));
    ops.push_back(DrawOp::PointAt(i, px, py, kPointYellowGreen));
    ops.push_back(DrawOp::MoveTo(i, px + 15, py + 35));
    ops.push_back(DrawOp::PrintText(i, "DTM: " + common::FormatPattern(dtm, "#.00 m")));
    if (!pair) {
      ops.push_back(DrawOp::PointAt(i, px, py, kPointYellowGreen));
      ops.push_back(DrawOp::MoveTo(i, px + 15, py + 50));
      ops.push_back(DrawOp::PrintText(i, "H: " + common::FormatPattern(result.Z - dtm, "0.0 m")));
    }
    ops.push_back(DrawOp::Width(i, 1));
  }
  return ops;
}

}  // namespace quorv::surfacematch
