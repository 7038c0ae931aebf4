#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/file_reading.h"

namespace quorv::heightmodels {

// The text header of a raster height model (RasterHeaderFile), fields in file order.
//
// Cell geometry: column c holds the points whose X lies within half a cell of
// X0 + c * CellSize (a point exactly half-way between two column centres belongs to the even
// column); row r holds the points with Y0 + (r - 1) * CellSize < Y <= Y0 + r * CellSize, so
// row 0 is the band whose northern edge is Y0 and the rows count northwards.
struct RasterHeaderRecord {
  double Ncols = 0.0;     // number of columns, a whole number
  double Nrows = 0.0;     // number of rows, a whole number
  double X0 = 0.0;        // easting of the centre of column 0
  double Y0 = 0.0;        // northing of the northern edge of row 0
  double CellSize = 0.0;  // edge of a square cell, metres
  double NoData = 0.0;    // as the header states it; never interpreted
  std::string RawPath;    // the grid file as the header names it, trailing blanks dropped
};

// Whole column and row counts a grid may have.
inline constexpr double kMaxGridEdge = 32767.0;

// A grid file (RasterGridFile: little-endian 4-byte floats, row 0 first, the column varying
// fastest, no header) open for a grid of `columns` x `rows` cells, read one row at a time, each
// row at its own 64-bit offset.
class RasterGridFile {
 public:
  // Throws common::InputError naming the grid file when a count lies outside 1 .. kMaxGridEdge,
  // the file cannot be opened, is not a regular file, or holds fewer bytes than the grid needs
  // (bytes beyond are ignored).
  RasterGridFile(const std::filesystem::path& file, std::int64_t columns, std::int64_t rows);

  std::int64_t Columns() const { return columns_; }
  std::int64_t Rows() const { return rows_; }

  // Reads row `row` (0 .. Rows() - 1) into `cells` (Columns() values), each cell its file value
  // plus `height_offset`, rounded to single precision. Throws common::InputError naming the grid
  // file when the row cannot be read, std::out_of_range for a row outside the grid or a span of
  // another length.
  void ReadRow(std::int64_t row, std::span<float> cells, float height_offset);

 private:
  std::string name_;
  common::ReadOnlyFile file_;
  std::int64_t columns_ = 0;
  std::int64_t rows_ = 0;
};

// The cells of a raster height model: Ncols x Nrows single-precision heights, read-only.
// The grid file is read into memory one row at a time (RasterGridFile), so the model stays as
// it was read whatever later happens to the file. Copies share the cells; a default grid has none.
// Every cell holds its file value plus the height offset it was read with, rounded to single
// precision, so a no-data cell comes back like any other.
class RasterGrid {
 public:
  RasterGrid() = default;

  // Reads the `columns` x `rows` cells of `file`. Throws common::InputError naming the grid
  // file when a count lies outside 1 .. kMaxGridEdge, the file cannot be opened or read, is
  // not a regular file, or holds fewer bytes than the grid needs (bytes beyond are ignored),
  // or the memory for the cells cannot be had.
  static RasterGrid Read(const std::filesystem::path& file, std::int64_t columns, std::int64_t rows,
                         float height_offset);

  std::int64_t Columns() const { return columns_; }
  std::int64_t Rows() const { return rows_; }
  bool Empty() const { return columns_ == 0 || rows_ == 0; }

  // The height of cell (column, row); no value outside the grid.
  std::optional<float> Cell(std::int64_t column, std::int64_t row) const;

  // The height offset the cells were read with.
  float HeightOffset() const { return height_offset_; }

 private:
  std::shared_ptr<const float[]> cells_;
  std::int64_t columns_ = 0;
  std::int64_t rows_ = 0;
  float height_offset_ = 0.0f;
};

// One slot: a header with its grid.
struct RasterModel {
  RasterHeaderRecord header;
  RasterGrid grid;
};

// The two raster height models of the program: the raster DEM (ground elevation) and the
// raster CHM (canopy surface, in the same height system). Before the first load a slot holds
// a zero header and a grid without cells. A slot changes only when a load has succeeded.
struct RasterHeightModels {
  RasterHeaderRecord RasterDemHeader;
  RasterGrid RasterDemGrid;
  bool RasterDemLoaded = false;  // true from the first successful DEM load on

  RasterHeaderRecord RasterChmHeader;
  RasterGrid RasterChmGrid;
  bool RasterChmLoaded = false;  // true from the first successful CHM load on
};

// Reads the seven items of a RasterHeaderFile: Ncols, Nrows, X0, Y0, CellSize, NoData (numbers)
// and the grid file's path (text; a quoted path comes without its quotes). Items may stand on
// lines of their own or be separated by commas; whatever follows the seventh item is ignored.
// Throws common::InputError naming the file, the line and the item when the file cannot be
// read, an item is missing or is not a number, or Ncols or Nrows is not a whole number from
// 1 to kMaxGridEdge.
RasterHeaderRecord ReadRasterHeader(const std::filesystem::path& header_file);

// The grid file that a header names: the program's path (drive letters, backslashes, a
// relative path in the data folder) mapped below the data root. Throws common::InputError
// naming the header file when the header names no file or a path outside the data root.
std::filesystem::path RasterGridPath(const RasterHeaderRecord& header,
                                     const std::filesystem::path& header_file);

// Reads the grid that `header` (read from `header_file`) names, each read value raised by
// `height_offset`. Throws common::InputError as RasterGridPath and RasterGrid::Read do.
RasterModel ReadRasterModel(const RasterHeaderRecord& header, const std::filesystem::path& header_file,
                            float height_offset);

// Reads the header file and the grid it names, each read value raised by `height_offset`.
// Throws common::InputError as ReadRasterHeader, RasterGridPath and RasterGrid::Read do.
RasterModel ReadRasterModel(const std::filesystem::path& header_file, float height_offset);

// Puts a model that was read whole into the raster DEM slot and sets RasterDemLoaded.
void InstallRasterDem(RasterHeightModels& models, RasterModel model);

// Puts a model that was read whole into the raster CHM slot and sets RasterChmLoaded.
void InstallRasterChm(RasterHeightModels& models, RasterModel model);

// The operator's answer to the height-offset question as a single-precision number: a decimal
// number with blanks around it allowed; no value for an empty answer, text that is not a
// number, or a value beyond the single-precision range (see common::ParseSingle).
std::optional<float> ParseHeightOffset(std::string_view answer);

// The cell of `grid` under (X, Y) by the header's cell geometry; no value when the point lies
// outside the grid, the cell size is 0 or the position cannot be computed, or the header
// admits a cell that the grid does not hold.
std::optional<float> RasterCellAt(const RasterHeaderRecord& header, const RasterGrid& grid, double X,
                                  double Y);

// Ground height of the raster DEM under (X, Y): -99 while no raster DEM has been loaded;
// 0 outside the grid or wherever the cell cannot be found; otherwise the cell's value, no-data
// values included. A cell that holds 0 cannot be told from a point outside.
double GetRasterDemZ(const RasterHeightModels& models, double X, double Y);

// Ground height of the raster DEM under (X, Y) where the model has one: no value before any
// raster DEM load, outside the grid, and on a cell that holds the header's no-data value
// (raised by the height offset as every cell is).
std::optional<double> RasterDemHeight(const RasterHeightModels& models, double X, double Y);

// Canopy height of the raster CHM under (X, Y): the cell's value, or 0 in every other case
// (before any CHM load, outside the grid, a cell that cannot be found).
double GetRasterChmZ(const RasterHeightModels& models, double X, double Y);

}  // namespace quorv::heightmodels
