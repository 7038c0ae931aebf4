/*
 * Builds drawing steps as plain values; nothing is drawn here. Each factory fills the fields its
 * kind reads and leaves the others at their defaults, so two steps built from equal arguments
 * compare equal. Steps with a single position start from one shared helper and then add their own
 * extras, such as a radius or an end point. Width, font, colour and pen mode are steps of their
 * own, so they must stand in the list before the marks they are to affect.
 */
#include "overlay/draw_op.h"

#include <utility>

#include "common/number_format.h"

namespace quorv::overlay {

using photogrammetry::XyRecord;

namespace {

// A step of the kind at (x, y) in the colour.
DrawOp Placed(DrawOp::Kind kind, int tile, double x, double y, std::optional<RgbColour> colour) {
  DrawOp op;
  op.kind = kind;
  op.tile = tile;
  op.x = x;
  op.y = y;
  op.colour = colour;
  return op;
}

}  // namespace

DrawOp DrawOp::ClearTile(int tile) {
  DrawOp op;
  op.kind = Kind::Clear;
  op.tile = tile;
  return op;
}

// The mode travels as an integer in the size field, kCopy as 0 and kNotMask as 1, so reordering
// the enumerators changes what a stored number means.
DrawOp DrawOp::Mode(int tile, PenMode mode) {
  DrawOp op;
  op.kind = Kind::PenMode;
  op.tile = tile;
  op.size = static_cast<int>(mode);
  return op;
}

DrawOp DrawOp::Width(int tile, int width) {
  DrawOp op;
  op.kind = Kind::DrawWidth;
  op.tile = tile;
  op.size = width;
  return op;
}

DrawOp DrawOp::FontNamed(int tile, std::string name) {
  DrawOp op;
  op.kind = Kind::FontName;
  op.tile = tile;
  op.text = std::move(name);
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
  return Placed(Kind::Point, tile, x, y, colour);
}

DrawOp DrawOp::DotAt(int tile, double x, double y, int size, std::optional<RgbColour> colour) {
  DrawOp op = Placed(Kind::Dot, tile, x, y, colour);
  op.size = size;
  return op;
}

DrawOp DrawOp::LineBetween(int tile, double x, double y, double x2, double y2,
                           std::optional<RgbColour> colour) {
  DrawOp op = Placed(Kind::Line, tile, x, y, colour);
  op.x2 = x2;
  op.y2 = y2;
  return op;
}

DrawOp DrawOp::CircleAt(int tile, double x, double y, double radius, std::optional<RgbColour> colour,
                        bool filled) {
  DrawOp op = Placed(Kind::Circle, tile, x, y, colour);
  op.radius = radius;
  op.filled = filled;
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
  return Placed(Kind::Position, tile, x, y, std::nullopt);
}

// Steps are appended behind those already in the list. With half 1 at (10, 20) the nine points run
// from (9, 19) to (11, 21); half 0 gives one point, and with half -1 the loop would start at 1,
// already past its end.
void AppendSquare(DrawOps& ops, int tile, const XyRecord& at, int half, RgbColour colour) {
  for (int dy = -half; dy <= half; ++dy) {
    for (int dx = -half; dx <= half; ++dx) ops.push_back(DrawOp::PointAt(tile, at.X + dx, at.Y + dy, colour));
  }
}

DrawOp DrawOp::PointsAt(int tile, std::vector<photogrammetry::XyRecord> points, RgbColour colour) {
  DrawOp op;
  op.kind = Kind::Points;
  op.tile = tile;
  op.points = std::move(points);
  op.colour = colour;
  return op;
}

// The step's own colour stays empty, since each point brings one.
DrawOp DrawOp::ColouredPointsAt(int tile, std::vector<ColouredPoint> points) {
  DrawOp op;
  op.kind = Kind::ColouredPoints;
  op.tile = tile;
  op.coloured_points = std::move(points);
  return op;
}

std::string PrintedNumber(double value) { return common::PrintLine().Number(value).str(); }

}  // namespace quorv::overlay
