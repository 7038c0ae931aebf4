/*
 * Checks the 24-bit and 8-bit grey BMP headers byte for byte against an expected header that
 * Fields builds on its own, so a wrong offset, field width or byte order fails the comparison.
 */
#include "common/bmp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quorv::common {
namespace {

// The bytes of a header written out field by field, little-endian.
std::vector<std::uint8_t> Fields(std::uint32_t size, std::uint32_t pixels_at, std::int32_t width,
                                 std::int32_t height, std::uint16_t bits, std::uint32_t colours) {
  std::vector<std::uint8_t> bytes = {'B', 'M'};
  // Appends the low count bytes, lowest first: put(540, 4) adds 1C 02 00 00.
  const auto put = [&bytes](std::uint64_t value, int count) {
    for (int k = 0; k < count; ++k) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
  };
  put(size, 4);
  put(0, 4);
  put(pixels_at, 4);
  put(40, 4);
  put(static_cast<std::uint32_t>(width), 4);
  // A height of -7 goes out as F9 FF FF FF.
  put(static_cast<std::uint32_t>(height), 4);
  put(1, 2);
  put(bits, 2);
  for (int field = 0; field < 4; ++field) put(0, 4);  // compression, image size, resolutions
  put(colours, 4);
  put(colours, 4);
  return bytes;
}

TEST(BmpHeaderTest, TwentyFourBitHeaderFieldByField) {
  const auto header = Bmp24Header(0x01020304u, 540, -7);
  EXPECT_EQ(std::vector<std::uint8_t>(header.begin(), header.end()), Fields(0x01020304u, 54, 540, -7, 24, 0));
}

TEST(BmpHeaderTest, GreyHeaderCarriesItsPalette) {
  // 1078 is 54 header bytes plus 256 palette entries of 4; the 8 is two rows of 3 pixels, each
  // padded to 4 bytes.
  const auto header = GreyBmp8Header(1078 + 8, 3, 2);
  std::vector<std::uint8_t> expected = Fields(1078 + 8, 1078, 3, 2, 8, 256);
  for (int k = 0; k < 256; ++k) {
    const auto grey = static_cast<std::uint8_t>(k);
    expected.insert(expected.end(), {grey, grey, grey, 0});
  }
  EXPECT_EQ(std::vector<std::uint8_t>(header.begin(), header.end()), expected);
}

}  // namespace
}  // namespace quorv::common
