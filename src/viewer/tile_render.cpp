#include "viewer/tile_render.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "common/bmp.h"
#include "common/conversions.h"
#include "common/errors.h"
#include "common/file_writing.h"
#include "common/number_format.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace quorv::viewer {
namespace {

constexpr std::uint8_t kWhiteByte = 255;

enum class Mode { kOneToOne, kEnlarged, kReduced };

// How window pixels map to tile pixels: block sizes when enlarged, source steps when reduced.
struct Mapping {
  Mode mode = Mode::kOneToOne;
  std::int64_t x = 1;
  std::int64_t y = 1;
};

std::optional<Mapping> ChooseMapping(double zoom_x, double zoom_y) {
  if (!std::isfinite(zoom_x) || !std::isfinite(zoom_y) || zoom_x <= 0.0 || zoom_y <= 0.0) {
    return std::nullopt;
  }
  if (zoom_x > 0.99 && zoom_x < 1.1) return Mapping{Mode::kOneToOne, 1, 1};
  const bool enlarged = zoom_x >= 1.1;
  const std::optional<std::int32_t> x = common::ToInt32(enlarged ? zoom_x : 1.0 / zoom_x);
  const std::optional<std::int32_t> y = common::ToInt32(enlarged ? zoom_y : 1.0 / zoom_y);
  if (!x || !y) return std::nullopt;
  return Mapping{enlarged ? Mode::kEnlarged : Mode::kReduced, *x, *y};
}

// Writing a tile pixel as one 4-byte store whose fourth byte the next pixel overwrites
// halves the stores; on a big-endian machine the bytes would land in the wrong order.
constexpr bool kWordStores = std::endian::native == std::endian::little;

// Pixel `k` of a run of `count` tile pixels at `out`, given as blue, green, red in the low
// three bytes of `bgr`. Only the last pixel of the run is written byte by byte, so nothing
// is written past the run.
inline void PutPixel(std::uint8_t* out, std::int64_t k, std::int64_t count, std::uint32_t bgr) {
  std::uint8_t* at = out + 3 * k;
  if (kWordStores && k + 1 < count) {
    std::memcpy(at, &bgr, 4);
  } else {
    at[0] = static_cast<std::uint8_t>(bgr);
    at[1] = static_cast<std::uint8_t>(bgr >> 8);
    at[2] = static_cast<std::uint8_t>(bgr >> 16);
  }
}

// Vector versions of the conversions, chosen at run time where the processor has SSSE3.
// Each converts a prefix of the run and returns how many pixels it did; the scalar code
// does the rest. They never read outside `readable` bytes from the source nor write outside
// the run's tile pixels; a 16-byte store may run into later pixels of the same run, which
// are written afterwards.
#if defined(__x86_64__) || defined(__i386__)
bool HaveSsse3() {
  static const bool have = __builtin_cpu_supports("ssse3") != 0;
  return have;
}

// Consecutive grey pixels to (v, v, v), 16 per step.
__attribute__((target("ssse3"))) std::int64_t GreyRunSsse3(const std::uint8_t* source, std::int64_t count,
                                                           std::uint8_t* out) {
  const __m128i spread0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
  const __m128i spread1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
  const __m128i spread2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
  std::int64_t k = 0;
  for (; k + 16 <= count; k += 16) {
    const __m128i grey = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + k));
    std::uint8_t* at = out + 3 * k;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_shuffle_epi8(grey, spread0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), _mm_shuffle_epi8(grey, spread1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 32), _mm_shuffle_epi8(grey, spread2));
  }
  return k;
}

// Pixels `step` apart, grey or red-green-blue, to blue-green-red: one 16-byte load holds
// up to five of them, one shuffle puts them in tile order, one store writes them.
__attribute__((target("ssse3"))) std::int64_t StridedRunSsse3(const std::uint8_t* source,
                                                              std::int64_t readable, std::int64_t count,
                                                              std::int64_t step, std::int64_t bpp,
                                                              std::uint8_t* out) {
  const std::int64_t stride = step * bpp;
  if (stride < 1) return 0;
  const std::int64_t per_load = std::min<std::int64_t>((16 - bpp) / stride + 1, 5);
  alignas(16) std::int8_t order[16];
  std::memset(order, -1, sizeof order);
  for (std::int64_t i = 0; i < per_load; ++i) {
    for (std::int64_t c = 0; c < 3; ++c) {
      order[3 * i + c] = static_cast<std::int8_t>(bpp == 1 ? i * stride : i * stride + 2 - c);
    }
  }
  const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(order));
  std::int64_t k = 0;
  for (; k + per_load <= count && k * stride + 16 <= readable && 3 * k + 16 <= 3 * count; k += per_load) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + k * stride));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * k), _mm_shuffle_epi8(bytes, shuffle));
  }
  return k;
}

