/*
 * Reads and checks a map's text header and raster, keeps a window onto the map as a MapViewRecord,
 * and renders that window as a bitmap in memory. The picture size and the zoom must be set before
 * CenterMapWindow, which derives the offsets and the inclusive column and row ranges from them;
 * the ground position, clicks and rendering then work from those fields. A click finds its map
 * pixel through the old view, may change the zoom and centres again, so the picture has to be
 * rendered anew afterwards. Window bounds and the clicked map pixel go through Coordinate and so
 * round the same way.
 */
#include "products/map_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include "common/bmp.h"
#include "common/conversions.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "products/product_items.h"

namespace quorv::products {
namespace {

double R(double value) { return common::RoundHalfEven(value); }

// A real view bound as a map coordinate; the clamp keeps far-off values representable.
std::int32_t Coordinate(double value) {
  // The limit is 2^31 - 1 on both sides, and the clamp comes before the cast because converting an
  // out-of-range double to an integer is undefined. Halves go to the even neighbour: 2.5 gives 2
  // and 3.5 gives 4.
  constexpr double kLimit = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(R(value), -kLimit, kLimit));
}

// Copies map pixels in raster order (red, green, blue) as bitmap pixels (blue, green, red).
void PutPixel(std::uint8_t* to, const std::uint8_t* from) {
  to[0] = from[2];
  to[1] = from[1];
  to[2] = from[0];
}

}  // namespace

// The items carry no names in the file, so the order of the reads below is the format; note that
// the north pixel size comes before the east one.
MapHeaderRecord ReadMapHeader(const std::filesystem::path& file) {
  common::TextItemReader reader = common::TextItemReader::FromFile(file);
  MapHeaderRecord header;
  const auto count = [&reader](std::string_view item) {
    // The range check runs inside NamedItem, so a count of 0 is reported under its item name just
    // as an unreadable one is.
    return common::NamedItem(item, [&reader] {
      const std::int32_t value = reader.NextInt32();
      if (value < 1)
        throw common::InputError(reader.FileName(), reader.ItemLine(), "not a count of 1 or more");
      return value;
    });
  };
  header.RasterPath = common::NamedItem("item 1 (raster path)", [&reader] { return reader.NextPath(); });
  header.OriginEast = NextFiniteNumber(reader, "item 2 (OriginEast)");
  header.OriginNorth = NextFiniteNumber(reader, "item 3 (OriginNorth)");
  header.PixelSizeNorth = NextFiniteNumber(reader, "item 4 (PixelSizeNorth)");
  header.PixelSizeEast = NextFiniteNumber(reader, "item 5 (PixelSizeEast)");
  header.ColumnCount = count("item 6 (ColumnCount)");
  header.RowCount = count("item 7 (RowCount)");
  header.SpareByte = common::NamedItem("item 8", [&reader] { return reader.NextByte(); });
  return header;
}

// A failed open does not throw here; it shows in the raster's Error(), which the caller has to
// look at as CheckedMapRaster does.
viewer::RawRaster OpenMapRaster(const MapHeaderRecord& header, const std::filesystem::path& raster_file) {
  viewer::RawRaster raster;
  raster.Open(raster_file, viewer::RasterSize{header.ColumnCount, header.RowCount}, 3);
  return raster;
}

std::filesystem::path CheckedMapRaster(const MapHeaderRecord& header) {
  const std::optional<std::filesystem::path> file = common::TryMapPath(header.RasterPath);
  if (!file) {
    throw common::InputError(header.RasterPath, "the map header names no raster file inside the data root");
  }
  // Opened only for the checks and dropped on return. The caller gets the path and opens the
  // raster again for rendering.
  const viewer::RawRaster raster = OpenMapRaster(header, *file);
  if (!raster.Error().empty()) throw common::InputError(file->string(), raster.Error());
  if (raster.IsShort()) {
    throw common::InputError(file->string(), "the map raster holds " + std::to_string(raster.RowsPresent()) +
                                                 " of its " + std::to_string(header.RowCount) + " rows");
  }
  return *file;
}

void FitMapPictureToForm(MapViewRecord& view, double inner_width, double inner_height) {
  const std::int32_t w0 = Coordinate(inner_width - 10.0);
  // An inner width of 811 gives w0 = 801, 3 * 801 mod 4 = 3 and a width of 808; 810 gives 800 + 0
  // + 4 = 804. The 64-bit arithmetic keeps 3 * w0 from overflowing for a large w0.
  const std::int64_t width = std::int64_t{w0} + (3 * std::int64_t{w0}) % 4 + 4;
  const std::int64_t height =
      Coordinate((inner_height - 10.0) + static_cast<double>(Coordinate(inner_height) % 4) + 4.0);
  // A form smaller than its margins gives zero or negative sizes; the floor of 4 keeps the
  // divisions and the bitmap size valid.
  view.PictureWidth = static_cast<std::int32_t>(std::max<std::int64_t>(width, 4));
  view.PictureHeight = static_cast<std::int32_t>(std::max<std::int64_t>(height, 4));
}

