#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The headers of the bitmaps the program writes.
namespace quorv::common {

inline constexpr std::size_t kBmpHeaderBytes = 54;
inline constexpr std::size_t kGreyBmpHeaderBytes = kBmpHeaderBytes + 4 * 256;  // with its palette

// Bytes of one stored row of `pixel_bytes` bytes of pixels: a bitmap's rows are whole 4-byte units,
// padded with zeros at their end.
constexpr std::size_t BmpRowBytes(std::size_t pixel_bytes) { return pixel_bytes + (4 - pixel_bytes % 4) % 4; }

// The header of a 24-bit bitmap: "BM", `size_field` at byte 2, the pixels at byte 54, a 40-byte
// information header with `width`, `height` (negative: the top row first), one plane and 24 bits
// a pixel; all other fields 0. The writers differ in what they put in the size field (the file's
// size, or the size their readers expect), so the caller gives it.
std::array<std::uint8_t, kBmpHeaderBytes> Bmp24Header(std::uint32_t size_field, std::int32_t width,
                                                      std::int32_t height);

// The header of an 8-bit bitmap with a grey palette (entry k is grey k): as Bmp24Header, with
// the pixels at byte 1078, 8 bits a pixel, 256 colours used and important.
std::array<std::uint8_t, kGreyBmpHeaderBytes> GreyBmp8Header(std::uint32_t size_field, std::int32_t width,
                                                             std::int32_t height);

}  // namespace quorv::common
