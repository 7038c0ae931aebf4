/*
 * Slides a masked template over a byte image to fill a correlation image, and separately sums tree
 * influence into a byte raster. CorrelateTemplate asks CorrelationRows for one row of positions at
 * a time and places it, shifted by the offsets, in the result. RenderTreeImage shares no state
 * with it and visits every tree for every pixel, so its time grows with pixels times trees.
 */
#include "kernels/correlation_image.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace quorv::numlib {

bool CorrelateTemplate(const ByteImage& image, const ByteImage& templ, int xoff, int yoff,
                       std::span<double> result) {
  return CorrelateTemplate(image, templ, xoff, yoff, result, FastestSumPath());
}

bool CorrelateTemplate(const ByteImage& image, const ByteImage& templ, int xoff, int yoff,
                       std::span<double> result, SumPath path) {
  // A template that is empty or larger than the image leaves the result untouched and returns
  // false, the same value as a run without flat positions.
  if (templ.width < 1 || templ.height < 1 || image.width < templ.width || image.height < templ.height) {
    return false;
  }
  CorrelationRows rows(image, templ, path);
  const auto width = static_cast<std::size_t>(image.width);
  std::vector<double> row(static_cast<std::size_t>(image.width - templ.width) + 1);
  // The positions k whose cells k + xoff lie inside the image's columns.
  const long long first =
      std::clamp<long long>(-static_cast<long long>(xoff), 0, static_cast<long long>(row.size()));
  // With image width 10 and template width 3 there are 8 positions: xoff 5 gives first 0, last 5
  // (cells 5 to 9), and xoff -2 gives 2 and 8 (cells 0 to 5).
  const long long last = std::clamp<long long>(static_cast<long long>(image.width) - xoff, first,
                                               static_cast<long long>(row.size()));
  const bool whole_row = first == 0 && last == static_cast<long long>(row.size());
  bool any_flat = false;
  for (int m = 0; m <= image.height - templ.height; ++m) {
    const long long cell_row = static_cast<long long>(m) + yoff;
    const bool row_inside = cell_row >= 0 && cell_row < image.height;
    double* cells = row_inside ? result.data() + static_cast<std::size_t>(cell_row) * width : nullptr;
    if (row_inside && whole_row) {
      // Every position's cell is inside: the row goes straight to its cells.
      any_flat = rows.Row(static_cast<std::size_t>(m), std::span(cells + xoff, row.size())) || any_flat;
      continue;
    }
    // Rows outside the result are still computed, because their flat positions count in the return
    // value. Row stands left of the || so that it runs even once any_flat is set.
    any_flat = rows.Row(static_cast<std::size_t>(m), row) || any_flat;
    if (row_inside) std::copy(row.begin() + first, row.begin() + last, cells + (first + xoff));
  }
  return any_flat;
}

void RenderTreeImage(std::span<std::uint8_t> raster, int width, int height, const TreeArea& area,
                     std::span<const double> trees) {
  if (width < 1 || height < 1) return;
  const std::size_t tree_count = trees.size() / 3;
  for (int j = 0; j < height; ++j) {
    const double y = area.centre_y - area.height / 2 + (j + 0.5) * area.pixel_size;
    for (int i = 0; i < width; ++i) {
      const double x = area.centre_x - area.width / 2 + (i + 0.5) * area.pixel_size;
      double v = 0.0;
      for (std::size_t t = 0; t < tree_count; ++t) {
        const double d = std::hypot(x - trees[3 * t], y - trees[3 * t + 1]);
        const double fall = 1.0 / (1.0 + d);
        v += 0.5 * trees[3 * t + 2] * fall * fall;
      }
      std::uint8_t byte = 0;
      // Capping first keeps the cast in range. NaN fails both comparisons and stays 0. A tree of
      // height 40 at distance 1 adds 0.5 * 40 * 0.25 = 5.
      if (v >= 255.0) {
        byte = 255;
      } else if (v > 0.0) {
        byte = static_cast<std::uint8_t>(v);
      }
      raster[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(width)] =
          byte;
    }
  }
}

}  // namespace quorv::numlib
