/*
 * Turns a raster of single-precision cells into a bare binary grid and a short text header.
 * WriteRasterModel first checks that the cell count fits the stated size, then writes the grid
 * from SingleBytes and last the header from RasterHeaderLines. A refusal at the check or at the
 * grid returns before the header is touched, so a header already there stays.
 */
#include "heightmodels/raster_writer.h"

#include <cstring>
#include <system_error>

#include "common/file_writing.h"
#include "common/number_format.h"
#include "common/text_items.h"

namespace quorv::heightmodels {

std::vector<unsigned char> SingleBytes(std::span<const float> cells) {
  std::vector<unsigned char> bytes;
  bytes.reserve(4 * cells.size());
  for (const float value : cells) {
    std::uint32_t bits = 0;
    // Shifting the copied bits gives the same bytes on any host byte order: 1.0 has the bits
    // 0x3F800000 and becomes 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<unsigned char>((bits >> (8 * k)) & 0xFFu));
  }
  return bytes;
}

std::vector<std::string> RasterHeaderLines(const RasterToWrite& raster, const std::string& grid_path,
                                           RasterHeaderForm form) {
  const bool from_tin = form == RasterHeaderForm::kFromTin;
  return {common::FormatGeneral(static_cast<double>(raster.columns)),
          common::FormatGeneral(static_cast<double>(raster.rows)),
          common::FormatGeneral(raster.x0),
          common::FormatGeneral(raster.y0),
          common::FormatGeneral(raster.cell_size),
          from_tin ? "-99" : "-9999",
          from_tin ? grid_path : "\"" + grid_path + "\""};
}

std::string WriteRasterModel(const std::filesystem::path& grid_file, const std::filesystem::path& header_file,
                             const RasterToWrite& raster, const std::string& grid_path,
                             RasterHeaderForm form) {
  // Negative sizes are refused before the casts, which would turn -1 into a huge unsigned factor.
  if (raster.columns < 0 || raster.rows < 0 ||
      static_cast<std::uint64_t>(raster.columns) * static_cast<std::uint64_t>(raster.rows) !=
          raster.cells.size()) {
    return "the grid has " + std::to_string(raster.cells.size()) + " cells, not " +
           std::to_string(raster.columns) + " x " + std::to_string(raster.rows);
  }
  if (common::WriteResult refused = common::WriteFile(grid_file, SingleBytes(raster.cells))) {
    return refused->reason;
  }
  if (common::WriteResult refused =
          common::WriteTextLines(header_file, RasterHeaderLines(raster, grid_path, form))) {
    // The old header would describe the new grid: no header is better.
    std::error_code ignored;
    // symlink_status does not follow links, so a link or folder of this name is left in place.
    // Errors here are dropped: the caller gets the reason of the failed write.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(header_file, ignored))) {
      std::filesystem::remove(header_file, ignored);
    }
    return refused->reason;
  }
  return {};
}

}  // namespace quorv::heightmodels
