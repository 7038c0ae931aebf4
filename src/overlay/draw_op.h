#pragma once

#include <optional>
#include <string>
#include <vector>

#include "photogrammetry/records.h"

namespace quorv::overlay {

// The colour of a drawing step: the program's one RGB colour. It is declared with the records
// of the photogrammetry core below, whose status lines (the intersection's, the crown width's)
// and mark colours (sun rays, tree species) are of the same type.
using photogrammetry::RgbColour;

// How the pixels of a line or a text combine with the picture under them.
enum class PenMode {
  kCopy,     // the pen's colour replaces the picture's
  kNotMask,  // each colour channel becomes 255 - (pen AND picture)
};

// A point of its own colour, its position in single precision (as the views take positions):
// one of many points of many colours drawn in one step.
struct ColouredPoint {
  float x = 0.0f;
  float y = 0.0f;
  RgbColour colour;
  friend bool operator==(const ColouredPoint&, const ColouredPoint&) = default;
};

// Drawing as data: the steps a picture carries out in order, each on the picture of its
// `tile` (a window of one picture uses tile 0). The draw width, font and fore colour a step
// sets stay set on that picture for whatever draws next. Positions are pixels of the picture,
// x to the right and y downwards from its top-left corner.

struct DrawOp {
  enum class Kind {
    Clear,           // erase what has been drawn (a tile's marks and text; its picture stays)
    DrawWidth,       // set the draw width to `size`
    FontName,        // set the font name to `text`
    FontSize,        // set the font size to `size`
    FontBold,        // set the font bold (`size` 1) or not (`size` 0)
    ForeColor,       // set the fore colour, which text is printed in, to `colour`
    Point,           // set one point (a square of the draw width) at (x, y); the drawing position moves there
    Dot,             // a square of `size` pixels a side at (x, y); the drawing position moves there
    Line,            // a line from (x, y) to (x2, y2)
    Circle,          // a circle of `radius` around (x, y), outlined in the draw width, filled when `filled`
    Print,           // `text` at the drawing position, in the fore colour and font
    Position,        // move the drawing position to (x, y)
    Points,          // set a point at each of `points` in `colour`, in order (many dots of one colour)
    PenMode,         // lines and text from now on combine with the picture as PenMode(`size`)
    ColouredPoints,  // set a point at each of `coloured_points` in its own colour, in order
  };
  Kind kind = Kind::Point;
  int tile = 0;
  double x = 0.0;
  double y = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;
  double radius = 0.0;  // Circle
  bool filled = false;  // Circle
  // Point, Dot, Line, Circle and Points (no value: the picture's fore colour), ForeColor.
  std::optional<RgbColour> colour;
  int size = 0;
  std::string text;
  std::vector<photogrammetry::XyRecord> points;  // Points
  std::vector<ColouredPoint> coloured_points;    // ColouredPoints

  friend bool operator==(const DrawOp&, const DrawOp&) = default;

  static DrawOp ClearTile(int tile);
  static DrawOp Width(int tile, int width);
  static DrawOp FontNamed(int tile, std::string name);
  static DrawOp Font(int tile, int size);
  static DrawOp Bold(int tile, bool bold);
  static DrawOp Fore(int tile, RgbColour colour);
  static DrawOp PointAt(int tile, double x, double y, std::optional<RgbColour> colour);
  static DrawOp DotAt(int tile, double x, double y, int size, std::optional<RgbColour> colour);
  static DrawOp LineBetween(int tile, double x, double y, double x2, double y2,
                            std::optional<RgbColour> colour);
  static DrawOp CircleAt(int tile, double x, double y, double radius, std::optional<RgbColour> colour,
                         bool filled);
  static DrawOp PrintText(int tile, std::string text);
  static DrawOp MoveTo(int tile, double x, double y);
  static DrawOp PointsAt(int tile, std::vector<photogrammetry::XyRecord> points, RgbColour colour);
  static DrawOp Mode(int tile, PenMode mode);
  static DrawOp ColouredPointsAt(int tile, std::vector<ColouredPoint> points);
};
using DrawOps = std::vector<DrawOp>;

// Points at every pixel of the square of 2 half + 1 pixels each way centred on `at` in the
// colour, rows from the top and each row from the left (at the draw width 1 the points make
// the square). Nothing for a negative half.
void AppendSquare(DrawOps& ops, int tile, const photogrammetry::XyRecord& at, int half, RgbColour colour);

// A number as a print statement puts it on a tile: a blank in the sign place of a value that
// is not negative, the general form, one blank after it (" 12 ", "-3 ", " .5 ").
std::string PrintedNumber(double value);

}  // namespace quorv::overlay
