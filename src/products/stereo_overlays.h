#pragma once

#include <span>
#include <string>
#include <vector>

#include "overlay/draw_op.h"
#include "products/stereo_files.h"
#include "products/stereo_window.h"

namespace quorv::products {

// What the stereo window draws over its anaglyph: every item in both eyes at once, each eye's
// part at the point's own canvas position in that eye, so that it floats at its height when
// seen through the glasses. The steps are for the window's one picture (tile 0) and use the
// canvas of the last composition.

// The pen colours of the two eyes' lines. With the not-mask pen, a line drawn twice in the left
// eye's colour sets the red channel (the left image) to 255 and leaves green and blue; the right
// eye's colour does the same to green and blue and leaves red.
inline constexpr overlay::RgbColour kLeftEyeColour{0, 255, 255};
inline constexpr overlay::RgbColour kRightEyeColour{255, 0, 0};
inline constexpr overlay::RgbColour kStereoTextColour{255, 255, 255};
inline constexpr const char* kStereoFontName = "Arial";

// One polyline through the canvas positions in order, in both eyes: each segment twice with the
// not-mask pen of width 2, the left eye's in kLeftEyeColour, then the right eye's in
// kRightEyeColour. Nothing for fewer than two positions.
overlay::DrawOps DrawStereoPolyline(std::span<const CanvasPoints> points);

// The polylines of a line file's records (see StereoPolylines) on the canvas. A point that does
// not project breaks its polyline there.
overlay::DrawOps StereoPolylineOps(const Stereo& stereo, std::span<const XyzRecord> records);

// A cross of 4 pixels each way around each point, in both eyes, each line drawn once with the
// not-mask pen of width 2 (so it shows inverted in the other eye's channels). `all_projected`
// is false when a point does not project: the crosses before it are drawn, none after.
struct StereoCrosses {
  overlay::DrawOps ops;
  bool all_projected = true;
};
StereoCrosses StereoCrossOps(const Stereo& stereo, std::span<const XyzRecord> points);

// The text with its top-left corner at the point's position in each eye, in Arial bold of 12
// points, printed twice with the not-mask pen in each eye's colour, so each eye sees it at its
// own position. No steps when the point does not project.
overlay::DrawOps FloatingTextOps(const Stereo& stereo, const FloatingText& text);

// A frame's caption: the text at (0.1 w, 0.95 h) of a picture w x h, in white Arial bold of 15
// points.
overlay::DrawOps FrameTextOps(int width, int height, const std::string& text);

}  // namespace quorv::products
