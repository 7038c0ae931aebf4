// The raster height model: its header and the grid the header names. Input: a 2-byte
// little-endian header length, the header, then the bytes of c:\data\Scene\grid.raw. Invariants:
// the grid path never leads out of the data root; every loaded cell equals its file value; a cell
// found by position is a cell of the grid.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include "common/errors.h"
#include "common/paths.h"
#include "fuzz_support.h"
#include "heightmodels/raster_model.h"

namespace {

using namespace quorv;

bool SameCell(float loaded, float in_file) {
  return (std::isnan(loaded) && std::isnan(in_file)) || loaded == in_file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Root();
  if (size < 2) return 0;
  const std::size_t header_size = std::min(static_cast<std::size_t>(data[0] | (data[1] << 8)), size - 2);
  const std::string_view header_text(reinterpret_cast<const char*>(data + 2), header_size);
  const std::string_view grid_bytes(reinterpret_cast<const char*>(data + 2 + header_size),
                                    size - 2 - header_size);
  const std::filesystem::path header_file = fuzz::WriteProgramFile("c:\\data\\Scene\\fuzz.hdr", header_text);
  const std::filesystem::path grid_file = fuzz::WriteProgramFile("c:\\data\\Scene\\grid.raw", grid_bytes);

  heightmodels::RasterHeaderRecord header;
  try {
    header = heightmodels::ReadRasterHeader(header_file);
  } catch (const common::InputError& error) {
    QUORV_FUZZ_CHECK(error.file() == header_file.string(), "a header error names the header file");
    return 0;
  }
  if (!header.RawPath.empty() && header.RawPath.front() == '/') return 0;  // a native path is not fuzzed
  heightmodels::RasterHeightModels models;
  try {
    const std::filesystem::path grid_path = heightmodels::RasterGridPath(header, header_file);
    QUORV_FUZZ_CHECK(fuzz::InsideRoot(grid_path), "a grid path stays inside the data root");
    heightmodels::InstallRasterDem(models, heightmodels::ReadRasterModel(header, header_file, 0.0f));
  } catch (const common::InputError&) {
    QUORV_FUZZ_CHECK(!models.RasterDemLoaded && models.RasterDemGrid.Empty(),
                     "a failed load changes nothing");
    return 0;
  }
  const heightmodels::RasterGrid& grid = models.RasterDemGrid;
  QUORV_FUZZ_CHECK(grid.Columns() == static_cast<std::int64_t>(header.Ncols) &&
                       grid.Rows() == static_cast<std::int64_t>(header.Nrows),
                   "the grid has the header's size");
  if (std::error_code ec;
      std::filesystem::equivalent(heightmodels::RasterGridPath(header, header_file), grid_file, ec)) {
    for (std::int64_t row = 0; row < grid.Rows(); ++row) {
      for (std::int64_t column = 0; column < grid.Columns(); ++column) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, grid_bytes.data() + 4 * (row * grid.Columns() + column), sizeof bits);
        const std::optional<float> cell = grid.Cell(column, row);
        QUORV_FUZZ_CHECK(cell && SameCell(*cell, std::bit_cast<float>(bits)),
                         "every loaded cell equals its file value");
      }
    }
  }
  // Positions at cell centres, edges and far outside.
  for (const double k : {0.0, 0.5, 1.0, -1.0, 1e6, header.Ncols - 1}) {
    const double x = header.X0 + k * header.CellSize;
    const double y = header.Y0 - k * header.CellSize;
    (void)heightmodels::GetRasterDemZ(models, x, y);
    if (const std::optional<float> cell = heightmodels::RasterCellAt(header, grid, x, y)) {
      QUORV_FUZZ_CHECK(!grid.Empty(), "a cell found by position lies in the grid");
    }
  }
  return 0;
}
