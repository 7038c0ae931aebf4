#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "overlay/tile_record.h"
#include "photogrammetry/image_record.h"
#include "photogrammetry/image_set.h"
#include "viewer/tile_layout.h"
#include "viewer/tile_render.h"

namespace quorv::viewer {

// What the tiles show and how: the session's view group. The arrays hold entry i for the image
// in tile i.
struct View {
  int LastImageClicked = -1;
  // Edge of every tile's bitmap in screen pixels; 0 until tiles were first laid out.
  std::int16_t TileSize = 0;
  std::array<overlay::TileRecord, photogrammetry::kMaxViews> TileRecords{};
  // How a correlation image is shown in tile i while ImageKind[i] is kCorrelationImageKind.
  std::array<overlay::TileRecord, photogrammetry::kMaxViews> SavedTileRecords{};
  std::array<photogrammetry::ImageRecord, photogrammetry::kMaxViews> SavedImageRecords{};
  // What tile i shows: photogrammetry::kAerialImageKind or kCorrelationImageKind (0 before
  // any image).
  std::vector<std::int16_t> ImageKind = std::vector<std::int16_t>(photogrammetry::kImageEntries, 0);
  // The checked item of the gamma group; colour tiles rendered from then on use it.
  GammaItem Gamma = GammaItem::kNone;
};

// Image `index` of a set of `image_count` left it: the entries of TileRecords, SavedTileRecords,
// SavedImageRecords and ImageKind after it move down one tile with their images (the freed
// last entry keeps its value), and the last image clicked is forgotten. An index outside the set
// changes nothing.
void RemoveImageEntry(View& view, int index, int image_count);

}  // namespace quorv::viewer
