#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "photogrammetry/image_record.h"
#include "photogrammetry/image_set.h"
#include "photogrammetry/records.h"
#include "photogrammetry/sun_angles.h"
#include "viewer/tile_layout.h"

namespace quorv::viewer {

using photogrammetry::RgbColour;

// ---------------------------------------------------------------------------------------------
// Drawing on the tiles, as data: the steps a tile carries out in order. The draw width and
// font size a step sets stay set on that tile for whatever draws next.

struct DrawOp {
  enum class Kind {
    Clear,      // erase the marks and text of the tile; the picture stays
    DrawWidth,  // set the draw width to `size`
    FontSize,   // set the font size to `size`
    FontBold,   // set the font bold (`size` 1) or not (`size` 0)
    ForeColor,  // set the fore colour, which text is printed in, to `colour`
    Point,      // set one point at (x, y); the drawing position moves there
    Line,       // a line from (x, y) to (x2, y2)
    Print,      // `text` at the drawing position, in the fore colour and font
    Position,   // move the drawing position to (x, y)
  };
  Kind kind = Kind::Point;
  int tile = 0;
  double x = 0.0;
  double y = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;
  std::optional<RgbColour> colour;  // Point and Line (no value: the tile's fore colour), ForeColor
  int size = 0;
  std::string text;

  friend bool operator==(const DrawOp&, const DrawOp&) = default;

  static DrawOp ClearTile(int tile);
  static DrawOp Width(int tile, int width);
  static DrawOp Font(int tile, int size);
  static DrawOp Bold(int tile, bool bold);
  static DrawOp Fore(int tile, RgbColour colour);
  static DrawOp PointAt(int tile, double x, double y, std::optional<RgbColour> colour);
  static DrawOp LineBetween(int tile, double x, double y, double x2, double y2,
                            std::optional<RgbColour> colour);
  static DrawOp PrintText(int tile, std::string text);
  static DrawOp MoveTo(int tile, double x, double y);
};
using DrawOps = std::vector<DrawOp>;

// Points at every pixel of the square of 2 half + 1 pixels each way centred on `at` in the
// colour, rows from the top and each row from the left (at the draw width 1 the points make
// the square). Nothing for a negative half.
void AppendSquare(DrawOps& ops, int tile, const photogrammetry::XyRecord& at, int half, RgbColour colour);

// A number as a print statement puts it on a tile: a blank in the sign place of a value that
// is not negative, the general form, one blank after it (" 12 ", "-3 ", " .5 ").
std::string PrintedNumber(double value);

// ---------------------------------------------------------------------------------------------
// Where a click lies in the full image, and back.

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

// The tiles 0 .. ImageCount - 1 that have an image record, a rotation matrix and a tile record.
int DrawableTileCount(const photogrammetry::ImageSet& images, std::span<const TileRecord> tiles);

}  // namespace quorv::viewer
