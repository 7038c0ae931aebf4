#include "kernels/correlation_image.h"

#include <cmath>
#include <cstddef>
#include <vector>

namespace quorv::numlib {
namespace {

__extension__ typedef __int128 Wide;  // products of exact integer sums

// The columns of one template row that hold non-zero pixels: first .. first + count - 1.
struct MaskRow {
  std::size_t row = 0;
  std::size_t first = 0;
  std::size_t count = 0;
};

constexpr double kFlatLimit = 2e-6;

}  // namespace

bool CorrelateTemplate(const ByteImage& image, const ByteImage& templ, int xoff, int yoff,
                       std::span<double> result) {
  if (templ.width < 1 || templ.height < 1 || image.width < templ.width || image.height < templ.height) {
    return false;
  }
  const auto tw = static_cast<std::size_t>(templ.width);
  const auto th = static_cast<std::size_t>(templ.height);
  const auto width = static_cast<std::size_t>(image.width);

  // Template statistics as exact integers, and the rows' stretches of non-zero pixels (masked
  // pixels inside a stretch take part with weight 0).
  std::vector<MaskRow> rows;
  std::vector<std::uint32_t> mask(tw * th, 0);
  std::uint64_t count_t = 0, sum_t = 0, sum_tt = 0;
  for (std::size_t j = 0; j < th; ++j) {
    std::size_t first = tw, last = 0;
    for (std::size_t i = 0; i < tw; ++i) {
      const std::uint32_t t = templ.pixels[i + j * tw];
      if (t == 0) continue;
      mask[i + j * tw] = 1;
      ++count_t;
      sum_t += t;
      sum_tt += t * t;
      if (first == tw) first = i;
      last = i;
    }
    if (first < tw) rows.push_back({j, first, last - first + 1});
  }
  // Stt * cT, an exact integer.
  const Wide template_spread = static_cast<Wide>(count_t) * sum_tt - static_cast<Wide>(sum_t) * sum_t;
  const auto count_d = static_cast<double>(count_t);
  const double stt = count_t > 0 ? static_cast<double>(template_spread) / count_d : 0.0;

  bool any_flat = false;
  const int last_k = image.width - templ.width;
  const int last_m = image.height - templ.height;
  for (int m = 0; m <= last_m; ++m) {
    const long long cell_row = static_cast<long long>(m) + yoff;
    const bool row_inside = cell_row >= 0 && cell_row < image.height;
    for (int k = 0; k <= last_k; ++k) {
      const long long cell_column = static_cast<long long>(k) + xoff;
      const bool inside = row_inside && cell_column >= 0 && cell_column < image.width;
      std::uint64_t sum_w = 0, sum_ww = 0, sum_tw = 0;
      for (const MaskRow& row : rows) {
        const std::size_t base =
            static_cast<std::size_t>(k) + row.first + (static_cast<std::size_t>(m) + row.row) * width;
        const std::uint8_t* w = image.pixels.data() + base;
        const std::uint8_t* t = templ.pixels.data() + row.first + row.row * tw;
        const std::uint32_t* mk = mask.data() + row.first + row.row * tw;
        // One row holds at most 32767 pixels of at most 255 * 255: the row sums fit 32 bits.
        std::uint32_t row_w = 0, row_ww = 0, row_tw = 0;
        for (std::size_t i = 0; i < row.count; ++i) {
          const std::uint32_t v = w[i];
          row_w += mk[i] * v;
          row_ww += mk[i] * v * v;
          row_tw += std::uint32_t{t[i]} * v;
        }
        sum_w += row_w;
        sum_ww += row_ww;
        sum_tw += row_tw;
      }
      double r = 0.0;
      bool flat = count_t == 0;
      if (!flat) {
        const Wide window_spread = static_cast<Wide>(count_t) * sum_ww - static_cast<Wide>(sum_w) * sum_w;
        const double sww = static_cast<double>(window_spread) / count_d;
        flat = !(sww * stt >= kFlatLimit);
        if (!flat) {
          // Stw * cT = cT * sum(w t) - sum(t) * sum(w), exact.
          const Wide cross = static_cast<Wide>(count_t) * sum_tw - static_cast<Wide>(sum_t) * sum_w;
          r = static_cast<double>(cross) /
              std::sqrt(static_cast<double>(window_spread) * static_cast<double>(template_spread));
        }
      }
      any_flat = any_flat || flat;
      if (inside) {
        result[static_cast<std::size_t>(cell_column) + static_cast<std::size_t>(cell_row) * width] = r;
      }
    }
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
