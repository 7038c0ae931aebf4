/*
 * Builds the drawing operations that show the sun ray on each drawable tile. For each tile the
 * position and font are set first, then the texts are printed, and then the dots computed from the
 * image, its rotation matrix and the solution are placed as small squares.
 */
#include "viewer/sun_ray_plot.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "overlay/tile_mapping.h"
#include "photogrammetry/sun_angles.h"

namespace quorv::viewer {

using overlay::AppendSquare;
using overlay::DrawableTileCount;
using overlay::DrawOp;
using overlay::DrawOps;
using overlay::TilePositionOfPixel;
using overlay::TileRecord;

DrawOps SunRayOps(const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles,
                  const photogrammetry::XyzRecord& solution) {
  DrawOps ops;
  const int count = DrawableTileCount(images, tiles);
  for (int i = 0; i < count; ++i) {
    const auto slot = static_cast<std::size_t>(i);
    const photogrammetry::ImageRecord& image = images.ImageRecords[slot];
    ops.push_back(DrawOp::MoveTo(i, 1.0, 1.0));
    ops.push_back(DrawOp::Font(i, 8));
    for (const std::string& text : photogrammetry::SunRayTexts(image))
      ops.push_back(DrawOp::PrintText(i, text));
    ops.push_back(DrawOp::Width(i, 1));
    const std::vector<photogrammetry::SunRayDot> dots =
        photogrammetry::SunRayDots(image, images.RotationMatrices[slot], solution);
    for (const photogrammetry::SunRayDot& dot : dots) {
      // A half width of 1 gives nine points per dot. The pixel's Y is an upward row, which the
      // mapping flips to count from the top; dots outside the tile are not filtered out here.
      AppendSquare(ops, i, TilePositionOfPixel(tiles[slot], image, dot.pixel.X, dot.pixel.Y), 1, dot.colour);
    }
  }
  return ops;
}

}  // namespace quorv::viewer
