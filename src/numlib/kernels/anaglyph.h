#pragma once

#include <cstdint>

// The red-cyan anaglyph of two normalised images, written as a 24-bit bitmap.
namespace quorv::numlib {

struct AnaglyphRequest {
  std::int32_t a = 0;        // first image column of the left image
  std::int32_t b = 0;        // first image column of the right image
  std::int32_t c = 0;        // bitmap row i shows left image row c + i - 1 (from the top)
  std::int32_t d = 0;        // ... and right image row d + i - 1
  std::int32_t e = 0;        // e - a columns are composed (at most the bitmap's width)
  std::int32_t width = 0;    // W of both images
  std::int32_t height = 0;   // H of both images (stored bottom row first)
  std::int32_t rows = 0;     // h of the bitmap
  std::int32_t columns = 0;  // l of the bitmap
  std::int32_t mode = 0;     // 0 grey images; 1 colour images averaged to grey
};

// Writes the l x h bitmap (top row first, rows padded to 4 bytes): pixel (k, i) is red from left
// image column a + k of row c + i - 1 and green and blue from right image column b + k of row
// d + i - 1, for k < min(e - a, l); image columns and rows outside the images and bytes past a
// file's end are black. Refused before any file opens (message, 0.0): a size below 1, image
// sizes whose bytes overflow, a bitmap beyond the 32-bit file size, a mode other than 0 or 1.
// 1.0 when written; 0.0 after a message, and then no bitmap is left.
double CreateAnaglyph(const char* left, const char* right, const char* bitmap,
                      const AnaglyphRequest& request);

}  // namespace quorv::numlib
