#pragma once

#include <array>
#include <cstdint>
#include <span>

// Rectification of a raw image to a normalised image: a virtual image of the same camera constant
// whose orientation the caller gives as a matrix, resampled by nearest pixel.
namespace quorv::numlib {

struct NormalizingGeometry {
  double f = 0.0;             // camera constant
  std::array<double, 4> g{};  // x origin, y origin, pixel size, colour flag
  std::array<double, 6> a{};  // image plane -> input column and upward row
  std::array<double, 9> m{};  // rows (m0 m1 m2), (m3 m4 m5), (m6 m7 m8)
};

// 3 bytes a pixel when the colour flag cut toward zero is 1 or more, else 1.
int BytesPerPixel(const NormalizingGeometry& geometry);

// Output row r (counted from the top of the normalised image) of `width` pixels, from the input
// image of in_width x in_height pixels stored top row first. Pixels that fall outside the input
// (or on a position that is not a number) are 0.
void NormalizedRow(const NormalizingGeometry& geometry, std::span<const std::uint8_t> input,
                   std::int64_t in_width, std::int64_t in_height, std::int64_t r,
                   std::span<std::uint8_t> row);

// Reads the whole input, then writes the out_width x out_height normalised image bottom row
// first. 1.0 when written; 0.0 after a message captioned "Msgbox from withn quorvcalc.DLL" (an
// input that cannot be opened or is shorter than its size, an output that cannot be created, a
// failed read or write, a negative size), and then no output is left behind.
double CreateNormalizedImage(const NormalizingGeometry& geometry, std::int32_t out_width,
                             std::int32_t out_height, std::int32_t in_width, std::int32_t in_height,
                             const char* input, const char* output);

}  // namespace quorv::numlib
