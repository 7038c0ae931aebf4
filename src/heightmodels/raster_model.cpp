/*
 * Loads raster height grids described by a text header and answers height queries against them. A
 * load parses the header, maps the path it names, checks the grid file's size, reads the rows into
 * shared memory and hands back a complete model, which an install function then moves into the DEM
 * or CHM slot. Failures while reading are thrown before any slot is touched. Queries turn a ground
 * position into a column and row using the header, fetch the cell from the grid, and differ only
 * in how they report a missing value.
 */
#include "heightmodels/raster_model.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/conversions.h"
#include "common/errors.h"
#include "common/file_reading.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"

namespace quorv::heightmodels {

namespace {

// Kept as a 64-bit value so that the size and offset products below are computed in 64 bits.
constexpr std::int64_t kCellBytes = 4;

// Reverses the four bytes on a big-endian host only. There the file bytes 00 00 80 3F load as
// 0x0000803F and come out as 0x3F800000, which is 1.0.
std::uint32_t FromLittleEndian(std::uint32_t bits) {
  if constexpr (std::endian::native == std::endian::big) {
    return ((bits & 0xFFu) << 24) | ((bits & 0xFF00u) << 8) | ((bits >> 8) & 0xFF00u) | (bits >> 24);
  }
  return bits;
}

// Reads the header's items and names the item in every error it reports.
class HeaderItems {
 public:
  explicit HeaderItems(common::TextItemReader& reader) : reader_(reader) {}

  double Number(const std::string& item) {
    try {
      return reader_.NextNumber();
    } catch (const common::InputError& error) {
      throw common::InputError(error.file(), error.line(), item + ": " + error.message());
    }
  }

  // A column or row count: a whole number from 1 to kMaxGridEdge.
  double Count(const std::string& item, const char* what) {
    // Taken before Number moves the reader on, so a rejected count is reported with the reader's
    // position from before the item.
    const int line = reader_.Line();
    const double value = Number(item);
    // Written as a negated conjunction so that NaN, for which every comparison is false, is
    // rejected along with 0, 2.5 and 32768.
    if (!(value >= 1.0 && value <= kMaxGridEdge && std::floor(value) == value)) {
      throw common::InputError(reader_.FileName(), line,
                               item + ": " + common::FormatGeneral(value) + " is not a whole number of " +
                                   what + " from 1 to " + common::FormatGeneral(kMaxGridEdge));
    }
    return value;
  }

  // A path item: no control characters (see TextItemReader::NextPath), trailing blanks dropped.
  std::string Path(const std::string& item) {
    std::string text;
    try {
      text = reader_.NextPath();
    } catch (const common::InputError& error) {
      throw common::InputError(error.file(), error.line(), item + ": " + error.message());
    }
    const std::size_t end = text.find_last_not_of(' ');
    // Text of blanks alone becomes an empty string.
    text.erase(end == std::string::npos ? 0 : end + 1);
    return text;
  }