// One line of an enlarged view: each of `count` blue-green-red pixels at `run` (which has
// 16 bytes to spare at its end) repeated `m` times, `line_pixels` tile pixels in all.
__attribute__((target("ssse3"))) void ExpandLineSsse3(const std::uint8_t* run, std::int64_t count,
                                                      std::int64_t m, std::uint8_t* line,
                                                      std::int64_t line_pixels) {
  // The pixel's bytes repeated, starting at byte 0, 1 or 2 of the pixel.
  const __m128i phase0 = _mm_setr_epi8(0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0);
  const __m128i phase1 = _mm_setr_epi8(1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1);
  const __m128i phase2 = _mm_setr_epi8(2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2);
  const std::int64_t line_bytes = 3 * line_pixels;
  if (3 * m <= 16) {
    // Small blocks (up to 5:1): one store per window pixel while 16 bytes of the line are
    // left, then the last few blocks byte by byte.
    std::int64_t k = 0;
    std::int64_t at = 0;
    for (; k < count && at + 16 <= line_bytes; ++k, at += 3 * m) {
      std::int32_t word = 0;
      std::memcpy(&word, run + 3 * k, 4);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(line + at),
                       _mm_shuffle_epi8(_mm_cvtsi32_si128(word), phase0));
    }
    for (; k < count && at < line_bytes; ++k, at += 3 * m) {
      const std::int64_t block = std::min(3 * m, line_bytes - at);
      for (std::int64_t offset = 0; offset < block; ++offset) line[at + offset] = run[3 * k + offset % 3];
    }
    return;
  }
  std::int64_t at = 0;
  for (std::int64_t k = 0; k < count && at < line_bytes; ++k, at += 3 * m) {
    const std::uint8_t* pixel = run + 3 * k;
    std::int32_t word = 0;
    std::memcpy(&word, pixel, 4);
    const __m128i source = _mm_cvtsi32_si128(word);
    const __m128i pattern[3] = {_mm_shuffle_epi8(source, phase0), _mm_shuffle_epi8(source, phase1),
                                _mm_shuffle_epi8(source, phase2)};
    const std::int64_t block = std::min(3 * m, line_bytes - at);
    std::int64_t offset = 0;
    // A chunk starting `offset` bytes into the block begins with byte offset % 3 of the
    // pixel; 16 is 1 modulo 3, so the chunks cycle through the three phases.
    for (int phase = 0; offset < block && at + offset + 16 <= line_bytes; offset += 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(line + at + offset), pattern[phase]);
      phase = phase == 2 ? 0 : phase + 1;
    }
    for (; offset < block; ++offset) line[at + offset] = pixel[offset % 3];
  }
}

#else
bool HaveSsse3() { return false; }
std::int64_t GreyRunSsse3(const std::uint8_t*, std::int64_t, std::uint8_t*) { return 0; }
std::int64_t StridedRunSsse3(const std::uint8_t*, std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                             std::uint8_t*) {
  return 0;
}
void ExpandLineSsse3(const std::uint8_t*, std::int64_t, std::int64_t, std::uint8_t*, std::int64_t) {}
#endif

// Grey value v becomes the pixel (v, v, v).
struct GreyPixels {
  static constexpr std::int64_t kSourceBytes = 1;

  // Converts `count` raster pixels, `step` pixels apart from `source` on (with `readable`
  // bytes from `source` to the end of the raster row), into the `count` tile pixels at `out`.
  void Run(const std::uint8_t* source, std::int64_t readable, std::int64_t count, std::int64_t step,
           std::uint8_t* out) const {
    std::int64_t k = 0;
    if (HaveSsse3()) {
      k = step == 1 ? GreyRunSsse3(source, count, out)
                    : StridedRunSsse3(source, readable, count, step, kSourceBytes, out);
    }
    for (; k < count; ++k) {
      PutPixel(out, k, count, source[k * step] * 0x010101U);
    }
  }
};

