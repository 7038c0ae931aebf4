#pragma once

#include <optional>
#include <span>

#include "overlay/tile_record.h"
#include "photogrammetry/image_record.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/records.h"

namespace quorv::overlay {

// The tile <-> pixel mapping: where a position on a tile lies in the full image, and back.

// The full-image position of a tile position (x, y) in screen pixels: column c, row t counted
// from the top and row u counted upward, never rounded. No value for a tile that was never
// given a zoom (ZoomX or ZoomY 0) or a result that is not finite.
struct ClickPixel {
  double column = 0.0;
  double row_from_top = 0.0;
  double row_up = 0.0;
};
std::optional<ClickPixel> PixelOfTilePosition(const TileRecord& tile,
                                              const photogrammetry::ImageRecord& image, double x, double y);

// The tile position of a full-image pixel (column, upward row). It may lie outside the tile or
// not be finite; the tiles skip what they cannot draw.
photogrammetry::XyRecord TilePositionOfPixel(const TileRecord& tile, const photogrammetry::ImageRecord& image,
                                             double column, double row_up);
// The same for a pixel whose row is counted from the top of the full image.
photogrammetry::XyRecord TilePositionOfPixelFromTop(const TileRecord& tile,
                                                    const photogrammetry::ImageRecord& image, double column,
                                                    double row_from_top);

// The tile position of a ground point in tile i of the set (its image's record and rotation and
// the tile's record); no value when the point cannot be projected.
std::optional<photogrammetry::XyRecord> TilePositionOfGround(const photogrammetry::ImageSet& images,
                                                             std::span<const TileRecord> tiles, int i,
                                                             const photogrammetry::XyzRecord& point);

// The same for many points in one tile, its records looked up once.
class GroundToTile {
 public:
  GroundToTile(const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles, int i);
  std::optional<photogrammetry::XyRecord> operator()(const photogrammetry::XyzRecord& point) const;

 private:
  // None for a tile that cannot be drawn.
  const photogrammetry::ImageRecord* image_ = nullptr;
  const photogrammetry::RotationMatrix* rotation_ = nullptr;
  const TileRecord* tile_ = nullptr;
};

// The tiles 0 .. ImageCount - 1 that have an image record, a rotation matrix and a tile record.
int DrawableTileCount(const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles);

}  // namespace quorv::overlay
