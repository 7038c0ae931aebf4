/*
 * Converts positions between a displayed tile and the full image, and carries ground points into a
 * tile. Scaling by the tile's zoom and shifting by its first column and row plus the image's
 * offsets does the work in both directions. Ground points first go through the camera projection,
 * which gives an upward row, and that row is flipped before the tile formula is applied.
 */
#include "overlay/tile_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "photogrammetry/camera_model.h"

namespace quorv::overlay {

using photogrammetry::ImageRecord;
using photogrammetry::XyRecord;
using photogrammetry::XyzRecord;

std::optional<ClickPixel> PixelOfTilePosition(const TileRecord& tile, const ImageRecord& image, double x,
                                              double y) {
  if (tile.ZoomX == 0.0 || tile.ZoomY == 0.0) return std::nullopt;
  ClickPixel pixel;
  pixel.column = x * (1.0 / tile.ZoomX) + tile.FirstColumn + image.ColumnOffset;
  pixel.row_from_top = y * (1.0 / tile.ZoomY) + tile.FirstRow + image.RowOffset;
  // The two rows add up to FullHeight - 1. With FullHeight 100, FirstRow 10, RowOffset 0, ZoomY 2
  // and y 8, row_from_top is 14 and row_up is 85.
  pixel.row_up = (image.FullHeight - 1) - (tile.FirstRow + image.RowOffset) - y * (1.0 / tile.ZoomY);
  if (!std::isfinite(pixel.column) || !std::isfinite(pixel.row_from_top) || !std::isfinite(pixel.row_up)) {
    return std::nullopt;
  }
  return pixel;
}

XyRecord TilePositionOfPixel(const TileRecord& tile, const ImageRecord& image, double column, double row_up) {
  return TilePositionOfPixelFromTop(tile, image, column, image.FullHeight - 1 - row_up);
}

XyRecord TilePositionOfPixelFromTop(const TileRecord& tile, const ImageRecord& image, double column,
                                    double row_from_top) {
  return {(column - (tile.FirstColumn + image.ColumnOffset)) * tile.ZoomX,
          (row_from_top - (tile.FirstRow + image.RowOffset)) * tile.ZoomY};
}

std::optional<XyRecord> TilePositionOfGround(const photogrammetry::ImageSet& images,
                                             std::span<const TileRecord> tiles, int i,
                                             const XyzRecord& point) {
  return GroundToTile(images, tiles, i)(point);
}

// Keeps addresses into `images` and `tiles`, so both must outlive this object and keep their
// elements in place. An index out of range leaves the pointers null, and each call then gives no
// value.
GroundToTile::GroundToTile(const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles, int i) {
  if (i < 0 || i >= DrawableTileCount(images, tiles)) return;
  const auto slot = static_cast<std::size_t>(i);
  image_ = &images.ImageRecords[slot];
  rotation_ = &images.RotationMatrices[slot];
  tile_ = &tiles[slot];
}

std::optional<XyRecord> GroundToTile::operator()(const XyzRecord& point) const {
  if (image_ == nullptr) return std::nullopt;
  const std::optional<XyRecord> pixel =
      photogrammetry::ProjectToPixel(*image_, *rotation_, point.X, point.Y, point.Z);
  if (!pixel) return std::nullopt;
  return TilePositionOfPixel(*tile_, *image_, pixel->X, pixel->Y);
}

int DrawableTileCount(const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles) {
  const std::size_t held =
      std::min({tiles.size(), images.ImageRecords.size(), images.RotationMatrices.size()});
  // A negative ImageCount gives 0, and one larger than the shortest of the three lists is cut to
  // that length, so 5 images with 3 tile records give 3.
  return std::clamp<int>(images.ImageCount, 0, static_cast<int>(held));
}

}  // namespace quorv::overlay
