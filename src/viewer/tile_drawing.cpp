/*
 * Builds drawing operations as plain records and maps positions between tiles, full-image pixels
 * and ground points. Each factory fills in only the fields its kind needs, and the operations take
 * effect in list order once something draws them. A ground point is projected to a pixel, its
 * upward row is turned into one from the top, and the tile's window start and zoom then give the
 * tile position; PixelOfTilePosition goes the opposite way.
 */
#include "viewer/tile_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "common/number_format.h"
#include "photogrammetry/camera_model.h"

namespace quorv::viewer {

using photogrammetry::ImageRecord;
using photogrammetry::XyRecord;
using photogrammetry::XyzRecord;

DrawOp DrawOp::ClearTile(int tile) {
  DrawOp op;
  op.kind = Kind::Clear;
  op.tile = tile;
  return op;
}

DrawOp DrawOp::Width(int tile, int width) {
  DrawOp op;
  op.kind = Kind::DrawWidth;
  op.tile = tile;
  op.size = width;
  return op;
}

DrawOp DrawOp::Font(int tile, int size) {
  DrawOp op;
  op.kind = Kind::FontSize;
  op.tile = tile;
  op.size = size;
  return op;
}

DrawOp DrawOp::Bold(int tile, bool bold) {
  DrawOp op;
  op.kind = Kind::FontBold;
  op.tile = tile;
  // The flag travels in the size field, 1 for bold and 0 for not bold.
  op.size = bold ? 1 : 0;
  return op;
}

DrawOp DrawOp::Fore(int tile, RgbColour colour) {
  DrawOp op;
  op.kind = Kind::ForeColor;
  op.tile = tile;
  op.colour = colour;
  return op;
}

DrawOp DrawOp::PointAt(int tile, double x, double y, std::optional<RgbColour> colour) {
  DrawOp op;
  op.kind = Kind::Point;
  op.tile = tile;
  op.x = x;
  op.y = y;
  op.colour = colour;
  return op;
}

DrawOp DrawOp::LineBetween(int tile, double x, double y, double x2, double y2,
                           std::optional<RgbColour> colour) {
  DrawOp op;
  op.kind = Kind::Line;
  op.tile = tile;
  op.x = x;
  op.y = y;
  op.x2 = x2;
  op.y2 = y2;
  op.colour = colour;
  return op;
}

DrawOp DrawOp::PrintText(int tile, std::string text) {
  DrawOp op;
  op.kind = Kind::Print;
  op.tile = tile;
  op.text = std::move(text);
  return op;
}

DrawOp DrawOp::MoveTo(int tile, double x, double y) {
  DrawOp op;
  op.kind = Kind::Position;
  op.tile = tile;
  op.x = x;
  op.y = y;
  return op;
}

void AppendSquare(DrawOps& ops, int tile, const XyRecord& at, int half, RgbColour colour) {
  // The side is 2 * half + 1 points: 1 gives 3 x 3, 0 a single point and a negative half nothing.
  for (int dy = -half; dy <= half; ++dy) {
    for (int dx = -half; dx <= half; ++dx) ops.push_back(DrawOp::PointAt(tile, at.X + dx, at.Y + dy, colour));
  }
}

std::string PrintedNumber(double value) { return common::PrintLine().Number(value).str(); }

// ---------------------------------------------------------------------------------------------

std::optional<ClickPixel> PixelOfTilePosition(const TileRecord& tile, const ImageRecord& image, double x,
                                              double y) {
  if (tile.ZoomX == 0.0 || tile.ZoomY == 0.0) return std::nullopt;
  ClickPixel pixel;
  // With zoom 2, first column 100 and column offset 50, x = 10 gives 5 + 100 + 50 = 155.
  pixel.column = x * (1.0 / tile.ZoomX) + tile.FirstColumn + image.ColumnOffset;
  pixel.row_from_top = y * (1.0 / tile.ZoomY) + tile.FirstRow + image.RowOffset;
  pixel.row_up = (image.FullHeight - 1) - (tile.FirstRow + image.RowOffset) - y * (1.0 / tile.ZoomY);
  // A zoom very close to zero passes the test above, but its reciprocal can overflow to infinity,
  // which is caught here.
  if (!std::isfinite(pixel.column) || !std::isfinite(pixel.row_from_top) || !std::isfinite(pixel.row_up)) {
    return std::nullopt;
  }
  return pixel;
}

XyRecord TilePositionOfPixel(const TileRecord& tile, const ImageRecord& image, double column, double row_up) {
  // For a full height of 1000, upward row 894 becomes 999 - 894 = 105 from the top.
  return TilePositionOfPixelFromTop(tile, image, column, image.FullHeight - 1 - row_up);
}

XyRecord TilePositionOfPixelFromTop(const TileRecord& tile, const ImageRecord& image, double column,
                                    double row_from_top) {
  // Undoes the mapping above: column 155 with window start 150 and zoom 2 gives x = 10. The result
  // is not limited to the tile and may be negative.
  return {(column - (tile.FirstColumn + image.ColumnOffset)) * tile.ZoomX,
          (row_from_top - (tile.FirstRow + image.RowOffset)) * tile.ZoomY};
}

std::optional<XyRecord> TilePositionOfGround(const photogrammetry::ImageSet& images,
                                             std::span<const TileRecord> tiles, int i,
                                             const XyzRecord& point) {
  // Must come before the indexing below, as it keeps the slot inside all three lists.
  if (i < 0 || i >= DrawableTileCount(images, tiles)) return std::nullopt;
  const auto slot = static_cast<std::size_t>(i);
  const std::optional<XyRecord> pixel = photogrammetry::ProjectToPixel(
      images.ImageRecords[slot], images.RotationMatrices[slot], point.X, point.Y, point.Z);
  if (!pixel) return std::nullopt;
  return TilePositionOfPixel(tiles[slot], images.ImageRecords[slot], pixel->X, pixel->Y);
}

int DrawableTileCount(const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles) {
  // The shortest list sets the limit: an image count of 5 with 4 tiles gives at most 4, and a
  // negative count gives 0.
  const std::size_t held =
      std::min({tiles.size(), images.ImageRecords.size(), images.RotationMatrices.size()});
  return std::clamp<int>(images.ImageCount, 0, static_cast<int>(held));
}

}  // namespace quorv::viewer
