#pragma once

#include <cstdint>
#include <span>

#include "kernels/correlation_rows.h"

// Correlation image of a masked template over a byte image, and the tree-influence raster.
namespace quorv::numlib {

// A byte image or raster stored with the column index varying fastest: pixel (x, y) at
// x + y * width. The span holds width * height elements.
struct ByteImage {
  std::span<const std::uint8_t> pixels;
  int width = 0;
  int height = 0;
};

// Slides the template over the image and writes the normalised cross-correlation of every
// position (k, m), 0 <= k <= width - template width, 0 <= m <= height - template height, into
// `result` (width * height Doubles, same width as the image) at cell (k + xoff) + (m + yoff) * width.
// A cell is written only when 0 <= k + xoff < width and 0 <= m + yoff < height; other cells keep
// what they held.
//
// Template pixels of value 0 are masked: they take part in no sum. A position whose variance
// product (window times template, both over the template's non-zero pixels) is below 2e-6, or
// where the template has no non-zero pixel, is flat: its cell gets 0 and the run goes on.
// All sums over the whole-number pixels are exact integers, so a flat window gives exactly 0.
// Returns true when any visited position was flat.
bool CorrelateTemplate(const ByteImage& image, const ByteImage& templ, int xoff, int yoff,
                       std::span<double> result);

// The same with the sums formed the given way (the one above takes FastestSumPath()); every
// way gives the same result to the bit.
bool CorrelateTemplate(const ByteImage& image, const ByteImage& templ, int xoff, int yoff,
                       std::span<double> result, SumPath path);

// The ground area a tree raster covers: centre, extent and pixel size.
struct TreeArea {
  double centre_x = 0;
  double centre_y = 0;
  double width = 0;
  double height = 0;
  double pixel_size = 0;
};

// Renders tree influence into `raster` (width * height bytes): pixel (i, j) stands for the ground
// point (centre_x - width / 2 + (i + 0.5) * pixel_size, centre_y - height / 2 + (j + 0.5) *
// pixel_size) and gets v = sum over the trees of 0.5 * h * (1 / (1 + d))^2, d the horizontal
// distance to the tree, clamped to 0..255 (a value that is not a number gives 0) and cut toward
// zero. `trees` holds x, y, height for each tree.
void RenderTreeImage(std::span<std::uint8_t> raster, int width, int height, const TreeArea& area,
                     std::span<const double> trees);

}  // namespace quorv::numlib
