/*
 * Runs lists of X,Y,Z points through the height models and turns the answers into text lines or
 * drawing operations. Parsed points go either to the residual lines, which set raster and TIN
 * heights beside the given Z, or to the TIN lookup, whose results carry a mark colour that the
 * drawing step later places in view 0. Nothing here keeps state between calls; the models are only
 * read.
 */
#include "heightmodels/point_heights.h"

#include <cstdint>
#include <utility>

#include "common/file_reading.h"
#include "common/number_format.h"
#include "heightmodels/tin_lookup.h"
#include "overlay/tile_mapping.h"

namespace quorv::heightmodels {
namespace {

// The same number GetRasterDemZ gives while no raster DEM is loaded, so both height columns show a
// missing model as -99.00.
constexpr double kNoModel = -99.0;
constexpr int kMarkWidth = 3;

std::string Hundredths(double value) { return common::FormatPattern(value, "0.00"); }

}  // namespace

std::vector<XyzRecord> ParseVectorPoints(std::string content, const std::string& file_name) {
  return ParseXyzRecords(std::move(content), file_name, "point");
}

std::vector<XyzRecord> ReadVectorPointFile(const std::filesystem::path& file) {
  return ParseVectorPoints(common::ReadTextFile(file), file.string());
}

std::vector<std::string> ResidualLines(std::span<const XyzRecord> points, const RasterHeightModels& raster,
                                       const TinHeightModels& tin) {
  std::vector<std::string> lines;
  lines.reserve(points.size());
  for (const XyzRecord& p : points) {
    double tin_z = kNoModel;
    if (tin.TinDemLoaded) {
      // Starting again at 0 for each point keeps a line independent of the points before it.
      std::int32_t hint = 0;
      tin_z = GetTinDemZ(tin, p.X, p.Y, hint);
    }
    const double raster_z = raster.RasterDemLoaded ? GetRasterDemZ(raster, p.X, p.Y) : kNoModel;
    // Only the TIN column is folded: a TIN height of -3.2 is written as -99.00, while a raster
    // height of -3.2 stays -3.20 and a point outside the raster grid gives 0.00.
    if (tin_z < 0.0) tin_z = kNoModel;
    lines.push_back(Hundredths(p.X) + "," + Hundredths(p.Y) + "," + Hundredths(p.Z) + "," +
                    Hundredths(raster_z) + "," + Hundredths(tin_z));
  }
  return lines;
}

std::string ResidualMessage(std::size_t points) {
  return "Processed " + std::to_string(points) + " points. Results in " + std::string(kDemTinResidualFile);
}

std::vector<PointHeight> TinPointHeights(std::span<const XyzRecord> points, const TinHeightModels& tin) {
  std::vector<PointHeight> heights;
  heights.reserve(points.size());
  // Declared outside the loop so that each lookup starts from the hint the previous one left; the
  // order of the points therefore matters to the search.
  std::int32_t hint = 0;
  for (const XyzRecord& p : points) {
    // Every point starts as a miss with its own Z, and only a height above 0 overwrites both.
    PointHeight height{p, kPointMissColour};
    const double t = GetTinDemZ(tin, p.X, p.Y, hint);
    if (t > 0.0) {
      height.point.Z = t;
      height.mark = kPointHeightColour;
    }
    heights.push_back(height);
  }
  return heights;
}

std::string VectorHeightLine(const XyzRecord& point) {
  return Hundredths(point.X) + "," + Hundredths(point.Y) + "," + Hundredths(point.Z);
}

overlay::DrawOps PointHeightMarkOps(const PointHeight& height, const photogrammetry::ImageSet& images,
                                    std::span<const overlay::TileRecord> tiles) {
  overlay::DrawOps ops;
  if (!height.mark || overlay::DrawableTileCount(images, tiles) < 1) return ops;
  const std::optional<XyRecord> at = overlay::TilePositionOfGround(images, tiles, 0, height.point);
  if (!at) return ops;
  ops.push_back(overlay::DrawOp::Width(0, kMarkWidth));
  ops.push_back(overlay::DrawOp::PointAt(0, at->X - 1.0, at->Y, height.mark));
  return ops;
}

}  // namespace quorv::heightmodels
