/*
 * Turns a ground area into pixel counts, takes a zeroed buffer of that size and writes its bytes
 * out with no header. OrthoSizeOf vets the area before OrthoCount divides by its pixel size;
 * Allocate checks only that the memory was had, so its size should come from there. Failures come
 * back as a Refusal or a reason text.
 */
#include "products/ortho_raster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "common/conversions.h"
#include "common/errors.h"
#include "common/file_reading.h"
#include "common/file_writing.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "products/product_items.h"

namespace quorv::products {

std::optional<int> OrthoCount(double extent, double pixel_size) {
  // 12.5 m at 5 m is 2.5, which rounds to the even 2 and gives 3 pixels.
  const double count = common::RoundHalfEven(extent / pixel_size) + 1.0;
  // The negated range also turns away NaN, which fails both comparisons, and it comes before the
  // cast because converting an out-of-range double to int is undefined.
  if (!(count >= 1.0 && count <= kMaxOrthoEdge)) return std::nullopt;
  return static_cast<int>(count);
}

common::OrRefusal<OrthoSize> OrthoSizeOf(const OrthoArea& area) {
  if (!std::isfinite(area.X0) || !std::isfinite(area.Y0)) {
    return common::Refusal{"The origin of the orthoimage must be a number."};
  }
  // NaN fails the first test; infinity passes it and would otherwise give a quotient of 0 and a
  // count of 1.
  if (!(area.PixelSize > 0.0) || !std::isfinite(area.PixelSize)) {
    return common::Refusal{"The pixel size must be above 0 m."};
  }
  if (!(area.XExtent > 0.0) || !std::isfinite(area.XExtent)) {
    return common::Refusal{"The X-extent must be above 0 m."};
  }
  if (!(area.YExtent > 0.0) || !std::isfinite(area.YExtent)) {
    return common::Refusal{"The Y-extent must be above 0 m."};
  }
  const std::optional<int> columns = OrthoCount(area.XExtent, area.PixelSize);
  const std::optional<int> rows = OrthoCount(area.YExtent, area.PixelSize);
  if (!columns || !rows) return common::Refusal{std::string(kTooWideMessage)};
  return OrthoSize{*columns, *rows};
}

std::string ColumnsRowsMessage(OrthoSize size) {
  return "Columns: " + std::to_string(size.columns) + "  Rows: " + std::to_string(size.rows);
}

std::string WrittenMessage(std::string_view name) { return std::string(name) + " written"; }

std::string ColourMismatchText(int index, std::int32_t image_id, int colour_flag, bool colour) {
  return ColourMismatchText(ImageLabel(index, image_id), colour_flag, colour);
}

std::string ColourMismatchText(std::string_view label, int colour_flag, bool colour) {
  const std::string kind = colour_flag == 1   ? "colour"
                           : colour_flag == 0 ? "grey"
                                              : "neither grey nor colour";
  return std::string(label) + " is " + kind + " (colour flag " + std::to_string(colour_flag) +
         "), and this command needs " + (colour ? "colour" : "grey") + " images";
}

common::OrRefusal<OrthoRaster> OrthoRaster::Allocate(OrthoSize size, int bytes_per_pixel) {
  OrthoRaster raster;
  raster.size_ = size;
  raster.bytes_per_pixel_ = bytes_per_pixel;
  // Widened before multiplying: 32767 x 32767 x 3 is 3221028867, beyond a 32-bit int.
  const std::size_t bytes = static_cast<std::size_t>(size.columns) * static_cast<std::size_t>(size.rows) *
                            static_cast<std::size_t>(bytes_per_pixel);
  // At least one byte is asked for, since calloc may return null for zero bytes and that would
  // read as lack of memory.
  auto* pixels = static_cast<std::uint8_t*>(std::calloc(std::max<std::size_t>(bytes, 1), 1));
  if (pixels == nullptr) {
    return common::Refusal{"Not enough memory for an orthoimage of " + std::to_string(size.columns) + " x " +
                           std::to_string(size.rows) + " pixels"};
  }
  raster.pixels_.reset(pixels);
  raster.bytes_ = bytes;
  return raster;
}

std::string WriteProductFile(std::string_view program_path, std::span<const std::uint8_t> bytes) {
  // A result that tests true holds a refusal, hence the empty string on success.
  const common::WriteResult refused = common::WriteProgramFile(program_path, bytes);
  return refused ? refused->reason : std::string();
}

std::string WriteOrthoImageFile(std::string_view program_path, const OrthoRaster& raster) {
  return WriteProductFile(program_path, raster.Bytes());
}

double GroundHeight(const heightmodels::RasterHeightModels& models, double X, double Y, double fallback) {
  // A model height of 0 is kept; only an absent one gives way to the fallback.
  return heightmodels::RasterDemHeight(models, X, Y).value_or(fallback);
}

}  // namespace quorv::products
