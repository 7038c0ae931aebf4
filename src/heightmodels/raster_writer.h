#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace quorv::heightmodels {

// The two forms of raster header the program writes.
enum class RasterHeaderForm {
  kFromTin,    // NoData -99, the grid's path without quotes (rasters sampled from TINs)
  kFromLaser,  // NoData -9999, the grid's path in quotes (ground and canopy rasters from laser)
};

// A raster height model to write: `columns` x `rows` single-precision cells, row 0 (the
// southern row, whose northern edge is y0) first and rows following northwards, the column
// varying fastest; column c is centred on x0 + c * cell_size.
struct RasterToWrite {
  std::int64_t columns = 0;
  std::int64_t rows = 0;
  double x0 = 0.0;
  double y0 = 0.0;
  double cell_size = 1.0;
  std::span<const float> cells;
};

// The seven lines of the header (RasterHeaderFile): columns, rows, X0, Y0, cell size and NoData
// in the general number format, then `grid_path` (the grid as the program names it) in the
// header form's quoting.
std::vector<std::string> RasterHeaderLines(const RasterToWrite& raster, const std::string& grid_path,
                                           RasterHeaderForm form);

// The cells as 4-byte little-endian IEEE singles, one after the other.
std::vector<unsigned char> SingleBytes(std::span<const float> cells);

// Writes the grid file (4-byte little-endian IEEE singles, nothing else) and then the header
// file, each replaced whole (a grid that could not be written leaves the old one; a header that
// could not be written is removed, so no old header names the new grid). Returns an empty text on
// success, else what went wrong ("Cannot write <file>: <reason>", or "the grid has N cells, not
// columns x rows" when the cells do not fit).
std::string WriteRasterModel(const std::filesystem::path& grid_file, const std::filesystem::path& header_file,
                             const RasterToWrite& raster, const std::string& grid_path,
                             RasterHeaderForm form);

}  // namespace quorv::heightmodels
