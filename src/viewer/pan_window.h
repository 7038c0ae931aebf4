#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "viewer/raw_raster.h"

namespace quorv::viewer {

// A window of a raw raster: inclusive columns and rows, rows counted from the top.
struct PanWindow {
  std::int16_t first_column = 0;
  std::int16_t first_row = 0;
  std::int16_t last_column = 0;
  std::int16_t last_row = 0;

  friend bool operator==(const PanWindow&, const PanWindow&) = default;
};

struct PanWindowResult {
  PanWindow window;
  // The requested size did not fit the raster: the window is the whole raster, the caller
  // shows "Pan window is too large" and stores column 0 and row 0 as the window start.
  bool too_large = false;
};

// Window of width x height raw pixels about the centre (centre_column, centre_row). A fitting
// window has exactly the requested size, lies inside the raster and is centred on the given
// position except where it meets an edge; for an even size the centre is the (size / 2)-th
// column or row of the window. A centre however far outside the raster puts the window
// against the nearer edge. Columns and rows beyond 32767 cannot be held in a tile record, so
// a wider or taller raster is treated as ending there. Sizes below 1 count as 1.
PanWindowResult ComputePanWindow(RasterSize raster, std::int32_t centre_column, std::int32_t centre_row,
                                 std::int32_t width, std::int32_t height);

// Raw pixels a tile of edge `tile_size` shows at `zoom` screen pixels per raw pixel:
// tile_size * (1 / zoom) to the nearest whole number, halves to even. Empty when the zoom
// cannot be used: the size leaves the 16-bit range or the window would hold no raw pixel.
std::optional<std::int16_t> WindowSizeFromZoom(std::int16_t tile_size, double zoom);

// A raw-raster position as a window centre.
struct PanCentre {
  std::int32_t column = 0;
  std::int32_t row = 0;
};

// Where the raw raster sits in the full image (the image record's fields).
struct RasterPlacement {
  double column_offset = 0.0;    // ColumnOffset
  double row_offset = 0.0;       // RowOffset
  std::int16_t full_height = 0;  // FullHeight
};

// The raw-raster position of a full-image pixel (column, row counted upward from the bottom):
// column - ColumnOffset and row FullHeight - 1 - row_up - RowOffset counted from the top, not
// rounded.
struct RasterPoint {
  double column = 0.0;
  double row = 0.0;
};
RasterPoint RasterPointOfPixel(double column, double row_up, const RasterPlacement& placement);

// That position as a window centre, each coordinate to the nearest whole number (halves to
// even); no value when either is not finite or lies outside the 16-bit range.
std::optional<PanCentre> PanCentreOfPixel(double column, double row_up, const RasterPlacement& placement);

// Centre of a view centred on a projected ground point (full-image column `column` and row
// `row_up` counted upward from the bottom). With `limit_far_points` (centring on the 3D
// solution) the column is first limited to -32000..32000 and a row more than 32000 rows
// away becomes 0. The result is then clamped to the 16-bit range, so a point however far
// away still gives a window at the raster's edge.
PanCentre CentreOnProjection(double column, double row_up, const RasterPlacement& placement,
                             bool limit_far_points);

// Text printed into a view centred on the 3D solution: the image id, four blanks, "1:" and the
// photo scale at a ground height of 160 m, (z0 - 160) / camera_constant with the pattern
// "00000" (at least five digits, a minus sign in front when z0 is below 160). A camera
// constant of 0 has no scale: the id stands alone.
std::string CentringCaption(std::int32_t image_id, double z0, double camera_constant);

// A view zoomed about the image's current observation, as it is committed to the tile
// record once it has been rendered.
struct ZoomView {
  double zoom = 1.0;           // ZoomX and ZoomY
  std::int16_t tile_size = 0;  // TileWidth and TileHeight
  PanWindow window;            // FirstColumn, FirstRow are window.first_column, first_row
  bool too_large = false;      // "Pan window is too large": the window is the whole raster
};

// The view of a raster of `raster` size in a tile of edge `tile_size` at `zoom`, centred on
// the observation at full-image column `column` and upward row `row_up` (the observation's
// camera coordinates through the image affine). Empty when the zoom cannot be used or the
// centre lies outside the 16-bit range; the tile record then keeps its old values.
std::optional<ZoomView> ComputeZoomView(double column, double row_up, const RasterPlacement& placement,
                                        RasterSize raster, std::int16_t tile_size, double zoom);

}  // namespace quorv::viewer