 private:
  common::TextItemReader& reader_;
};

}  // namespace

RasterGridFile::RasterGridFile(const std::filesystem::path& file, std::int64_t columns, std::int64_t rows)
    : name_(file.string()), columns_(columns), rows_(rows) {
  constexpr auto kMaxEdge = static_cast<std::int64_t>(kMaxGridEdge);
  // Must come before the size product, which relies on both counts being within range.
  if (columns < 1 || columns > kMaxEdge || rows < 1 || rows > kMaxEdge) {
    throw common::InputError(name_, "a grid of " + std::to_string(columns) + " x " + std::to_string(rows) +
                                        " cells cannot be read (1 to " + std::to_string(kMaxEdge) +
                                        " columns and rows)");
  }
  // At most 32767 * 32767 * 4 bytes: well inside 64 bits (and a size_t).
  const std::int64_t needed = columns * rows * kCellBytes;

  // Only a regular file is opened: a FIFO or a device named in the header is refused, not waited on.
  file_ = common::ReadOnlyFile::Open(file);
  if (!file_.ok()) throw common::InputError(name_, "the grid file " + file_.Problem());
  const auto file_bytes = static_cast<std::int64_t>(file_.Size());
  // Checking the size here makes a short file fail before any row is read or memory is reserved. A
  // grid of 100 x 50 cells needs 20000 bytes; a longer file is accepted.
  if (file_bytes < needed) {
    throw common::InputError(name_, "the grid file holds " + std::to_string(file_bytes) + " bytes, but " +
                                        std::to_string(columns) + " columns x " + std::to_string(rows) +
                                        " rows of 4-byte values need " + std::to_string(needed) + " bytes");
  }
}

void RasterGridFile::ReadRow(std::int64_t row, std::span<float> cells, float height_offset) {
  if (row < 0 || row >= rows_ || cells.size() != static_cast<std::size_t>(columns_)) {
    throw std::out_of_range("row " + std::to_string(row) + " of " + std::to_string(columns_) + " cells in " +
                            name_ + " read into " + std::to_string(cells.size()) + " cells");
  }
  // Straight into the row's cells, then turned into heights in place.
  const auto row_bytes = static_cast<std::size_t>(columns_ * kCellBytes);
  // Rows lie back to back, so row 2 of a 100-column grid starts at byte 800. Every call gives its
  // own offset, so rows may be read in any order.
  if (!file_.ReadAt(cells.data(), row_bytes, static_cast<std::uint64_t>(row * columns_ * kCellBytes))) {
    throw common::InputError(name_,
                             "cannot read row " + std::to_string(row) + ": the grid file " + file_.Problem());
  }
  for (float& cell : cells) {
    std::uint32_t bits = 0;
    // Until this point the cell holds raw file bytes; memcpy takes them out as an integer so the
    // byte order can be corrected before they are treated as a number.
    std::memcpy(&bits, &cell, sizeof bits);
    const float value = std::bit_cast<float>(FromLittleEndian(bits));
    cell = static_cast<float>(value + height_offset);
  }
}

RasterGrid RasterGrid::Read(const std::filesystem::path& file, std::int64_t columns, std::int64_t rows,
                            float height_offset) {
  // Opened before the allocation because its constructor validates the counts and the file size;
  // the element count below is then positive and backed by a file of at least that size.
  RasterGridFile grid_file(file, columns, rows);
  // The nothrow form returns null instead of throwing, which lets the failure be reported as an
  // InputError naming the file. The cells start uninitialised and the loop below fills each one.
  std::unique_ptr<float[]> cells(new (std::nothrow) float[static_cast<std::size_t>(columns * rows)]);
  if (cells == nullptr) {
    throw common::InputError(file.string(), "not enough memory for " + std::to_string(columns) + " x " +
                                                std::to_string(rows) + " cells");
  }
  for (std::int64_t row = 0; row < rows; ++row) {
    grid_file.ReadRow(row, std::span<float>(cells.get() + row * columns, static_cast<std::size_t>(columns)),
                      height_offset);
  }

  // The grid is assembled only after the last row has arrived, so a read error leaves no partly
  // filled grid behind.
  RasterGrid grid;
  grid.cells_ = std::move(cells);
  grid.columns_ = columns;
  grid.rows_ = rows;
  grid.height_offset_ = height_offset;
  return grid;
}

std::optional<float> RasterGrid::Cell(std::int64_t column, std::int64_t row) const {
  // The null test covers a default grid, which has no cells to index.
  if (cells_ == nullptr || column < 0 || column >= columns_ || row < 0 || row >= rows_) {
    return std::nullopt;
  }
  // Row-major order: column 3 of row 2 in a 100-column grid is element 203.
  return cells_[static_cast<std::ptrdiff_t>(row * columns_ + column)];
}

RasterHeaderRecord ReadRasterHeader(const std::filesystem::path& header_file) {
  common::TextItemReader reader = common::TextItemReader::FromFile(header_file);
  HeaderItems items(reader);
  RasterHeaderRecord header;
  // The reader hands out items in sequence, so these calls must stay in the order of the file;
  // swapping two would silently exchange their values.
  header.Ncols = items.Count("item 1 (Ncols)", "columns");
  header.Nrows = items.Count("item 2 (Nrows)", "rows");
  header.X0 = items.Number("item 3 (X0)");
  header.Y0 = items.Number("item 4 (Y0)");
  header.CellSize = items.Number("item 5 (CellSize)");
  header.NoData = items.Number("item 6 (NoData)");
  header.RawPath = items.Path("item 7 (RawPath)");
  return header;
}

std::filesystem::path RasterGridPath(const RasterHeaderRecord& header,
                                     const std::filesystem::path& header_file) {
  std::filesystem::path grid;
  try {
    grid = common::MapPath(header.RawPath);
  } catch (const common::InputError& error) {
    // Rethrown under the header file's name with the item and the path as written, since the
    // header is where the bad path stands.
    throw common::InputError(header_file.string(),
                             "item 7 (RawPath): \"" + header.RawPath + "\": " + error.message());
  }
  if (grid.empty()) {
    throw common::InputError(header_file.string(), "item 7 (RawPath): the header names no grid file");
  }
  return grid;
}

RasterModel ReadRasterModel(const RasterHeaderRecord& header, const std::filesystem::path& header_file,
                            float height_offset) {
  RasterModel model;
  model.header = header;
  // The casts lose nothing for a header from ReadRasterHeader, whose counts are whole numbers up
  // to kMaxGridEdge.
  model.grid = RasterGrid::Read(RasterGridPath(header, header_file), static_cast<std::int64_t>(header.Ncols),
                                static_cast<std::int64_t>(header.Nrows), height_offset);
  return model;
}

RasterModel ReadRasterModel(const std::filesystem::path& header_file, float height_offset) {
  return ReadRasterModel(ReadRasterHeader(header_file), header_file, height_offset);
}

// Replaces header and grid together, because a lookup reads the geometry from one and the cells
// from the other. Cells of the former grid live on while another copy shares them.
void InstallRasterDem(RasterHeightModels& models, RasterModel model) {
  models.RasterDemHeader = std::move(model.header);
  models.RasterDemGrid = std::move(model.grid);
  models.RasterDemLoaded = true;
}

void InstallRasterChm(RasterHeightModels& models, RasterModel model) {
  models.RasterChmHeader = std::move(model.header);
  models.RasterChmGrid = std::move(model.grid);
  models.RasterChmLoaded = true;
}

std::optional<float> ParseHeightOffset(std::string_view answer) { return common::ParseSingle(answer); }

std::optional<float> RasterCellAt(const RasterHeaderRecord& header, const RasterGrid& grid, double X,
                                  double Y) {
  const double cell = header.CellSize;
  // Guards the divisions below, and also makes a slot that was never loaded answer with no value,
  // since its header is all zeros.
  if (cell == 0.0) return std::nullopt;
  // X0 is a column centre, hence rounding: with X0 = 100 and a cell of 2, X = 101 gives 0.5 and
  // column 0, while X = 103 gives 1.5 and column 2.
  const double column = common::RoundHalfEven((X - header.X0) / cell);
  // Y0 is an edge, hence floor: with Y0 = 200 and a cell of 2, Y = 200 gives row 0, Y = 201 gives
  // floor(-0.5) = -1 and so row 1, and Y = 198 gives row -1, which is outside.
  const double row = -std::floor((header.Y0 - Y) / cell);
  // The negated comparisons also turn NaN away; the upper bound of a grid edge keeps a
  // header that was not read through ReadRasterHeader from reaching beyond 64 bits.
  if (!(column >= 0.0 && column <= header.Ncols - 1.0 && column < kMaxGridEdge)) return std::nullopt;
  if (!(row >= 0.0 && row <= header.Nrows - 1.0 && row < kMaxGridEdge)) return std::nullopt;
  // Cell checks the position again against the grid's own size, as the header passed in may claim
  // more cells than the grid has.
  return grid.Cell(static_cast<std::int64_t>(column), static_cast<std::int64_t>(row));
}

double GetRasterDemZ(const RasterHeightModels& models, double X, double Y) {
  if (!models.RasterDemLoaded) return -99.0;
  const std::optional<float> value = RasterCellAt(models.RasterDemHeader, models.RasterDemGrid, X, Y);
  return value ? static_cast<double>(*value) : 0.0;
}

// Unlike GetRasterDemZ, this tells a missing height from a real 0, so a cell holding 0 is returned
// as a value unless 0 is what the no-data value comes to.
std::optional<double> RasterDemHeight(const RasterHeightModels& models, double X, double Y) {
  if (!models.RasterDemLoaded) return std::nullopt;
  const std::optional<float> value = RasterCellAt(models.RasterDemHeader, models.RasterDemGrid, X, Y);
  if (!value) return std::nullopt;
  // Computed as the grid computes every cell: the file's single-precision value plus the offset.
  const auto no_data = static_cast<float>(static_cast<float>(models.RasterDemHeader.NoData) +
                                          models.RasterDemGrid.HeightOffset());
  // Exact equality works because both sides went through the same single-precision steps: a NoData
  // of -9999 with an offset of 10 is stored as -9989 and compared with -9989. Comparing in double
  // could miss a value such as -9999.9.
  if (*value == no_data) return std::nullopt;
  return static_cast<double>(*value);
}

// Needs no test of RasterChmLoaded: the zero cell size of an unloaded slot already leads to 0.
double GetRasterChmZ(const RasterHeightModels& models, double X, double Y) {
  const std::optional<float> value = RasterCellAt(models.RasterChmHeader, models.RasterChmGrid, X, Y);
  return value ? static_cast<double>(*value) : 0.0;
}

}  // namespace quorv::heightmodels
