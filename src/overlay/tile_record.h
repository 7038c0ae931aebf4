#pragma once

#include <cstdint>

namespace quorv::overlay {

// Display state of one tile. Rows are counted from the top of the raw raster.
struct TileRecord {
  std::int16_t FirstColumn = 0;  // raw-raster column shown at the tile's left edge
  std::int16_t FirstRow = 0;     // raw-raster row shown at the tile's top edge
  std::int16_t TileWidth = 0;    // tile edge when the tile was last rendered
  std::int16_t TileHeight = 0;
  double ZoomX = 1.0;  // screen pixels per raw pixel; ZoomY always equals it
  double ZoomY = 1.0;
};

}  // namespace quorv::overlay
