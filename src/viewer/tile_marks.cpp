/*
 * Turns pixel and ground positions into lists of drawing steps for the image tiles; nothing is
 * drawn here. Each function first has the overlay helpers convert a position to tile coordinates,
 * unless it is given one, and then appends steps in the order the tile must carry them out. The
 * functions share no state, but the width, font, colour and drawing position a step sets stay on
 * the tile and affect what follows.
 */
#include "viewer/tile_marks.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "overlay/tile_mapping.h"
#include "viewer/pan_window.h"

namespace quorv::viewer {

using overlay::DrawOp;
using overlay::DrawOps;

using photogrammetry::XyRecord;

DrawOps ClickCrossOps(int tile, double x, double y) {
  // The width step goes first because the lines are drawn at the tile's current width. For a click
  // at (50, 50) the upper arm runs from y 45 to 48 and the lower from 52 to 55.
  return {DrawOp::Width(tile, 1), DrawOp::LineBetween(tile, x, y - 5.0, x, y - 2.0, kClickCrossColour),
          DrawOp::LineBetween(tile, x, y + 2.0, x, y + 5.0, kClickCrossColour),
          DrawOp::LineBetween(tile, x - 5.0, y, x - 2.0, y, kClickCrossColour),
          DrawOp::LineBetween(tile, x + 2.0, y, x + 5.0, y, kClickCrossColour)};
}

DrawOps IntersectionMarkOps(const photogrammetry::ImageSet& images,
                            std::span<const overlay::TileRecord> tiles,
                            const photogrammetry::XyzRecord& point) {
  DrawOps ops;
  const int count = overlay::DrawableTileCount(images, tiles);
  for (int i = 0; i < count; ++i) {
    const std::optional<XyRecord> at = overlay::TilePositionOfGround(images, tiles, i, point);
    if (!at) continue;
    ops.push_back(DrawOp::Width(i, 1));
    // From the bottom-right corner, so the drawing position ends on the top-left one.
    for (int a = -1; a <= 1; ++a) {
      // Subtracting the offsets reverses the order: around (10, 20) the first point is (11, 21)
      // and the last (9, 19).
      for (int b = -1; b <= 1; ++b)
        ops.push_back(DrawOp::PointAt(i, at->X - b, at->Y - a, kIntersectionMarkColour));
    }
  }
  return ops;
}

DrawOps EpipolarLineOps(const photogrammetry::EpipolarLine& line, const EpipolarTiles& tiles) {
  // The shortest span sets the limit, so index i is valid in all five; a sample's own pixel list
  // may be shorter still and is checked in the loop.
  const std::size_t count = std::min({tiles.kinds.size(), tiles.tiles.size(), tiles.images.size(),
                                      tiles.saved_tiles.size(), tiles.saved_images.size()});
  DrawOps ops;
  for (const photogrammetry::EpipolarSample& sample : line.samples) {
    for (std::size_t i = 0; i < count && i < sample.pixels.size(); ++i) {
      const std::optional<XyRecord>& pixel = sample.pixels[i];
      if (!pixel) continue;
      const int tile = static_cast<int>(i);
      // Added per sample, so a tile that no sample reaches gets no steps at all.
      ops.push_back(DrawOp::Width(tile, 1));
      if (tiles.kinds[i] == photogrammetry::kCorrelationImageKind) {
        const XyRecord at =
            overlay::TilePositionOfPixel(tiles.saved_tiles[i], tiles.saved_images[i], pixel->X, pixel->Y);
        ops.push_back(DrawOp::PointAt(tile, at.X, at.Y, kCorrelationEpipolarColour));
      } else if (tiles.kinds[i] == photogrammetry::kAerialImageKind) {
        const XyRecord at = overlay::TilePositionOfPixel(tiles.tiles[i], tiles.images[i], pixel->X, pixel->Y);
        ops.push_back(DrawOp::PointAt(tile, at.X, at.Y, kAerialEpipolarColour));
      }
    }
  }
  return ops;
}

DrawOps CentredSolutionOps(int tile, const overlay::TileRecord& tile_record,
                           const photogrammetry::ImageRecord& image, const XyRecord& pixel,
                           const TextWidth& text_width) {
  constexpr const char* kCaptionFont = "Arial";
  constexpr int kCaptionPoints = 20;
  constexpr int kLeastCaptionPoints = 6;
  constexpr double kCaptionCorner = 5.0;
  // Only the column is limited: 50000 becomes 32000, while the row passes unchanged.
  const double column = std::clamp(pixel.X, -32000.0, 32000.0);
  const XyRecord mark = overlay::TilePositionOfPixel(tile_record, image, column, pixel.Y);
  std::string caption = CentringCaption(image.ImageId, image.Z0, image.CameraConstant);
  // A narrow tile prints the caption smaller rather than cut at its edge.
  int points = kCaptionPoints;
  // The caption starts 5 pixels in, so a tile 200 wide leaves 195.
  const double room = tile_record.TileWidth - kCaptionCorner;
  // An empty text_width skips the loop and keeps 20 points; at 6 points the loop stops even if the
  // caption is still too wide.
  while (text_width && points > kLeastCaptionPoints &&
         text_width(kCaptionFont, points, true, caption) > room) {
    --points;
  }
  // Setting the point moves the drawing position, so MoveTo must come after it and before the
  // print.
  return {DrawOp::PointAt(tile, mark.X, mark.Y, kCentredPointColour),
          DrawOp::FontNamed(tile, kCaptionFont),
          DrawOp::Font(tile, points),
          DrawOp::Bold(tile, true),
          DrawOp::Fore(tile, kCentredPointColour),
          DrawOp::MoveTo(tile, kCaptionCorner, kCaptionCorner),
          DrawOp::PrintText(tile, std::move(caption))};
}

DrawOps PanCentreMarkOps(int tile, const overlay::TileRecord& tile_record,
                         const photogrammetry::ImageRecord& image, const XyRecord& pixel) {
  DrawOps ops;
  overlay::AppendSquare(ops, tile, overlay::TilePositionOfPixel(tile_record, image, pixel.X, pixel.Y), 1,
                        kPanCentreColour);
  return ops;
}

}  // namespace quorv::viewer
