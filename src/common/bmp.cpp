/*
 * Builds bitmap headers as byte arrays in memory; nothing here writes a file or looks at pixels.
 * Both public functions start from a zero-filled array and pass it to one shared helper, which
 * stores only the fields that are not zero. The grey variant then adds its colour counts and
 * palette behind the common 54 bytes.
 */
#include "common/bmp.h"

#include <span>

#include "common/little_endian.h"

namespace quorv::common {
namespace {

void PutHeader(std::span<std::uint8_t> header, std::uint32_t size_field, std::uint32_t pixels_at,
               std::int32_t width, std::int32_t height, std::uint16_t bits) {
  header[0] = 'B';
  header[1] = 'M';
  StoreLe<std::uint32_t>(header, 2, size_field);
  StoreLe<std::uint32_t>(header, 10, pixels_at);
  StoreLe<std::uint32_t>(header, 14, 40);
  StoreLe<std::int32_t>(header, 18, width);
  StoreLe<std::int32_t>(header, 22, height);
  StoreLe<std::uint16_t>(header, 26, 1);
  StoreLe<std::uint16_t>(header, 28, bits);
}

}  // namespace

// The braces zero the array, and PutHeader relies on that for each byte it skips.
std::array<std::uint8_t, kBmpHeaderBytes> Bmp24Header(std::uint32_t size_field, std::int32_t width,
                                                      std::int32_t height) {
  std::array<std::uint8_t, kBmpHeaderBytes> header{};
  PutHeader(header, size_field, kBmpHeaderBytes, width, height, 24);
  return header;
}

std::array<std::uint8_t, kGreyBmpHeaderBytes> GreyBmp8Header(std::uint32_t size_field, std::int32_t width,
                                                             std::int32_t height) {
  std::array<std::uint8_t, kGreyBmpHeaderBytes> header{};
  PutHeader(header, size_field, kGreyBmpHeaderBytes, width, height, 8);
  StoreLe<std::uint32_t>(header, 46, 256);
  StoreLe<std::uint32_t>(header, 50, 256);
  for (std::size_t k = 0; k < 256; ++k) {
    // Entry k starts at byte 54 + 4 * k, so grey 200 fills bytes 854 to 856 and leaves byte 857,
    // the entry's fourth, at zero.
    for (std::size_t c = 0; c < 3; ++c) header[kBmpHeaderBytes + 4 * k + c] = static_cast<std::uint8_t>(k);
  }
  return header;
}

}  // namespace quorv::common
