/*
 * Turns ground points into drawing operations for the stereo window, without drawing anything
 * itself. ProjectPointToCanvas gives each point a left-eye and a right-eye canvas position, and
 * lines, crosses and texts are issued once per eye in that eye's colour. The overlays made from
 * ground points switch to the not-mask pen and end by restoring the copy pen, so operations that
 * follow them are unaffected. FrameTextOps projects nothing and places its text by canvas size.
 */
#include "products/stereo_overlays.h"

#include <iterator>
#include <optional>

namespace quorv::products {
namespace {

using overlay::DrawOp;
using overlay::DrawOps;
using overlay::PenMode;

constexpr int kTile = 0;
constexpr int kLineWidth = 2;
constexpr double kCrossHalf = 4.0;
constexpr int kTextPoints = 12;
constexpr int kFramePoints = 15;

void Font(DrawOps& ops, int points) {
  ops.push_back(DrawOp::FontNamed(kTile, kStereoFontName));
  ops.push_back(DrawOp::Font(kTile, points));
  ops.push_back(DrawOp::Bold(kTile, true));
}

void Line(DrawOps& ops, double x1, double y1, double x2, double y2, overlay::RgbColour colour) {
  ops.push_back(DrawOp::LineBetween(kTile, x1, y1, x2, y2, colour));
}

void Cross(DrawOps& ops, double u, double v, overlay::RgbColour colour) {
  // The arms reach 4 either way: at (100, 50) they run from 96 to 104 across and from 46 to 54
  // down.
  Line(ops, u - kCrossHalf, v, u + kCrossHalf, v, colour);
  Line(ops, u, v - kCrossHalf, u, v + kCrossHalf, colour);
}

// Text at (u, v) printed twice in the colour with the not-mask pen: the colour's full channels
// come out at 255, the others as they were.
void TwiceAt(DrawOps& ops, double u, double v, overlay::RgbColour colour, const std::string& text) {
  ops.push_back(DrawOp::Fore(kTile, colour));
  for (int pass = 0; pass < 2; ++pass) {
    ops.push_back(DrawOp::MoveTo(kTile, u, v));
    ops.push_back(DrawOp::PrintText(kTile, text));
  }
}

}  // namespace

DrawOps DrawStereoPolyline(std::span<const CanvasPoints> points) {
  DrawOps ops;
  // Starting at the second point means an empty run or a single point yields no operations at all,
  // not even a pen change.
  for (std::size_t j = 1; j < points.size(); ++j) {
    const CanvasPoints& a = points[j - 1];
    const CanvasPoints& b = points[j];
    ops.push_back(DrawOp::Mode(kTile, PenMode::kNotMask));
    ops.push_back(DrawOp::Width(kTile, kLineWidth));
    for (int pass = 0; pass < 2; ++pass) Line(ops, a.uL, a.vL, b.uL, b.vL, kLeftEyeColour);
    for (int pass = 0; pass < 2; ++pass) Line(ops, a.uR, a.vR, b.uR, b.vR, kRightEyeColour);
  }
  if (!ops.empty()) ops.push_back(DrawOp::Mode(kTile, PenMode::kCopy));
  return ops;
}

DrawOps StereoPolylineOps(const Stereo& stereo, std::span<const XyzRecord> records) {
  DrawOps ops;
  std::vector<CanvasPoints> run;
  // Draws the points gathered so far as one line and empties the run, ready for the next piece.
  const auto flush = [&] {
    DrawOps drawn = DrawStereoPolyline(run);
    ops.insert(ops.end(), std::make_move_iterator(drawn.begin()), std::make_move_iterator(drawn.end()));
    run.clear();
  };
  for (const std::vector<XyzRecord>& polyline : StereoPolylines(records)) {
    for (const XyzRecord& point : polyline) {
      const std::optional<CanvasPoints> at = ProjectPointToCanvas(stereo, point);
      if (at) {
        run.push_back(*at);
      } else {
        // A point that cannot be projected breaks the line instead of being bridged: if C fails in
        // A, B, C, D, E, the segments A-B and D-E are drawn and B-D is not.
        flush();
      }
    }
    flush();
  }
  return ops;
}

StereoCrosses StereoCrossOps(const Stereo& stereo, std::span<const XyzRecord> points) {
  StereoCrosses crosses;
  for (const XyzRecord& point : points) {
    const std::optional<CanvasPoints> at = ProjectPointToCanvas(stereo, point);
    if (!at) {
      // The first point that fails ends the loop: later points are not tried, the crosses already
      // made are kept, and the flag tells the caller that the set is incomplete.
      crosses.all_projected = false;
      break;
    }
    // The pen is set once, before the first cross, so a list without crosses stays empty and needs
    // no restoring below.
    if (crosses.ops.empty()) crosses.ops.push_back(DrawOp::Mode(kTile, PenMode::kNotMask));
    crosses.ops.push_back(DrawOp::Width(kTile, kLineWidth));
    Cross(crosses.ops, at->uL, at->vL, kLeftEyeColour);
    Cross(crosses.ops, at->uR, at->vR, kRightEyeColour);
  }
  if (!crosses.ops.empty()) crosses.ops.push_back(DrawOp::Mode(kTile, PenMode::kCopy));
  return crosses;
}

DrawOps FloatingTextOps(const Stereo& stereo, const FloatingText& text) {
  const std::optional<CanvasPoints> at = ProjectPointToCanvas(stereo, text.point);
  if (!at) return {};
  DrawOps ops;
  Font(ops, kTextPoints);
  ops.push_back(DrawOp::Mode(kTile, PenMode::kNotMask));
  TwiceAt(ops, at->uL, at->vL, kLeftEyeColour, text.text);
  TwiceAt(ops, at->uR, at->vR, kRightEyeColour, text.text);
  ops.push_back(DrawOp::Mode(kTile, PenMode::kCopy));
  return ops;
}

DrawOps FrameTextOps(int width, int height, const std::string& text) {
  DrawOps ops;
  ops.push_back(DrawOp::Mode(kTile, PenMode::kCopy));
  // The text starts a tenth of the width in and 95 percent of the height down: (80, 570) on an 800
  // by 600 frame.
  ops.push_back(DrawOp::MoveTo(kTile, width * 0.1, height * 0.95));
  Font(ops, kFramePoints);
  ops.push_back(DrawOp::Fore(kTile, kStereoTextColour));
  ops.push_back(DrawOp::PrintText(kTile, text));
  return ops;
}

}  // namespace quorv::products