// Red, green, blue raster bytes become the bitmap's blue, green, red, each through the table.
struct ColourPixels {
  static constexpr std::int64_t kSourceBytes = 3;
  const GammaTable* gamma = nullptr;  // null: no correction

  void Run(const std::uint8_t* source, std::int64_t readable, std::int64_t count, std::int64_t step,
           std::uint8_t* out) const {
    if (gamma == nullptr) {
      std::int64_t k = HaveSsse3() ? StridedRunSsse3(source, readable, count, step, kSourceBytes, out) : 0;
      for (; k < count; ++k) {
        const std::uint8_t* s = source + 3 * k * step;
        PutPixel(out, k, count,
                 s[2] | static_cast<std::uint32_t>(s[1]) << 8 | static_cast<std::uint32_t>(s[0]) << 16);
      }
      return;
    }
    const GammaTable& table = *gamma;
    for (std::int64_t k = 0; k < count; ++k) {
      const std::uint8_t* s = source + 3 * k * step;
      PutPixel(out, k, count,
               table[s[2]] | static_cast<std::uint32_t>(table[s[1]]) << 8 |
                   static_cast<std::uint32_t>(table[s[0]]) << 16);
    }
  }
};

// One line of an enlarged view from the converted window pixels (see ExpandLineSsse3).
void ExpandLine(const std::uint8_t* run, std::int64_t count, std::int64_t m, std::uint8_t* line,
                std::int64_t line_pixels) {
  if (HaveSsse3()) {
    ExpandLineSsse3(run, count, m, line, line_pixels);
    return;
  }
  std::int64_t x = 0;
  for (std::int64_t k = 0; k < count; ++k) {
    const std::uint8_t* pixel = run + k * 3;
    const std::uint32_t bgr =
        pixel[0] | static_cast<std::uint32_t>(pixel[1]) << 8 | static_cast<std::uint32_t>(pixel[2]) << 16;
    const std::int64_t block_end = std::min(x + m, line_pixels);
    for (; x < block_end; ++x) PutPixel(line, x, line_pixels, bgr);
  }
}