void CenterMapWindow(MapViewRecord& view, const MapHeaderRecord& header, std::int32_t px, std::int32_t py) {
  const double w = view.PictureWidth;
  const double h = view.PictureHeight;
  const double z = view.MapZoom;
  // The window is w / z map pixels wide, and its last column is one screen pixel, 1 / z, short of
  // that. With w = 800, z = 1 and px = 500 it runs from 100 to 899.
  double c1 = px - (w / 2.0) / z;
  double c2 = (w / 2.0 - 1.0) / z + px;
  double r1 = py - (h / 2.0) / z;
  double r2 = (h / 2.0 - 1.0) / z + py;
  // With 1000 columns, w = 800, z = 1 and px = 900, the start of 500 exceeds 200, so the window
  // becomes 200 to 999. The far edge must be handled before the near one: on a map narrower than
  // the window this step makes c1 negative, and the next one brings it back to 0.
  if (c1 > header.ColumnCount - w / z) {
    c1 = header.ColumnCount - w / z;
    c2 = c1 + (w - 1.0) / z;
  }
  if (c1 < 0.0) {
    c1 = 0.0;
    c2 = (w - 1.0) / z;
  }
  if (r1 > header.RowCount - h / z) {
    r1 = header.RowCount - h / z;
    r2 = r1 + (h - 1.0) / z;
  }
  if (r1 < 0.0) {
    r1 = 0.0;
    r2 = (h - 1.0) / z;
  }
  // Rounding happens only after the clamping. At zooms above 1 the rounded last column can land
  // one past the map, so readers of the range must clip it, as RenderMapViewToBmp does.
  view.OffsetX = view.FirstColumn = Coordinate(c1);
  view.LastColumn = Coordinate(c2);
  view.OffsetY = view.FirstRow = Coordinate(r1);
  view.LastRow = Coordinate(r2);
}

void FirstMapView(MapViewRecord& view, const MapHeaderRecord& header) {
  view.MapZoom = 1.0;
  CenterMapWindow(view, header, 0, 0);
}

photogrammetry::XyRecord MapPixelToGround(const MapViewRecord& view, const MapHeaderRecord& header,
                                          std::int32_t px, std::int32_t py) {
  const double cx = px / view.MapZoom + view.OffsetX;
  const double cy = py / view.MapZoom + view.OffsetY;
  // Map rows count down from the north while OriginNorth is the bottom edge, hence RowCount - cy.
  // With 1000 rows of 2 m and OriginNorth 5000, row 0 lies at 7000.
  return {header.OriginEast + header.PixelSizeEast * cx,
          header.OriginNorth + header.PixelSizeNorth * (header.RowCount - cy)};
}

std::string MapPointerText(std::int32_t px, std::int32_t py, const photogrammetry::XyRecord& ground) {
  return std::to_string(px) + " , " + std::to_string(py) + "    " + common::FormatPattern(ground.X, "#.00") +
         " , " + common::FormatPattern(ground.Y, "#.00");
}

std::string MapZoomLabel(double zoom) { return "Zoom " + common::FormatPattern(zoom, "# %"); }

MapClickOutcome MapClick(MapViewRecord& view, const MapHeaderRecord& header, int shift, double x, double y) {
  MapClickOutcome outcome;
  if (shift <= 0) return outcome;
  // Taken before the zoom changes, since the click refers to the picture still on screen. At zoom
  // 2 with OffsetX 100, x = 50 is map column 125.
  const std::int32_t px = Coordinate(x / view.MapZoom + view.OffsetX);
  const std::int32_t py = Coordinate(y / view.MapZoom + view.OffsetY);
  if (shift == 2) {
    view.MapZoom = std::max(view.MapZoom / 2.0, kMinMapZoom);
    // Set even when the limit leaves the zoom as it was. Combined modifiers, such as 3, match
    // neither branch and only recentre.
    outcome.zoom_changed = true;
  } else if (shift == 1) {
    view.MapZoom = std::min(view.MapZoom * 2.0, kMaxMapZoom);
    outcome.zoom_changed = true;
  }
  CenterMapWindow(view, header, px, py);
  outcome.recentred = true;
  return outcome;
}

