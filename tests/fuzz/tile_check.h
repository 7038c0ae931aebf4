#pragma once

// The check of a rendered tile shared by the targets that render one. The test rasters never
// hold the byte 0xbe, which AddressSanitizer fills fresh memory with (malloc_fill_byte, see
// kAsanOptions), and gamma is off: a tile byte of 0xbe is one the renderer never wrote.

#include <algorithm>
#include <cstdint>

#include "fuzz_support.h"
#include "viewer/tile_render.h"

namespace quorv::fuzz {

inline constexpr std::uint8_t kUnwrittenByte = 0xbe;

// Fills every fresh allocation (up to 256 MiB) with kUnwrittenByte.
#define QUORV_FUZZ_FILL_FRESH_MEMORY                                             \
  extern "C" const char* __asan_default_options() {                              \
    return "max_malloc_fill_size=268435456:malloc_fill_byte=190:detect_leaks=0"; \
  }

inline void CheckTile(const viewer::RenderedTile& tile, std::int16_t tile_size) {
  const std::int64_t edge = tile_size > 0 ? tile_size : 0;
  QUORV_FUZZ_CHECK(tile.pixels.size() == static_cast<std::size_t>(3 * edge * edge),
                   "a tile holds 3 bytes for each of its pixels");
  QUORV_FUZZ_CHECK(std::find(tile.pixels.begin(), tile.pixels.end(), kUnwrittenByte) == tile.pixels.end(),
                   "every tile byte is written");
}

}  // namespace quorv::fuzz