// Fills the tile, writing every byte of it (black where no source pixel reaches); returns
// whether a reduced view had outside pixels.
template <typename Pixels>
bool FillTile(const RawRaster& raster, const PanWindow& window, const Mapping& mapping, std::int64_t edge,
              const Pixels& pixels, std::uint8_t* out) {
  constexpr std::int64_t bpp = Pixels::kSourceBytes;
  const std::int64_t c0 = window.first_column;
  const std::int64_t r0 = window.first_row;
  const std::int64_t c1 = window.last_column;
  const std::int64_t r1 = window.last_row;
  const std::int64_t raster_width = raster.Width();
  const std::int64_t raster_height = raster.Height();
  const std::int64_t tile_row = 3 * edge;

  switch (mapping.mode) {
    case Mode::kOneToOne: {
      // Window columns that are raster columns and fall inside the tile.
      const std::int64_t lo = std::max<std::int64_t>(c0, 0);
      const std::int64_t hi = std::min({c1, raster_width - 1, c0 + edge - 1});
      const bool covered = lo == c0 && hi == c0 + edge - 1 && r0 >= 0 &&
                           r0 + edge - 1 <= std::min(r1, raster.RowsPresent() - 1);
      if (!covered) std::memset(out, 0, static_cast<std::size_t>(tile_row * edge));
      if (lo > hi) return false;
      const std::int64_t count = hi - lo + 1;
      for (std::int64_t j = 0; j < edge && r0 + j <= r1; ++j) {
        const auto row = raster.RowBytes(r0 + j, lo * bpp, count * bpp);
        if (row.empty()) {
          // A row that could not be read (the file shrank since it was opened) is black.
          std::memset(out + j * tile_row, 0, static_cast<std::size_t>(tile_row));
          continue;
        }
        pixels.Run(row.data(), static_cast<std::int64_t>(row.size()), count, 1,
                   out + j * tile_row + (lo - c0) * 3);
      }
      return false;
    }
    case Mode::kEnlarged: {
      const std::int64_t m = mapping.x;
      const std::int64_t n = mapping.y;
      if (m < 1 || n < 1) {
        std::memset(out, 0, static_cast<std::size_t>(tile_row * edge));
        return false;
      }
      // Window column c0 + k covers tile columns m * k .. m * k + m - 1; it shows while
      // m * k < edge.
      const std::int64_t lo = std::max<std::int64_t>(c0, 0);
      const std::int64_t hi = std::min({c1, raster_width - 1, c0 + (edge - 1) / m});
      const bool covered = lo == c0 && hi == c0 + (edge - 1) / m && r0 >= 0 &&
                           r0 + (edge - 1) / n <= std::min(r1, raster.RowsPresent() - 1);
      if (!covered) std::memset(out, 0, static_cast<std::size_t>(tile_row * edge));
      if (lo > hi) return false;
      const std::int64_t count = hi - lo + 1;
      const std::int64_t x_begin = (lo - c0) * m;
      const std::int64_t x_end = std::min((hi - c0 + 1) * m, edge);
      std::vector<std::uint8_t> run(static_cast<std::size_t>(count * 3 + 16));
      for (std::int64_t j = 0; r0 + j <= r1 && n * j < edge; ++j) {
        const auto row = raster.RowBytes(r0 + j, lo * bpp, count * bpp);
        if (row.empty()) {
          const std::int64_t lines = std::min(n, edge - n * j);
          std::memset(out + n * j * tile_row, 0, static_cast<std::size_t>(lines * tile_row));
          continue;
        }
        pixels.Run(row.data(), static_cast<std::int64_t>(row.size()), count, 1, run.data());
        std::uint8_t* first_line = out + n * j * tile_row;
        ExpandLine(run.data(), count, m, first_line + x_begin * 3, x_end - x_begin);
        const std::int64_t lines = std::min(n, edge - n * j);
        const auto line_bytes = static_cast<std::size_t>((x_end - x_begin) * 3);
        for (std::int64_t t = 1; t < lines; ++t) {
          std::memcpy(first_line + t * tile_row + x_begin * 3, first_line + x_begin * 3, line_bytes);
        }
      }
      return false;
    }
    case Mode::kReduced: {
      const std::int64_t sx = mapping.x;  // at least 1: the zoom is at most 0.99
      const std::int64_t sy = mapping.y;  // at least 0
      // Tile columns k whose source column c0 + k * sx lies in 0 .. min(c1, width - 1).
      const std::int64_t limit = std::min(c1, raster_width - 1);
      const std::int64_t k_lo = c0 >= 0 ? 0 : (-c0 + sx - 1) / sx;
      const std::int64_t k_hi = limit < c0 ? -1 : std::min((limit - c0) / sx, edge - 1);
      const bool whole_line = k_lo == 0 && k_hi == edge - 1;
      // Every line is written but for the rows a short file lacks.
      if (raster.IsShort()) std::memset(out, 0, static_cast<std::size_t>(tile_row * edge));
      bool outside = false;
      for (std::int64_t j = 0; j < edge; ++j) {
        std::uint8_t* line = out + j * tile_row;
        const std::int64_t r = r0 + j * sy;
        if (r < 0 || r >= raster_height) {
          std::memset(line, kWhiteByte, static_cast<std::size_t>(tile_row));
          outside = true;
          continue;
        }
        if (!whole_line) {
          outside = true;
          if (k_lo > k_hi) {
            std::memset(line, kWhiteByte, static_cast<std::size_t>(tile_row));
            continue;
          }
          std::memset(line, kWhiteByte, static_cast<std::size_t>(k_lo * 3));
          std::memset(line + (k_hi + 1) * 3, kWhiteByte, static_cast<std::size_t>((edge - 1 - k_hi) * 3));
        }
        const std::int64_t count = k_hi - k_lo + 1;
        const auto row = raster.RowBytes(r, (c0 + k_lo * sx) * bpp, ((count - 1) * sx + 1) * bpp);
        if (row.empty()) {  // missing from a short file (or cut since it was opened): black
          std::memset(line + k_lo * 3, 0, static_cast<std::size_t>(count * 3));
          continue;
        }
        pixels.Run(row.data(), static_cast<std::int64_t>(row.size()), count, sx, line + k_lo * 3);
      }
      return outside;
    }
  }
  return false;
}

