#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/refusal.h"
#include "products/state.h"

namespace quorv::calc {
class CalcLibrary;
}

namespace quorv::products {

// The geometry of the anaglyph stereo window: the canvas, the floating cursor's pixel in both
// normalised images and the windows cut around it, canvas pixels back to the ground and ground
// points onto the canvas. Canvas coordinates are pixels, column u to the right and row v down
// from the top-left pixel (0, 0); they are also the window picture's mouse and drawing
// coordinates.

// The bitmap the library composes the anaglyph into.
inline constexpr std::string_view kAnaglyphBmpFile = "c:\\data\\pic_left.bmp";
// The largest canvas height the composition takes.
inline constexpr std::int32_t kMaxCanvasHeight = 2000;

struct CanvasSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  friend bool operator==(const CanvasSize&, const CanvasSize&) = default;
};

// The canvas for a window whose inner area is w x h pixels: 50 pixels less each way, the width
// then raised to a multiple of 4 (a bitmap row of whole 4-byte units), the height lowered by
// the inner height's remainder modulo 4 and raised by 4 (so 800 gives 754 and 804 gives 758).
// Then held to what the composition takes: at least 4 x 2, at most kMaxCanvasHeight rows and,
// with `normal_width` above 0, no wider than the normalised images (in whole 4-pixel units).
CanvasSize AnaglyphCanvasSize(double w, double h, std::int32_t normal_width);

// Sets the state's canvas for the window's inner size (the open pair's width bounds it).
void SizeAnaglyphCanvas(Stereo& stereo, double w, double h);

// The cursor's pixel in each normalised image and the two windows of canvas size around them
// (the cursor's pixel at canvas position (hx - 1, hy - 1) in both), with the left image's
// normal-plane point under canvas pixel (0, 0). No value when the cursor does not project (a
// zero denominator, no pair open) or a row, column or bound falls outside 16 bits.
std::optional<AnaglyphView> ProjectCursorToPair(const Stereo& stereo);

// A path as the library takes it: its bytes and a closing 0.
std::vector<char> PathBytes(std::string_view path);

// The left raster, the right raster and kAnaglyphBmpFile as the library takes them.
std::array<std::vector<char>, 3> BuildAnaglyphPathBytes(const StereoPair& pair);

// Composes the anaglyph of `view` (computed for the state's cursor) into kAnaglyphBmpFile
// through MYFUNC_CREATEBMP: canvas pixel (u, v) shows red from the left image's pixel
// (first column + u, first row + v) and green and blue from the right image's. Refused, saying
// why, when the library cannot be loaded or reports a failure (it has shown its own message
// then, and no bitmap is left).
std::optional<common::Refusal> ComposeAnaglyph(calc::CalcLibrary& calc, const Stereo& stereo,
                                               const AnaglyphView& view);

// A ground point on the canvas of the last composition, in each eye (not rounded).
struct CanvasPoints {
  double uL = 0.0;
  double vL = 0.0;
  double uR = 0.0;
  double vR = 0.0;
};
// No value when the point does not project.
std::optional<CanvasPoints> ProjectPointToCanvas(const Stereo& stereo, const XyzRecord& point);

// The ground X, Y under canvas pixel (u, v) of the last composition at the cursor's height,
// through the left image. No value when the ray does not meet that height (it runs level, or
// the cursor is at the left projection centre's height) or no pair is open.
std::optional<XyRecord> CanvasPixelToGround(const Stereo& stereo, double u, double v);

// "X: 500.50  Y: 250.25  Z: 165.00".
std::string StereoStatusLine(const XyzRecord& point);

// The stereo point file's one line for a point: "1,500.50,250.25,165.00".
std::string StereoPointLine(const XyzRecord& point);

// Opens the pair file into the state: the file is read and checked first, and only then does it
// replace the open pair; the canvas is sized for the window's inner size and the cursor and the
// view centre go to the pair's start point. Refused, the state unchanged, when the file cannot
// be read or used.
std::optional<common::Refusal> OpenStereoPair(Stereo& stereo, const std::filesystem::path& file,
                                              double inner_width, double inner_height);

}  // namespace quorv::products
