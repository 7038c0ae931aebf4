/*
 * Works out which part of each image of a stereo pair is shown and converts points between the
 * ground and the canvas. A ground point passes through an eye's camera onto its normal plane
 * (NormalPoint) and on to a column and row (ImagePosition); CanvasPixelToGround runs that path
 * backwards for the left eye. The Stereo state links the steps: the canvas is sized first,
 * ProjectCursorToPair cuts windows of that size around the cursor, and ComposeAnaglyph draws them.
 * The point conversions rely on the view stored in the state.
 */
#include "products/stereo_window.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "calcclient/calc_client.h"
#include "common/conversions.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "products/stereo_pair_file.h"

namespace quorv::products {
namespace {

using photogrammetry::RotationElement;

constexpr std::string_view kStatusPattern = "#.00";
// Every row, column and bound of the anaglyph windows lies in this range.
constexpr std::int32_t kLowest16 = std::numeric_limits<std::int16_t>::min();
constexpr std::int32_t kHighest16 = std::numeric_limits<std::int16_t>::max();

bool Fits16(std::int32_t value) { return value >= kLowest16 && value <= kHighest16; }

// One eye's camera and normal plane.
struct Eye {
  // References into the pair, not copies: an Eye must not outlive the StereoPair it was made from.
  const XyzRecord& centre;
  const RotationMatrix& rotation;
  const RotationMatrix& normal;
  double focal;
};
Eye LeftEye(const StereoPair& pair) {
  return {pair.LeftCentre, pair.LeftRotation, pair.LeftNormalMatrix, pair.LeftFocal};
}
Eye RightEye(const StereoPair& pair) {
  return {pair.RightCentre, pair.RightRotation, pair.RightNormalMatrix, pair.RightFocal};
}

// The ground point on the eye's normal plane: collinearity into the camera, then the normal
// matrix. No value when a denominator is 0 or the result is not finite.
std::optional<XyRecord> NormalPoint(const Eye& eye, const XyzRecord& point) {
  const auto r = [&eye](int row, int col) { return RotationElement(eye.rotation, row, col); };
  const auto n = [&eye](int row, int col) { return RotationElement(eye.normal, row, col); };
  const double f = eye.focal;
  const double dx = point.X - eye.centre.X, dy = point.Y - eye.centre.Y, dz = point.Z - eye.centre.Z;
  // The sums run down the columns of the rotation, which applies its transpose to the ground
  // difference; CanvasPixelToGround sums along the rows to go back.
  const double q1 = r(1, 1) * dx + r(2, 1) * dy + r(3, 1) * dz;
  const double q2 = r(1, 2) * dx + r(2, 2) * dy + r(3, 2) * dz;
  const double q3 = r(1, 3) * dx + r(2, 3) * dy + r(3, 3) * dz;
  if (q3 == 0.0) return std::nullopt;
  const double x = -f * q1 / q3, y = -f * q2 / q3;
  const double n1 = n(1, 1) * x + n(1, 2) * y - f * n(1, 3);
  const double n2 = n(2, 1) * x + n(2, 2) * y - f * n(2, 3);
  const double n3 = n(3, 1) * x + n(3, 2) * y - f * n(3, 3);
  if (n3 == 0.0) return std::nullopt;
  const double xn = -f * n1 / n3, yn = -f * n2 / n3;
  // A denominator that is tiny but not 0 can still overflow the quotient, so the results are
  // tested too.
  if (!std::isfinite(xn) || !std::isfinite(yn)) return std::nullopt;
  return XyRecord{xn, yn};
}

// A normal-plane point as (column, row) of the normalised images, not rounded: the column
// counted from the left edge (negative left of it), the row down from the top edge.
XyRecord ImagePosition(const StereoPair& pair, const XyRecord& normal) {
  // With a pixel size of 0.5, a NormalXmin of 100 and a normal X of 110, the column is 20.
  const double p = pair.NormalPixelSize;
  return {(normal.X - pair.NormalXmin) / p, (pair.NormalYmax - normal.Y) / p};
}

}  // namespace

CanvasSize AnaglyphCanvasSize(double w, double h, std::int32_t normal_width) {
  if (!std::isfinite(w) || !std::isfinite(h)) return {4, 2};
  // Window sizes far beyond any screen are held first, so the whole numbers below stay small.
  w = std::clamp(w, -1e6, 1e6);
  h = std::clamp(h, -1e6, 1e6);
  const auto w0 = static_cast<std::int64_t>(common::RoundHalfEven(w - 50.0));
  // Adding this remainder reaches the next multiple of 4: 750 has 2250 % 4 = 2 and becomes 752,
  // while 752 adds 0. Results below 4 are lifted by the clamp further down.
  std::int64_t width = w0 + (3 * w0) % 4;
  const auto whole_h = static_cast<std::int64_t>(common::RoundHalfEven(h));
  // Whole inner heights of 800 to 803 all give 754, so the canvas height moves in steps of 4 and
  // stays even.
  auto height =
      static_cast<std::int64_t>(common::RoundHalfEven(h - 50.0 - static_cast<double>(whole_h % 4) + 4.0));
  std::int64_t widest = kHighest16 - kHighest16 % 4;
  // A normal width of 1003 allows 1000. The floor of 4 keeps the upper bound from falling below
  // the lower one, which std::clamp forbids.
  if (normal_width > 0) widest = std::max<std::int64_t>(4, normal_width - normal_width % 4);
  width = std::clamp<std::int64_t>(width, 4, widest);
  height = std::clamp<std::int64_t>(height, 2, kMaxCanvasHeight);
  return {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

void SizeAnaglyphCanvas(Stereo& stereo, double w, double h) {
  const CanvasSize size = AnaglyphCanvasSize(w, h, stereo.PairOpen ? stereo.pair.NormalWidth : 0);
  stereo.AnaglyphCanvasWidth = size.width;
  // Only the sizes change here; stereo.view keeps the windows of the former canvas until a new
  // projection is stored.
  stereo.AnaglyphCanvasHeight = size.height;
}

std::optional<AnaglyphView> ProjectCursorToPair(const Stereo& stereo) {
  if (!stereo.PairOpen) return std::nullopt;
  const StereoPair& pair = stereo.pair;
  const std::optional<XyRecord> left = NormalPoint(LeftEye(pair), stereo.StereoCursorXYZ);
  const std::optional<XyRecord> right = NormalPoint(RightEye(pair), stereo.StereoCursorXYZ);
  if (!left || !right) return std::nullopt;
  const auto pixel = [&pair](const XyRecord& normal) -> std::optional<std::array<std::int32_t, 2>> {
    const XyRecord at = ImagePosition(pair, normal);
    const std::optional<std::int16_t> column = common::ToInt16(at.X);
    const std::optional<std::int16_t> row = common::ToInt16(at.Y);
    if (!column || !row) return std::nullopt;
    return std::array<std::int32_t, 2>{*column, *row};
  };
  const auto left_pixel = pixel(*left);
  const auto right_pixel = pixel(*right);
  if (!left_pixel || !right_pixel) return std::nullopt;

  AnaglyphView view;
  AnaglyphWindowRecord& w = view.window;
  w.LeftCursorColumn = (*left_pixel)[0];
  w.LeftCursorRow = (*left_pixel)[1];
  w.RightCursorColumn = (*right_pixel)[0];
  w.RightCursorRow = (*right_pixel)[1];
  // The halves are used without a test because a canvas from AnaglyphCanvasSize is at most 32764 x
  // 2000, so they fit 16 bits.
  w.HalfCanvasWidth = *common::ToInt16(stereo.AnaglyphCanvasWidth / 2.0);
  w.HalfCanvasHeight = *common::ToInt16(stereo.AnaglyphCanvasHeight / 2.0);
  const std::int32_t hx = w.HalfCanvasWidth, hy = w.HalfCanvasHeight;
  // The window has hx - 1 columns before the cursor and hx after it: a width of 752 gives hx 376,
  // and a cursor at column 1000 gives columns 625 to 1376.
  w.LeftFirstColumn = w.LeftCursorColumn - (hx - 1);
  w.RightFirstColumn = w.RightCursorColumn - (hx - 1);
  w.LeftFirstRow = w.LeftCursorRow - (hy - 1);
  w.RightFirstRow = w.RightCursorRow - (hy - 1);
  w.LeftLastColumn = w.LeftCursorColumn + hx;
  w.RightLastColumn = w.RightCursorColumn + hx;
  w.LeftLastRow = w.LeftCursorRow + hy;
  w.RightLastRow = w.RightCursorRow + hy;
  // A cursor inside the range can still have a window edge outside it: column 32700 plus an hx of
  // 376 gives 33076. A window reaching beyond the image is not refused here.
  for (const std::int32_t bound : {w.LeftFirstColumn, w.RightFirstColumn, w.LeftFirstRow, w.RightFirstRow,
                                   w.LeftLastColumn, w.RightLastColumn, w.LeftLastRow, w.RightLastRow}) {
    if (!Fits16(bound)) return std::nullopt;
  }
  const double p = pair.NormalPixelSize;
  // Built from the unrounded left point, unlike the window bounds, so canvas pixel (hx - 1, hy -
  // 1) leads back to the cursor's own position. Y grows upwards while rows run down, hence the
  // plus.
  view.LeftCanvasOrigin = {left->X - (hx - 1) * p, left->Y + (hy - 1) * p};
  return view;
}

std::vector<char> PathBytes(std::string_view path) {
  std::vector<char> bytes(path.begin(), path.end());
  bytes.push_back('\0');
  return bytes;
}

std::array<std::vector<char>, 3> BuildAnaglyphPathBytes(const StereoPair& pair) {
  return {PathBytes(pair.LeftRawPath), PathBytes(pair.RightRawPath), PathBytes(kAnaglyphBmpFile)};
}

std::optional<common::Refusal> ComposeAnaglyph(calc::CalcLibrary& calc, const Stereo& stereo,
                                               const AnaglyphView& view) {
  const std::array<std::vector<char>, 3> names = BuildAnaglyphPathBytes(stereo.pair);
  const AnaglyphWindowRecord& w = view.window;
  // The canvas size comes from the state and the windows from the view, so the view must have been
  // computed for this same canvas.
  const std::int32_t width = stereo.AnaglyphCanvasWidth, height = stereo.AnaglyphCanvasHeight;
  // The library shows its row c + i - 1 in bitmap row i and composes e - a columns, so it gets
  // the first rows one further on and the column after the last one shown.
  double done = 0.0;
  try {
    if (const std::optional<std::filesystem::path> bitmap = common::TryMapPath(kAnaglyphBmpFile)) {
      common::EnsureFolder(bitmap->parent_path());
    }
    // For left columns 625 to 1376 the end goes in as 625 + 752 = 1377. Near the end of the list
    // the canvas height comes before its width, the reverse of the normalised images' sizes.
    done =
        calc.CreateBmp(names[0].data(), names[1].data(), names[2].data(), 1, w.LeftFirstColumn,
                       w.RightFirstColumn, w.LeftFirstRow + 1, w.RightFirstRow + 1, w.LeftFirstColumn + width,
                       w.RightLastColumn, w.LeftLastRow, w.RightLastRow, 1.0, 1.0, stereo.pair.NormalWidth,
                       stereo.pair.NormalHeight, height, width, stereo.pair.PairColourMode);
  } catch (const calc::CalcError& error) {
    return common::Refusal{error.what()};
  }
  if (done != 1.0) return common::Refusal{"The anaglyph could not be composed; the previous picture stays."};
  return std::nullopt;
}

std::optional<CanvasPoints> ProjectPointToCanvas(const Stereo& stereo, const XyzRecord& point) {
  if (!stereo.PairOpen) return std::nullopt;
  const StereoPair& pair = stereo.pair;
  const std::optional<XyRecord> left = NormalPoint(LeftEye(pair), point);
  const std::optional<XyRecord> right = NormalPoint(RightEye(pair), point);
  if (!left || !right) return std::nullopt;
  const XyRecord l = ImagePosition(pair, *left), r = ImagePosition(pair, *right);
  // Nothing is clipped: column 1010.5 with a first column of 625 gives 385.5, and a point off the
  // canvas gives a value below 0 or past its size.
  const AnaglyphWindowRecord& w = stereo.view.window;
  return CanvasPoints{l.X - w.LeftFirstColumn, l.Y - w.LeftFirstRow, r.X - w.RightFirstColumn,
                      r.Y - w.RightFirstRow};
}

std::optional<XyRecord> CanvasPixelToGround(const Stereo& stereo, double u, double v) {
  if (!stereo.PairOpen) return std::nullopt;
  const StereoPair& pair = stereo.pair;
  const double p = pair.NormalPixelSize, f = pair.LeftFocal;
  const RotationMatrix& N = pair.LeftNormalMatrix;
  const RotationMatrix& R = pair.LeftRotation;
  const auto n = [&N](int row, int col) { return RotationElement(N, row, col); };
  const auto r = [&R](int row, int col) { return RotationElement(R, row, col); };
  const double xn = stereo.view.LeftCanvasOrigin.X + u * p;
  const double yn = stereo.view.LeftCanvasOrigin.Y - v * p;
  // The camera point whose normal-plane projection is (xn, yn), by Cramer's rule.
  const double a11 = xn * n(3, 1) + f * n(1, 1), a12 = xn * n(3, 2) + f * n(1, 2);
  const double a21 = yn * n(3, 1) + f * n(2, 1), a22 = yn * n(3, 2) + f * n(2, 2);
  // Multiplying out xn = -f * n1 / n3 from NormalPoint gives xn * n3 + f * n1 = 0; its x and y
  // terms form a11 and a12, and the -f terms move across as b1. The second row does the same with
  // yn and n2.
  const double b1 = f * (xn * n(3, 3) + f * n(1, 3)), b2 = f * (yn * n(3, 3) + f * n(2, 3));
  const double det = a11 * a22 - a12 * a21;
  if (det == 0.0) return std::nullopt;
  const double x = (b1 * a22 - a12 * b2) / det;
  const double y = (a11 * b2 - b1 * a21) / det;
  const double d1 = r(1, 1) * x + r(1, 2) * y - f * r(1, 3);
  const double d2 = r(2, 1) * x + r(2, 2) * y - f * r(2, 3);
  const double d3 = r(3, 1) * x + r(3, 2) * y - f * r(3, 3);
  const double dz = stereo.StereoCursorXYZ.Z - pair.LeftCentre.Z;
  // At the camera's own height every ray meets the plane in the projection centre alone.
  if (d3 == 0.0 || dz == 0.0) return std::nullopt;
  // The ray is stretched until it has covered dz: with dz -1000, d1 10 and d3 -100, X is the
  // centre's plus 100.
  const double X = pair.LeftCentre.X + dz * d1 / d3, Y = pair.LeftCentre.Y + dz * d2 / d3;
  if (!std::isfinite(X) || !std::isfinite(Y)) return std::nullopt;
  return XyRecord{X, Y};
}

std::string StereoStatusLine(const XyzRecord& point) {
  return "X: " + common::FormatPattern(point.X, kStatusPattern) +
         "  Y: " + common::FormatPattern(point.Y, kStatusPattern) +
         "  Z: " + common::FormatPattern(point.Z, kStatusPattern);
}

std::string StereoPointLine(const XyzRecord& point) {
  return "1," + common::FormatPattern(point.X, kStatusPattern) + "," +
         common::FormatPattern(point.Y, kStatusPattern) + "," +
         common::FormatPattern(point.Z, kStatusPattern);
}

std::optional<common::Refusal> OpenStereoPair(Stereo& stereo, const std::filesystem::path& file,
                                              double inner_width, double inner_height) {
  common::OrRefusal<StereoPair> pair = ReadStereoPairFile(file);
  if (!pair) return pair.refusal();
  // Changes go into a copy that replaces the caller's state in the last step, so each refusal
  // leaves that state as it was.
  Stereo opened = stereo;
  opened.pair = std::move(*pair);
  opened.PairOpen = true;
  // The new pair and PairOpen must be set before this, since the pair's width bounds the canvas;
  // the projection below in turn needs the canvas size.
  SizeAnaglyphCanvas(opened, inner_width, inner_height);
  opened.StereoCursorXYZ = opened.pair.PairStartXYZ;
  opened.StereoViewCentreXYZ = opened.pair.PairStartXYZ;
  const std::optional<AnaglyphView> view = ProjectCursorToPair(opened);
  if (!view) {
    return common::Refusal{"The stereo pair file " + file.string() +
                           " cannot be used: its start point does not project into both images"};
  }
  opened.view = *view;
  stereo = std::move(opened);
  return std::nullopt;
}

}  // namespace quorv::products