RenderedTile BlankTile(std::int16_t tile_size, std::string status) {
  RenderedTile tile;
  tile.size = tile_size > 0 ? tile_size : std::int16_t{0};
  const std::int64_t edge = tile.size;
  tile.pixels.assign(static_cast<std::size_t>(3 * edge * edge), 0);
  tile.renderable = false;
  tile.status = std::move(status);
  return tile;
}

template <typename Pixels>
RenderedTile Render(const RawRaster& raster, const PanWindow& window, double zoom_x, double zoom_y,
                    std::int16_t tile_size, const Pixels& pixels) {
  if (tile_size < 1) {
    return BlankTile(tile_size, "Tile size " + common::FormatGeneral(tile_size) + " cannot be rendered");
  }
  if (raster.BytesPerPixel() != Pixels::kSourceBytes) {
    return BlankTile(tile_size,
                     "Raw image " + raster.Path().string() + " has " +
                         common::FormatGeneral(raster.BytesPerPixel()) + " bytes per pixel where " +
                         common::FormatGeneral(static_cast<double>(Pixels::kSourceBytes)) + " are needed");
  }
  const std::optional<Mapping> mapping = ChooseMapping(zoom_x, zoom_y);
  if (!mapping) return BlankTile(tile_size, "Zoom " + common::FormatGeneral(zoom_x) + " cannot be rendered");

  RenderedTile tile;
  tile.size = tile_size;
  const std::int64_t edge = tile_size;
  tile.pixels.resize(static_cast<std::size_t>(3 * edge * edge));
  const bool outside = FillTile(raster, window, *mapping, edge, pixels, tile.pixels.data());
  if (outside && Pixels::kSourceBytes == 1) tile.message = std::string(kOutsidePixelsMessage);
  if (!raster.Error().empty()) {
    tile.status = raster.Error();
  } else if (raster.IsShort()) {
    tile.status = "Raw image " + raster.Path().string() + " holds only " +
                  common::FormatGeneral(static_cast<double>(raster.RowsPresent())) + " of its " +
                  common::FormatGeneral(static_cast<double>(raster.Height())) +
                  " rows; the missing rows are black";
  }
  return tile;
}

}  // namespace

GammaItem ToggleGamma(GammaItem checked, GammaItem clicked) {
  return clicked == checked ? GammaItem::kNone : clicked;
}

GammaTable MakeGammaTable(GammaItem item) {
  GammaTable table{};
  for (std::size_t v = 0; v < table.size(); ++v) table[v] = static_cast<std::uint8_t>(v);
  for (const GammaItemInfo& info : kGammaItems) {
    if (info.item != item) continue;
    const double g = info.exponent;
    const double factor = 255.0 / std::pow(255.0, g);
    for (std::size_t v = 0; v < table.size(); ++v) {
      table[v] = common::ToByte(factor * std::pow(static_cast<double>(v), g)).value_or(kWhiteByte);
    }
  }
  return table;
}

RenderedTile create_bmp(const RawRaster& raster, const PanWindow& window, double zoom_x, double zoom_y,
                        std::int16_t tile_size) {
  return Render(raster, window, zoom_x, zoom_y, tile_size, GreyPixels{});
}

RenderedTile CreateRgbBmp(const RawRaster& raster, const PanWindow& window, double zoom_x, double zoom_y,
                          std::int16_t tile_size, const GammaTable& gamma) {
  bool identity = true;
  for (std::size_t v = 0; v < gamma.size(); ++v) identity = identity && gamma[v] == v;
  return Render(raster, window, zoom_x, zoom_y, tile_size, ColourPixels{identity ? nullptr : &gamma});
}

