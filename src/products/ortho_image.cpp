#include "products/ortho_image.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/number_format.h"
#include "photogrammetry/camera_model.h"
#include "products/ortho_source.h"

namespace quorv::products {
namespace {

// Output columns made together: within such a strip the run goes row by row, so neighbouring
// output pixels read neighbouring image pixels. Every pixel is the same whatever the order.
constexpr int kStripColumns = 64;

}  // namespace

std::string ImageCountMessage(int image_count) {
  return "There are :" + std::to_string(image_count) + " photographs, numbered : 0-" +
         std::to_string(image_count - 1);
}

std::string OrthoImageProgress(int column, int columns) {
  return common::FormatPattern(static_cast<double>(column) / columns * 100.0, "0000.0000") + " %";
}

common::OrRefusal<OrthoRaster> MakeOrthoImage(const photogrammetry::ImageSet& set,
                                              const heightmodels::RasterHeightModels& models,
                                              const OrthoImageRequest& request,
                                              const common::Progress& progress) {
  if (request.image < 0 || request.image >= set.ImageCount)
    return common::Refusal{ImageCountMessage(set.ImageCount)};
  const common::OrRefusal<OrthoSize> size = OrthoSizeOf(request.area);
  if (!size) return size.refusal();
  const auto image = static_cast<std::size_t>(request.image);
  const photogrammetry::ImageRecord& record = set.ImageRecords[image];
  const photogrammetry::RotationMatrix& rotation = set.RotationMatrices[image];
  SourcePixels source(std::span(&record, 1));
  if (std::optional<common::Refusal> refused = source.Open(0)) return *refused;
  common::OrRefusal<OrthoRaster> made = OrthoRaster::Allocate(*size, source.BytesPerPixel(0));
  if (!made) return made;
  OrthoRaster& raster = *made;
  const auto bytes = static_cast<std::size_t>(raster.BytesPerPixel());
  const OrthoArea& area = request.area;
  for (int first = 0; first < size->columns; first += kStripColumns) {
    const int end = std::min(first + kStripColumns, size->columns);
    for (int i = first; i < end; ++i) {
      progress.Status(OrthoImageProgress(i, size->columns));
      progress.Advanced(i, size->columns);
    }
    progress.LetEventsThrough();
    for (int j = 0; j < size->rows; ++j) {
      const double Y = area.Y0 + (j + 0.5) * area.PixelSize;
      for (int i = first; i < end; ++i) {
        const double X = area.X0 + (i + 0.5) * area.PixelSize;
        const double Z = GroundHeight(models, X, Y, request.outside_height);
        const std::optional<photogrammetry::XyRecord> at =
            photogrammetry::ProjectToPixel(record, rotation, X, Y, Z);
        if (!at) continue;
        const std::optional<RawPixel> pixel = NearestRawPixel(record, at->X, at->Y);
        if (!pixel) continue;
        if (const std::uint8_t* from = source.At(0, *pixel)) CopyPixel(raster.Pixel(i, j), from, bytes);
      }
    }
  }
  return made;
}

}  // namespace quorv::products
