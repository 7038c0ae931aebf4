/*
 * Works out which part of a raster a tile shows after a pan or zoom, and the caption that goes
 * with centring. A pixel with an upward row is first turned into a raster point, then rounded to a
 * 16-bit centre, and a window is placed about that centre inside the raster. ComputeZoomView runs
 * the whole chain and gives nothing if the centre or the size is unusable. CentreOnProjection is
 * the tolerant way to a centre: it limits far values instead of refusing them.
 */
#include "viewer/pan_window.h"

#include <algorithm>
#include <cmath>

#include "common/conversions.h"
#include "common/number_format.h"

namespace quorv::viewer {
namespace {

// Highest column or row a tile record can address, plus one.
constexpr std::int64_t kAddressableEdge = 32768;

// Both ends are inclusive, so a span holds last - first + 1 pixels. The 64-bit members keep sums
// of 32-bit centres and sizes from overflowing.
struct Span {
  std::int64_t first = 0;
  std::int64_t last = 0;
};

// One axis of the window: `size` pixels about `centre` on an axis of `extent` pixels
// (size <= extent).
Span PlaceOnAxis(std::int64_t centre, std::int64_t size, std::int64_t extent) {
  const bool odd = size % 2 != 0;
  // An odd size is symmetric: 5 about 10 gives 8 to 12. An even size has its extra pixel after the
  // centre: 4 about 10 gives 9 to 12.
  const std::int64_t first = odd ? centre - (size - 1) / 2 : centre - size / 2 + 1;
  // At an edge the window is moved, not cut: on 100 pixels, size 5 about 1 gives 0 to 4, and about
  // 99 gives 95 to 99.
  if (first < 0) return {0, size - 1};
  const std::int64_t last = odd ? centre + (size - 1) / 2 : centre + size / 2;
  if (last > extent - 1) return {extent - size, extent - 1};
  return {first, last};
}

std::int16_t ClampToInt16(double value) {
  // Must come first, as clamping does not remove a NaN and casting one to an integer is undefined.
  if (std::isnan(value)) return 0;
  const double rounded = common::RoundHalfEven(value);
  return static_cast<std::int16_t>(std::clamp(rounded, -32768.0, 32767.0));
}

}  // namespace

PanWindowResult ComputePanWindow(RasterSize raster, std::int32_t centre_column, std::int32_t centre_row,
                                 std::int32_t width, std::int32_t height) {
  // The upper limit makes the last index 32767, the largest a 16-bit window can hold. The lower
  // one gives an empty raster the window 0 to 0 instead of an end at -1.
  const std::int64_t columns = std::clamp<std::int64_t>(raster.width, 1, kAddressableEdge);
  const std::int64_t rows = std::clamp<std::int64_t>(raster.height, 1, kAddressableEdge);
  const std::int64_t n = std::max<std::int64_t>(width, 1);
  const std::int64_t m = std::max<std::int64_t>(height, 1);

  PanWindowResult result;
  // One axis that does not fit is enough to show the whole addressable raster on both, with the
  // centre ignored.
  if (n > raster.width || m > raster.height) {
    result.too_large = true;
    result.window = {0, 0, static_cast<std::int16_t>(columns - 1), static_cast<std::int16_t>(rows - 1)};
    return result;
  }
  const Span across = PlaceOnAxis(centre_column, n, columns);
  const Span down = PlaceOnAxis(centre_row, m, rows);
  result.window = {static_cast<std::int16_t>(across.first), static_cast<std::int16_t>(down.first),
                   static_cast<std::int16_t>(across.last), static_cast<std::int16_t>(down.last)};
  return result;
}

std::optional<std::int16_t> WindowSizeFromZoom(std::int16_t tile_size, double zoom) {
  if (tile_size < 1 || !std::isfinite(zoom) || zoom <= 0.0) return std::nullopt;
  // A 400-pixel tile covers 200 raster pixels at zoom 2 and 1600 at zoom 0.25. A size that rounds
  // to 0 or does not fit 16 bits gives no value.
  const std::optional<std::int16_t> size = common::ToInt16(tile_size * (1.0 / zoom));
  if (!size || *size < 1) return std::nullopt;
  return size;
}

RasterPoint RasterPointOfPixel(double column, double row_up, const RasterPlacement& placement) {
  // The row changes direction before the offset is taken off: with height 1000, upward row 900 and
  // offset 50 the result is 49.
  return {column - placement.column_offset, (placement.full_height - 1) - row_up - placement.row_offset};
}

std::optional<PanCentre> PanCentreOfPixel(double column, double row_up, const RasterPlacement& placement) {
  const RasterPoint point = RasterPointOfPixel(column, row_up, placement);
  const std::optional<std::int16_t> centre_column = common::ToInt16(point.column);
  const std::optional<std::int16_t> centre_row = common::ToInt16(point.row);
  // A centre outside the 16-bit range is refused here, not moved to the limit.
  if (!centre_column || !centre_row) return std::nullopt;
  return PanCentre{*centre_column, *centre_row};
}

PanCentre CentreOnProjection(double column, double row_up, const RasterPlacement& placement,
                             bool limit_far_points) {
  if (limit_far_points) column = std::clamp(column, -32000.0, 32000.0);
  const RasterPoint point = RasterPointOfPixel(column, row_up, placement);
  PanCentre centre;
  centre.column = ClampToInt16(point.column);
  // A row beyond 32000 either way goes to 0, not to the limit: 40000 gives 0, or 32767 without the
  // limiting. The column is limited before its offset is taken off, the row tested after.
  centre.row = limit_far_points && std::fabs(point.row) > 32000.0 ? 0 : ClampToInt16(point.row);
  return centre;
}

std::string CentringCaption(std::int32_t image_id, double z0, double camera_constant) {
  std::string caption = common::FormatGeneral(static_cast<double>(image_id));
  // A zero camera constant would divide by zero, so the caption is then the image number alone.
  // With z0 1360 and constant 0.12 the scale is 1200 / 0.12, or 1:10000.
  if (camera_constant != 0.0)
    caption += "    1:" + common::FormatPattern((z0 - 160.0) / camera_constant, "00000");
  return caption;
}

std::optional<ZoomView> ComputeZoomView(double column, double row_up, const RasterPlacement& placement,
                                        RasterSize raster, std::int16_t tile_size, double zoom) {
  const std::optional<PanCentre> centre = PanCentreOfPixel(column, row_up, placement);
  const std::optional<std::int16_t> size = WindowSizeFromZoom(tile_size, zoom);
  if (!centre || !size) return std::nullopt;

  // The window is square in raster pixels, as one size serves both axes. If it does not fit, the
  // view keeps the requested zoom and carries the whole-raster window with too_large set.
  const PanWindowResult placed = ComputePanWindow(raster, centre->column, centre->row, *size, *size);
  ZoomView view;
  view.zoom = zoom;
  view.tile_size = tile_size;
  view.window = placed.window;
  view.too_large = placed.too_large;
  return view;
}

}  // namespace quorv::viewer
