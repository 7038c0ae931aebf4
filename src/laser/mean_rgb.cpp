/*
 * Averages nine raw pixels around a projected ground point. Projection, crop offsets and edge
 * limits are worked out first, and the file is opened only once the window is known to fit; any
 * failure on the way ends with no value.
 */
#include "laser/mean_rgb.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <span>

#include "common/conversions.h"
#include "common/paths.h"
#include "photogrammetry/camera_model.h"
#include "viewer/raw_raster.h"

namespace quorv::laser {

std::optional<std::array<double, 3>> GetMeanRgbAroundProjection(const photogrammetry::ImageSet& images, int i,
                                                                const photogrammetry::XyzRecord& point) {
  if (i < 0 || i >= static_cast<int>(images.ImageRecords.size())) return std::nullopt;
  const auto slot = static_cast<std::size_t>(i);
  const photogrammetry::ImageRecord& image = images.ImageRecords[slot];
  const std::optional<photogrammetry::XyRecord> pixel =
      photogrammetry::ProjectToPixel(image, images.RotationMatrices[slot], point.X, point.Y, point.Z);
  const std::optional<viewer::RasterSize> size = viewer::WholeRasterSize(image.RawWidth, image.RawHeight);
  if (!pixel || !size) return std::nullopt;
  const double column = common::RoundHalfEven(pixel->X - image.ColumnOffset);
  // The projection's Y counts up from the bottom, raster rows down from the top: with FullHeight
  // 1000, Y 999 is row 0 before the crop offset.
  const double row = common::RoundHalfEven((image.FullHeight - 1 - pixel->Y) - image.RowOffset);
  // The centre needs a neighbour on each side, so width 100 allows columns 1 to 98. The negated
  // form also turns away a NaN, ahead of the integer casts below.
  if (!(column >= 1.0 && column <= static_cast<double>(size->width - 2) && row >= 1.0 &&
        row <= static_cast<double>(size->height - 2))) {
    return std::nullopt;
  }
  const std::optional<std::filesystem::path> file = common::TryMapPath(image.RawImagePath);
  if (!file) return std::nullopt;
  const int bytes_per_pixel = image.ColourFlag == 1 ? 3 : 1;
  viewer::RawRaster raster;
  if (!raster.Open(*file, *size, bytes_per_pixel)) return std::nullopt;

  const auto first_column = static_cast<std::int64_t>(column) - 1;
  const auto centre_row = static_cast<std::int64_t>(row);
  std::array<double, 3> sums{};
  for (std::int64_t r = centre_row - 1; r <= centre_row + 1; ++r) {
    const std::span<const std::uint8_t> bytes =
        raster.RowBytes(r, first_column * bytes_per_pixel, 3 * bytes_per_pixel);
    // A short span means the file ends before this row's three pixels do.
    if (bytes.size() < static_cast<std::size_t>(3 * bytes_per_pixel)) return std::nullopt;
    for (std::size_t k = 0; k < 3; ++k) {
      for (std::size_t part = 0; part < 3; ++part) {
        // A grey pixel has one byte, so all three sums read it.
        sums[part] +=
            bytes[k * static_cast<std::size_t>(bytes_per_pixel) + (bytes_per_pixel == 3 ? part : 0)];
      }
    }
  }
  for (double& sum : sums) sum /= 9.0;
  return sums;
}

}  // namespace quorv::laser