std::vector<std::uint8_t> RenderMapViewToBmp(const MapViewRecord& view, const MapHeaderRecord& header,
                                             const viewer::RawRaster& raster) {
  const auto w = static_cast<std::int64_t>(view.PictureWidth);
  const auto h = static_cast<std::int64_t>(view.PictureHeight);
  // Each row padded to whole 4-byte units.
  const std::size_t stride = common::BmpRowBytes(static_cast<std::size_t>(w) * 3);
  // The zero fill supplies both the black background and the row padding, so the loops below write
  // only pixels the map really has.
  std::vector<std::uint8_t> bmp(kMapBmpHeaderBytes + stride * static_cast<std::size_t>(h), 0);
  // A negative height: the rows are stored top row first.
  const auto bmp_header = common::Bmp24Header(static_cast<std::uint32_t>(bmp.size()),
                                              static_cast<std::int32_t>(w), static_cast<std::int32_t>(-h));
  std::copy(bmp_header.begin(), bmp_header.end(), bmp.begin());
  std::uint8_t* const picture = bmp.data() + kMapBmpHeaderBytes;
  const auto out = [picture, stride](std::int64_t i, std::int64_t j) {
    return picture + static_cast<std::size_t>(j) * stride + static_cast<std::size_t>(i) * 3;
  };
  const std::int64_t columns = header.ColumnCount;
  const std::int64_t rows = header.RowCount;
  const std::int64_t first_column = view.FirstColumn;
  const std::int64_t first_row = view.FirstRow;
  // Map row `row`, columns from .. to (inclusive, clipped to the map) read in one piece; the
  // pixel of column c lies at (c - from) * 3. Empty when nothing of it is in the map or the file.
  std::int64_t from = 0;
  const auto read = [&](std::int64_t row, std::int64_t first,
                        std::int64_t last) -> std::span<const std::uint8_t> {
    // Each call resets `from`, even when it returns nothing, so a caller must use it before the
    // next read. It exceeds `first` when the left edge is clipped.
    from = std::max<std::int64_t>(first, 0);
    const std::int64_t to = std::min(last, columns - 1);
    if (row < 0 || row >= rows || from > to) return {};
    const auto count = static_cast<std::size_t>((to - from + 1) * 3);
    const std::span<const std::uint8_t> bytes =
        raster.RowBytes(row, from * 3, static_cast<std::int64_t>(count));
    // A span shorter than asked is accepted; the callers divide by 3 and so drop an incomplete
    // last pixel.
    return bytes.first(std::min(bytes.size(), count));
  };
  const double zoom = view.MapZoom;
  if (zoom > 0.99 && zoom < 1.1) {
    const std::int64_t last = std::min<std::int64_t>(view.LastColumn, first_column + w - 1);
    for (std::int64_t r = first_row; r <= view.LastRow && r - first_row < h; ++r) {
      const std::span<const std::uint8_t> span = read(r, first_column, last);
      for (std::size_t k = 0; k < span.size() / 3; ++k) {
        PutPixel(out(from + static_cast<std::int64_t>(k) - first_column, r - first_row), span.data() + 3 * k);
      }
    }
  } else if (zoom >= 1.1) {
    const auto f = static_cast<std::int64_t>(R(zoom));
    for (std::int64_t r = first_row; r <= view.LastRow && f * (r - first_row) < h; ++r) {
      // The division rounds up so that a partly visible block at the right edge is read too: w =
      // 804 and f = 64 need 13 columns, the last one cut to 36 pixels by the test against w.
      const std::int64_t last = std::min<std::int64_t>(view.LastColumn, first_column + (w + f - 1) / f - 1);
      const std::span<const std::uint8_t> span = read(r, first_column, last);
      for (std::size_t k = 0; k < span.size() / 3; ++k) {
        const std::int64_t c = from + static_cast<std::int64_t>(k);
        const std::uint8_t* pixel = span.data() + 3 * k;
        for (std::int64_t dj = 0; dj < f && f * (r - first_row) + dj < h; ++dj) {
          for (std::int64_t di = 0; di < f && f * (c - first_column) + di < w; ++di) {
            PutPixel(out(f * (c - first_column) + di, f * (r - first_row) + dj), pixel);
          }
        }
      }
    }
  } else {
    // A zoom of 0.25 gives a step of 4. A picture 800 wide then has a reach of 3196 + 4 = 3200,
    // and count stops at w = 800.
    const auto s = static_cast<std::int64_t>(R(1.0 / zoom));
    // Output pixel i takes map column first_column + i s while i s <= (lastColumn - firstColumn) + 1 / zoom.
    const double reach = static_cast<double>(view.LastColumn - view.FirstColumn) + 1.0 / zoom;
    std::int64_t count = 0;
    while (count < w && static_cast<double>(count * s) <= reach) ++count;
    for (std::int64_t j = 0; j < h && count > 0; ++j) {
      // One read spans the first to the last sampled column, skipped ones included: 3197 columns
      // for 800 pixels at step 4. Rows below the map come back empty and stay black.
      const std::span<const std::uint8_t> span =
          read(first_row + j * s, first_column, first_column + (count - 1) * s);
      const auto present = static_cast<std::int64_t>(span.size() / 3);
      for (std::int64_t i = 0; i < count; ++i) {
        // Position within the span actually read, which may start after first_column or end early;
        // samples outside it are passed over.
        const std::int64_t k = first_column + i * s - from;
        if (k >= 0 && k < present) PutPixel(out(i, j), span.data() + 3 * k);
      }
    }
  }
  return bmp;
}

}  // namespace quorv::products
