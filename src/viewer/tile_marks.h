#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "overlay/draw_op.h"
#include "overlay/tile_record.h"
#include "photogrammetry/epipolar.h"
#include "photogrammetry/image_record.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/records.h"

namespace quorv::viewer {

// The marks the measuring and centring commands leave on the tiles, as drawing steps.

inline constexpr overlay::RgbColour kClickCrossColour{5, 255, 211};
inline constexpr overlay::RgbColour kIntersectionMarkColour{0, 255, 0};
inline constexpr overlay::RgbColour kCorrelationEpipolarColour{0, 255, 0};
inline constexpr overlay::RgbColour kAerialEpipolarColour{0, 255, 255};
inline constexpr overlay::RgbColour kCentredPointColour{255, 255, 255};
inline constexpr overlay::RgbColour kPanCentreColour{0, 255, 0};

// The cross of an observation click at tile position (x, y), with the draw width 1: four arms
// from 2 to 5 pixels off the position (up, down, left, right), so the clicked pixel stays
// visible in the open centre.
overlay::DrawOps ClickCrossOps(int tile, double x, double y);

// The green 3 x 3 square of an intersected point in every tile 0 .. DrawableTileCount - 1 it
// projects into, each with the draw width 1, drawn from the bottom-right corner row by row, so
// the drawing position ends on the top-left corner; a tile the point cannot be projected into
// is left as it is.
overlay::DrawOps IntersectionMarkOps(const photogrammetry::ImageSet& images,
                                     std::span<const overlay::TileRecord> tiles,
                                     const photogrammetry::XyzRecord& point);

// What the tiles show, for the epipolar line: tile i shows an image of kind kinds[i]; an aerial
// image is placed by tiles[i] and images[i], a correlation image by the records saved when it
// was shown (saved_tiles[i], saved_images[i]). Only tiles every span holds are drawn in.
struct EpipolarTiles {
  std::span<const std::int16_t> kinds;
  std::span<const overlay::TileRecord> tiles;
  std::span<const photogrammetry::ImageRecord> images;
  std::span<const overlay::TileRecord> saved_tiles;
  std::span<const photogrammetry::ImageRecord> saved_images;
};

// The epipolar line sample by sample, tile by tile: where a sample has a pixel in the tile's
// image, the draw width 1, then a point at its tile position, green on a correlation image and
// cyan on an aerial one (a tile of any other kind gets the draw width only).
overlay::DrawOps EpipolarLineOps(const photogrammetry::EpipolarLine& line, const EpipolarTiles& tiles);

// Width in pixels of `text` printed in the font named `font` of `points` points, bold or not,
// as the window that draws it measures it.
using TextWidth = std::function<double(std::string_view font, int points, bool bold, std::string_view text)>;

// The marks of a view centred on the 3D solution, whose full-image pixel (column, upward row)
// is `pixel`: the point in white (its column kept within -32000 .. 32000, so a far point still
// marks the edge it lies beyond), then the image id and photo scale (CentringCaption) printed
// at (5, 5) in white bold Arial of 20 points. Where `text_width` says the caption would reach
// past the tile's right edge (TileWidth), it is printed at the largest whole size that fits,
// down to 6 points. The draw width stays as the centring set it.
overlay::DrawOps CentredSolutionOps(int tile, const overlay::TileRecord& tile_record,
                                    const photogrammetry::ImageRecord& image,
                                    const photogrammetry::XyRecord& pixel, const TextWidth& text_width = {});

// The green 3 x 3 square on the pan centre, whose full-image pixel (column, upward row) is
// `pixel`, in a view centred on it.
overlay::DrawOps PanCentreMarkOps(int tile, const overlay::TileRecord& tile_record,
                                  const photogrammetry::ImageRecord& image,
                                  const photogrammetry::XyRecord& pixel);

}  // namespace quorv::viewer
