#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "photogrammetry/records.h"
#include "viewer/raw_raster.h"

namespace quorv::products {

// The map window's core: a georeferenced colour raster map (a text header and a headerless
// raster of red, green, blue pixels, rows from north to south), the part of it a view shows at a
// zoom, the ground position under the pointer, and the view rendered as a 24-bit bitmap.

inline constexpr std::string_view kMapCaption = "Quorvelt MAP window";
inline constexpr std::string_view kMapHeaderDialogTitle = "Header file for a 2D MAP";
inline constexpr std::string_view kMapHeaderFilter = "Set files (*.hdr)|*.hdr";
// Every view is written here and loaded from here.
inline constexpr std::string_view kMapBmpFile = "f:\\Map.BMP";
inline constexpr double kMinMapZoom = 1.0 / 64.0;
inline constexpr double kMaxMapZoom = 64.0;
inline constexpr int kMapBmpHeaderBytes = 54;

// The georeference of a map (MapHeaderFile), fields in file order.
struct MapHeaderRecord {
  std::string RasterPath;    // the raster file as the header names it
  double OriginEast = 0.0;   // easting of the left edge of map column 0
  double OriginNorth = 0.0;  // northing of the bottom edge of the map (below its last row)
  double PixelSizeNorth = 0.0;
  double PixelSizeEast = 0.0;
  std::int32_t ColumnCount = 0;
  std::int32_t RowCount = 0;
  std::uint8_t SpareByte = 0;  // read, not used
};

// Reads the eight items of a map header. Throws common::InputError naming the file, the line and
// the item when the file cannot be read, an item is missing or not a number, a number is not
// finite, a count is not a whole number from 1 to 2^31 - 1 or the last item not one from 0 to 255.
MapHeaderRecord ReadMapHeader(const std::filesystem::path& file);

// The raster file a header names, checked to hold all the map's rows (3 bytes a pixel). Throws
// common::InputError naming it when it is missing, lies outside the data root, cannot be opened
// or is short.
std::filesystem::path CheckedMapRaster(const MapHeaderRecord& header);

// The view (MapViewRecord): the map column and row at the picture's top-left pixel, the picture's
// size in pixels (its width a multiple of 4), the zoom (screen pixels per map pixel) and the map
// columns and rows the view shows, all inclusive. Map columns count from the west, rows from the
// north, both from 0.
struct MapViewRecord {
  std::int32_t OffsetX = 0;
  std::int32_t OffsetY = 0;
  std::int32_t PictureWidth = 4;
  std::int32_t PictureHeight = 4;
  double MapZoom = 1.0;
  std::int32_t FirstColumn = 0;
  std::int32_t LastColumn = 0;
  std::int32_t FirstRow = 0;
  std::int32_t LastRow = 0;
};

// What the map window keeps while the program runs: the open map and its view.
struct MapWindow {
  std::optional<MapHeaderRecord> header;  // no value before a map was opened
  std::filesystem::path raster_file;      // the header's raster, found when the map was opened
  MapViewRecord view;
};

// The picture's size for the window's inner size: width w0 + ((3 w0) mod 4) + 4 with w0 =
// R(inner width - 10) (w0 up to a multiple of 4, plus 4), height R((inner height - 10) +
// (R(inner height) mod 4) + 4); each at least 4.
void FitMapPictureToForm(MapViewRecord& view, double inner_width, double inner_height);

// Centres the view on map pixel (px, py) at its zoom: the picture's middle on it, then clamped
// so that the view ends at the map's last column and row and, before that, starts at column and
// row 0 at the least (so a map smaller than the view starts at 0 and the rest of the view is
// black).
void CenterMapWindow(MapViewRecord& view, const MapHeaderRecord& header, std::int32_t px, std::int32_t py);

// The view after a map is opened: zoom 1, starting at map column 0 and row 0.
void FirstMapView(MapViewRecord& view, const MapHeaderRecord& header);

// The ground position (easting, northing) under picture pixel (px, py).
photogrammetry::XyRecord MapPixelToGround(const MapViewRecord& view, const MapHeaderRecord& header,
                                          std::int32_t px, std::int32_t py);

// "12 , 30    2531750.00 , 6861420.00": picture pixel and ground position.
std::string MapPointerText(std::int32_t px, std::int32_t py, const photogrammetry::XyRecord& ground);

// "Zoom 100 %".
std::string MapZoomLabel(double zoom);

// What a click on the picture does.
struct MapClickOutcome {
  bool zoom_changed = false;  // the zoom label is to be shown again
  bool recentred = false;     // the view moved: it is to be rendered again
};

// A click at picture position (x, y) with the program's shift code (1 Shift, 2 Ctrl, 4 Alt):
// the map pixel under it at the present zoom; Ctrl alone halves the zoom and Shift alone doubles
// it, within kMinMapZoom .. kMaxMapZoom; any modifier then centres the view on that map pixel. A
// click without a modifier changes nothing.
MapClickOutcome MapClick(MapViewRecord& view, const MapHeaderRecord& header, int shift, double x, double y);

// The view as a bitmap file's bytes (MapBmpFile: the 54-byte header, then the picture's rows top
// first, each pixel blue, green, red, each row padded with zeros to whole 4-byte units). Map
// pixels are copied one to one (0.99 < zoom < 1.1), as blocks of R(zoom) x R(zoom) pixels
// (zoom >= 1.1), or every R(1 / zoom)-th pixel of every R(1 / zoom)-th row (zoom <= 0.99); what
// lies outside the map, and rows the raster cannot give, is black. Each map row is read with one
// read of the span the view needs.
std::vector<std::uint8_t> RenderMapViewToBmp(const MapViewRecord& view, const MapHeaderRecord& header,
                                             const viewer::RawRaster& raster);

// Opens the map raster for rendering (3 bytes a pixel, rows read one at a time).
viewer::RawRaster OpenMapRaster(const MapHeaderRecord& header, const std::filesystem::path& raster_file);

}  // namespace quorv::products