namespace {

// Checks what an image record promises, then renders the raster `open(size, bytes_per_pixel)`
// gives.
template <typename OpenRaster>
RenderedTile RenderImageTile(OpenRaster&& open, std::uint8_t colour_flag, double raw_width, double raw_height,
                             const PanWindow& window, double zoom_x, double zoom_y, std::int16_t tile_size,
                             const GammaTable& gamma) {
  if (tile_size < 1) {
    return BlankTile(tile_size, "Tile size " + common::FormatGeneral(tile_size) + " cannot be rendered");
  }
  if (colour_flag != 0 && colour_flag != 1) {
    return BlankTile(tile_size, "Image colour flag " + common::FormatGeneral(colour_flag) +
                                    " is neither 0 (grey) nor 1 (colour)");
  }
  const std::optional<RasterSize> size = WholeRasterSize(raw_width, raw_height);
  if (!size) {
    return BlankTile(tile_size, "Raw image size " + common::FormatGeneral(raw_width) + " x " +
                                    common::FormatGeneral(raw_height) + " is not a positive whole number");
  }
  const RawRaster& raster = open(*size, colour_flag == 1 ? 3 : 1);
  return colour_flag == 1 ? CreateRgbBmp(raster, window, zoom_x, zoom_y, tile_size, gamma)
                          : create_bmp(raster, window, zoom_x, zoom_y, tile_size);
}

}  // namespace

RenderedTile RenderTile(const std::filesystem::path& raw_path, std::uint8_t colour_flag, double raw_width,
                        double raw_height, const PanWindow& window, double zoom_x, double zoom_y,
                        std::int16_t tile_size, const GammaTable& gamma) {
  // Only the window's row segments are read: nothing of the raster stays in memory.
  RawRaster raster;
  const auto open = [&](RasterSize size, int bytes_per_pixel) -> const RawRaster& {
    raster.Open(raw_path, size, bytes_per_pixel);
    return raster;
  };
  return RenderImageTile(open, colour_flag, raw_width, raw_height, window, zoom_x, zoom_y, tile_size, gamma);
}

RenderedTile RenderTile(RasterSet& rasters, std::size_t slot, const std::filesystem::path& raw_path,
                        std::uint8_t colour_flag, double raw_width, double raw_height,
                        const PanWindow& window, double zoom_x, double zoom_y, std::int16_t tile_size,
                        const GammaTable& gamma) {
  const auto open = [&](RasterSize size, int bytes_per_pixel) -> const RawRaster& {
    return rasters.Raster(slot, raw_path, size, bytes_per_pixel);
  };
  return RenderImageTile(open, colour_flag, raw_width, raw_height, window, zoom_x, zoom_y, tile_size, gamma);
}

std::array<std::uint8_t, 54> BmpHeader(std::int16_t width, std::int16_t height) {
  const std::int64_t w = width;
  const std::int64_t h = height;
  const std::int64_t rest = (3 * w) % 4;
  const std::int64_t pad = rest == 0 ? 0 : 4 - rest;
  // The size field holds the pixel bytes as 3 x h x (w + p); the rows are stored top row first.
  return common::Bmp24Header(static_cast<std::uint32_t>(3 * h * (w + pad)), width, -height);
}

std::optional<common::Refusal> WriteBmpHeader(const std::filesystem::path& path, std::int32_t width,
                                              std::int32_t height) {
  const std::optional<std::int16_t> w = common::ToInt16(width);
  const std::optional<std::int16_t> h = common::ToInt16(height);
  if (!w || !h) {
    return common::Refusal{"Bitmap size " + common::FormatGeneral(width) + " x " +
                           common::FormatGeneral(height) + " does not fit a bitmap header"};
  }
  const std::array<std::uint8_t, 54> header = BmpHeader(*w, *h);
  return common::WriteOverStart(path, {header}, false);
}

std::string TileBitmapFile(int tile) { return "c:\\data\\pic" + common::FormatGeneral(tile) + ".bmp"; }

std::optional<common::Refusal> WriteTileBitmap(const std::filesystem::path& path, const RenderedTile& tile) {
  const std::int64_t edge = tile.size;
  if (edge < 4 || edge % 4 != 0 || tile.pixels.size() != static_cast<std::size_t>(3 * edge * edge)) {
    return common::Refusal{"Tile of edge " + common::FormatGeneral(static_cast<double>(edge)) +
                           " cannot be written as a bitmap"};
  }
  const std::array<std::uint8_t, 54> header = BmpHeader(tile.size, tile.size);
  return common::WriteOverStart(path, {header, tile.pixels}, false);
}

}  // namespace quorv::viewer
