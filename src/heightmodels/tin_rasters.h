#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/progress.h"
#include "heightmodels/raster_model.h"
#include "heightmodels/tin_model.h"

namespace quorv::heightmodels {

// Rasters made from the TIN models: two grids of fixed place and size sampled through the
// lookups and written as raster height models, and the fast rasterisation of the whole TIN DEM
// triangle by triangle.

inline constexpr std::string_view kSourceCodeQuestion =
    "This routine requires access to source code, Continue?";

// A fixed grid of 1 m cells to sample: column c at x0 + c, row r at y0 + r (both from 0), and
// the files it is written to (program paths).
struct TinSampleGrid {
  int columns = 0;
  int rows = 0;
  double x0 = 0.0;
  double y0 = 0.0;
  std::string_view grid_file;
  std::string_view header_file;
};
inline constexpr TinSampleGrid kTinChmRasterGrid{
    400, 300, 368000.5, 6671500.5, "e:\\espoo\\AlueA_RasterCHM.raw", "e:\\espoo\\AlueA_RasterCHM.hdr"};
inline constexpr TinSampleGrid kTinDemRasterGrid{160,
                                                 140,
                                                 2516880.5,
                                                 6858340.5,
                                                 "c:\\temp\\tins\\Varno_RasterDEM.raw",
                                                 "c:\\temp\\tins\\Varno_RasterDEM.hdr"};

// The cells of the canopy grid, (c, r) at r x columns + c: GetTinChmZ (hint 0) where the raster
// DEM's ground GetRasterDemZ is 1 or more, else 0. Before each column c is sampled the progress
// advances to c of the grid's columns and lets window events through.
std::vector<float> SampleTinChmRaster(const TinHeightModels& tin, const RasterHeightModels& raster,
                                      const common::Progress& progress);
// The cells of the ground grid: GetTinDemZBinned (hint 0) at every node; the progress as above.
std::vector<float> SampleTinDemRaster(const TinHeightModels& tin, const common::Progress& progress);

// Writes the sampled cells as a raster height model: the grid file, then its header (NoData -99,
// the grid's program path unquoted). Returns an empty text, else what went wrong.
std::string WriteSampledRaster(const TinSampleGrid& grid, const std::vector<float>& cells);
// "Written <columns> by <rows> elevations".
std::string WrittenElevationsText(const TinSampleGrid& grid);

// The files of the fast rasterisation (program paths): one byte per node (height - 245 m) and
// one single per node, both row 1 first, northwards, each row west to east.
inline constexpr std::string_view kFastByteRasterFile = "c:\\temp\\test.raw";
inline constexpr std::string_view kFastHeightRasterFile = "c:\\temp\\kelmio.raw";

// The grids of the fast rasterisation: node (col, row), col 1 .. columns and row 1 .. rows, at
// X = TinDemMinX + col - 0.002, Y = TinDemMinY + row - 0.001, stored at
// (row - 1) x columns + col - 1.
struct FastRaster {
  std::int64_t columns = 0;
  std::int64_t rows = 0;
  std::vector<std::uint8_t> bytes;  // nearest(255 - (500 - z)), clamped to 0 .. 255
  std::vector<float> heights;       // z
  std::int64_t cell_writes = 0;
  std::int64_t bytes_clamped = 0;
  std::int64_t nodes_outside = 0;        // nodes inside a triangle but outside the grids
  std::int64_t zero_area_triangles = 0;  // skipped
};

// Walks the triangles of the TIN DEM in storage order. For each, the points x = fx - 1, fx, ...
// while x <= MaxX + 1 and y = fy - 1, fy, ... while y <= MaxY + 1 (y inner), with
// fx = floor(MinX) - 0.002 and fy = floor(MinY) - 0.001 (`library_floor` is the library's MYFUNC_FLOOR), are
// tested by their barycentric coordinates u, v (inside when u >= 0, v >= 0 and u + v <= 1); an inside point
// writes the plane's height into the node col = nearest(x - TinDemMinX), row =
// nearest(y - TinDemMinY). A later triangle writes over an earlier one; every write counts.
// Triangles of zero area are skipped. After each triangle, skipped or not, the progress advances to
// the count of triangles done and lets window events through.
// The grids have (TinDemMaxX - TinDemMinX) + 1 columns and (TinDemMaxY - TinDemMinY) + 1 rows;
// throws std::length_error when that is not a usable size.
FastRaster Tin2RasterFast(const TinHeightModels& tin, const std::function<double(double)>& library_floor,
                          const common::Progress& progress);

// The box after the fast rasterisation: the count of cell writes (an empty text for none), then,
// when any is non-zero, " (bytes clamped: a, nodes outside: b, zero-area triangles: c)".
std::string FastRasterMessage(const FastRaster& raster);

// Writes the byte grid to kFastByteRasterFile and the singles to kFastHeightRasterFile, each
// replacing what stood there. Returns an empty text, else what went wrong.
std::string WriteFastRaster(const FastRaster& raster);

}  // namespace quorv::heightmodels
