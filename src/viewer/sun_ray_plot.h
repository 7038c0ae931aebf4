#pragma once

#include <span>

#include "overlay/draw_op.h"
#include "overlay/tile_record.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/records.h"

namespace quorv::viewer {

// The sun ray through the solution point drawn into every tile 0 .. ImageCount - 1: at the
// tile's top-left corner, in font size 8, the image's sun elevation and azimuth; then with draw
// width 1 every dot of the ray and of its shadow on the solution's height as a 3 x 3 square.
overlay::DrawOps SunRayOps(const photogrammetry::ImageSet& images, std::span<const overlay::TileRecord> tiles,
                           const photogrammetry::XyzRecord& solution);

}  // namespace quorv::viewer
