#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "heightmodels/raster_model.h"
#include "heightmodels/tin_model.h"
#include "overlay/draw_op.h"
#include "overlay/tile_record.h"
#include "photogrammetry/image_set.h"

namespace quorv::heightmodels {

// The point files run through the ground models: a list of "X,Y,Z" points (VectorPointFile),
// the residual file of the raster and TIN DEM heights beside the given ones, and the TIN heights
// of the fixed vector file.

inline constexpr std::string_view kPointFileDialogTitle = "File with X,Y,Z points";
inline constexpr std::string_view kPointFileDialogFilter = "HDR files (*.*)|*.*";
inline constexpr std::string_view kDemTinResidualFile = "c:\\data\\dem_tin_res.txt";
inline constexpr std::string_view kVectorPointFile = "c:\\data\\vektorit\\1926.txt";
inline constexpr std::string_view kVectorHeightFile = "c:\\data\\vektorit\\1926_Heights.txt";

inline constexpr overlay::RgbColour kPointMissColour{255, 0, 0};
inline constexpr overlay::RgbColour kPointHeightColour{255, 255, 0};

// Reads a point file: three numbers per point. Throws common::InputError naming the file, the
// line and the point ("point 2 (Y): ...") when a number is missing or malformed, or the file
// cannot be read. A file without points gives none.
std::vector<XyzRecord> ParseVectorPoints(std::string content, const std::string& file_name);
std::vector<XyzRecord> ReadVectorPointFile(const std::filesystem::path& file);

// The residual file's lines, one per point: X, Y, Z, the raster DEM height (GetRasterDemZ when a
// raster DEM is loaded, else -99) and the TIN DEM height (GetTinDemZ with a hint of 0 for every
// point when a TIN DEM is loaded, else -99; a negative height as -99), each in the pattern "0.00",
// joined by ",".
std::vector<std::string> ResidualLines(std::span<const XyzRecord> points, const RasterHeightModels& raster,
                                       const TinHeightModels& tin);
// "Processed <n> points. Results in c:\data\dem_tin_res.txt".
std::string ResidualMessage(std::size_t points);

// A point of the vector file after the TIN DEM was asked for its height.
struct PointHeight {
  XyzRecord point;                         // Z replaced by the TIN height where that is above 0
  std::optional<overlay::RgbColour> mark;  // yellow for a TIN height, red where none was found
};

// The TIN DEM heights of the points, the hint handed on from point to point (starting at 0): a
// height above 0 replaces Z and is marked yellow; a miss (-99) and any other height not above 0
// keep Z and are marked red.
std::vector<PointHeight> TinPointHeights(std::span<const XyzRecord> points, const TinHeightModels& tin);

// The vector height file's line of a point: X, Y, Z in the pattern "0.00" joined by ",".
std::string VectorHeightLine(const XyzRecord& point);

// The mark of a point in view 0 only: draw width 3 and one point in its colour at
// x - 1, y of the point's tile position. Nothing without a mark, without an image in view 0,
// or where the point cannot be projected.
overlay::DrawOps PointHeightMarkOps(const PointHeight& height, const photogrammetry::ImageSet& images,
                                    std::span<const overlay::TileRecord> tiles);

}  // namespace quorv::heightmodels
