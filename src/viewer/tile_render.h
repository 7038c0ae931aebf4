#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/refusal.h"
#include "viewer/pan_window.h"
#include "viewer/raster_set.h"
#include "viewer/raw_raster.h"

namespace quorv::viewer {

// The gamma correction chosen in the "Window" menu: none, or one of the six items.
enum class GammaItem : std::uint8_t { kNone, kGamma1, kGamma2, kGamma3, kGamma4, kGamma5, kGamma6 };

struct GammaItemInfo {
  GammaItem item;
  std::string_view control;
  std::string_view caption;
  double exponent;
};

inline constexpr std::array<GammaItemInfo, 6> kGammaItems = {{
    {GammaItem::kGamma1, "Gamma_1", "Gamma correct too dark (1) (Extreme)", 0.4},
    {GammaItem::kGamma2, "Gamma_2", "Gamma correct too dark (2) (Medium)", 0.5},
    {GammaItem::kGamma3, "Gamma_3", "Gamma correct too dark (3) (Low)", 0.6},
    {GammaItem::kGamma4, "Gamma_4", "Gamma correct too light (4) (Low)", 1.4},
    {GammaItem::kGamma5, "Gamma_5", "Gamma correct too light (5) (Medium)", 2.0},
    {GammaItem::kGamma6, "Gamma_6", "Gamma correct too light (6) (Extreme)", 3.0},
}};

// The item checked after `clicked` is clicked while `checked` is checked: clicking the checked
// item unchecks it, clicking another checks that one alone.
GammaItem ToggleGamma(GammaItem checked, GammaItem clicked);

// Channel value v -> 255 * (v / 255)^g for the item's exponent g, to the nearest whole number
// (halves to even); the identity for GammaItem::kNone.
using GammaTable = std::array<std::uint8_t, 256>;
GammaTable MakeGammaTable(GammaItem item);

// Hands out memory without clearing it: the renderers write every byte of a tile, so
// clearing it first would only cost time.
template <typename T>
struct UninitialisedAllocator {
  using value_type = T;
  UninitialisedAllocator() = default;
  template <typename U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}  // NOLINT: converting
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  friend bool operator==(const UninitialisedAllocator&, const UninitialisedAllocator&) { return true; }
};

using TilePixels = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

// One rendered tile: size x size pixels of three bytes blue, green, red, top row first, no
// row padding.
struct RenderedTile {
  std::int16_t size = 0;
  TilePixels pixels;
  // False when the image cannot be rendered at all; the tile is then black and `status`
  // says why.
  bool renderable = true;
  // The grey renderer's "In create BMP: exceeding allowed indeces", once per rendering, to be
  // shown in a message box.
  std::optional<std::string> message;
  // A problem with the raster (missing, short, unusable), for the status line.
  std::optional<std::string> status;
};

inline constexpr std::string_view kOutsidePixelsMessage = "In create BMP: exceeding allowed indeces";

// Renders the window of a grey raster at the zoom into a tile of edge `tile_size`. The case is
// chosen by zoom_x: 1:1 when 0.99 < zoom_x < 1.1 (window pixel (c0 + k, r0 + j) at tile
// pixel (k, j)); enlarged when zoom_x >= 1.1 (each window pixel a block of round(zoom_x) by
// round(zoom_y) tile pixels, clipped at the tile's edges); reduced otherwise (tile pixel
// (k, j) shows raster pixel (c0 + k * sx, r0 + j * sy), sx = round(1 / zoom_x),
// sy = round(1 / zoom_y); a source column outside the raster or beyond the window's last
// column, or a source row outside the raster, makes the pixel white). Pixels no source pixel
// reaches, and rows missing from a short file, are black.
RenderedTile create_bmp(const RawRaster& raster, const PanWindow& window, double zoom_x, double zoom_y,
                        std::int16_t tile_size);

// The same for a colour raster, each channel through the gamma table (white outside pixels
// are not corrected). Outside pixels are not reported.
RenderedTile CreateRgbBmp(const RawRaster& raster, const PanWindow& window, double zoom_x, double zoom_y,
                          std::int16_t tile_size, const GammaTable& gamma);

// Reads the window's rows of the raw raster of an image and renders it with the renderer its
// colour flag asks for (0 grey, 1 colour). An image that cannot be rendered (size not a positive whole
// number, another colour flag, an unusable zoom or tile size) gives a black tile, not
// renderable, with a status text; a missing or short raster file gives black rows and a
// status text.
RenderedTile RenderTile(const std::filesystem::path& raw_path, std::uint8_t colour_flag, double raw_width,
                        double raw_height, const PanWindow& window, double zoom_x, double zoom_y,
                        std::int16_t tile_size, const GammaTable& gamma);

// The same from the raster of view `slot` (below RasterSet::kSlots) in `rasters`, mapped once
// and kept across redraws: the way the window draws its views.
RenderedTile RenderTile(RasterSet& rasters, std::size_t slot, const std::filesystem::path& raw_path,
                        std::uint8_t colour_flag, double raw_width, double raw_height,
                        const PanWindow& window, double zoom_x, double zoom_y, std::int16_t tile_size,
                        const GammaTable& gamma);

// The 54-byte header of a 24-bit bitmap of width x height pixels, rows stored top first
// (negative height). The size field holds 3 * height * (width + p), p being what pads 3 *
// width to a multiple of 4.
std::array<std::uint8_t, 54> BmpHeader(std::int16_t width, std::int16_t height);

// Writes the header for width x height (each must fit 16 bits) over the start of the file
// at `path`, creating it if needed; the rest of the file stays. Refused when a size does not fit
// or the file cannot be written.
std::optional<common::Refusal> WriteBmpHeader(const std::filesystem::path& path, std::int32_t width,
                                              std::int32_t height);

// Name of the bitmap file of tile `tile` (0..8): "c:\data\pic<tile>.bmp".
std::string TileBitmapFile(int tile);

// Writes a rendered tile as a bitmap file over the start of the file at `path` (an older,
// longer file keeps its tail; readers go by the header). Refused when the tile has no pixels or
// an edge that is not a multiple of 4, or the file cannot be written.
std::optional<common::Refusal> WriteTileBitmap(const std::filesystem::path& path, const RenderedTile& tile);

}  // namespace quorv::viewer
