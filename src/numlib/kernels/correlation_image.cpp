#include "kernels/correlation_image.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace quorv::numlib {
namespace {

__extension__ typedef __int128 Wide;  // products of exact integer sums

// A stretch of non-zero pixels of one template row: columns first .. first + count - 1.
struct MaskRun {
  std::size_t row = 0;
  std::size_t first = 0;
  std::size_t count = 0;
};

constexpr double kFlatLimit = 2e-6;

// Per image row, the running sums of the pixels and of their squares: entry x of row y covers
// the pixels 0 .. x - 1. A row holds at most 32767 pixels of at most 255^2, so 32 bits suffice.
struct RowPrefixSums {
  std::size_t stride = 0;
  std::vector<std::uint32_t> values;
  std::vector<std::uint32_t> squares;

  explicit RowPrefixSums(const ByteImage& image)
      : stride(static_cast<std::size_t>(image.width) + 1),
        values(stride * static_cast<std::size_t>(image.height), 0),
        squares(values.size(), 0) {
    const auto width = static_cast<std::size_t>(image.width);
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t v = image.pixels[x + y * width];
        values[y * stride + x + 1] = values[y * stride + x] + v;
        squares[y * stride + x + 1] = squares[y * stride + x] + v * v;
      }
    }
  }
};

// The correlation of one row of positions m, k = 0 .. positions - 1: the window sums are
// gathered run by run and pixel by pixel across all positions at once. `Accumulator` holds the
// sum of template times window bytes of one position without overflow.
template <typename Accumulator>
class RowCorrelator {
 public:
  RowCorrelator(const ByteImage& image, const ByteImage& templ, std::span<const MaskRun> runs,
                std::size_t positions)
      : image_(image),
        templ_(templ),
        runs_(runs),
        prefix_(image),
        sum_w_(positions),
        sum_ww_(positions),
        sum_tw_(positions) {}

  void Gather(std::size_t m) {
    std::fill(sum_w_.begin(), sum_w_.end(), 0);
    std::fill(sum_ww_.begin(), sum_ww_.end(), 0);
    std::fill(sum_tw_.begin(), sum_tw_.end(), 0);
    const std::size_t positions = sum_w_.size();
    const auto width = static_cast<std::size_t>(image_.width);
    const auto tw = static_cast<std::size_t>(templ_.width);
    for (const MaskRun& run : runs_) {
      const std::size_t y = m + run.row;
      const std::uint32_t* values = prefix_.values.data() + y * prefix_.stride + run.first;
      const std::uint32_t* squares = prefix_.squares.data() + y * prefix_.stride + run.first;
      for (std::size_t k = 0; k < positions; ++k) {
        sum_w_[k] += values[k + run.count] - values[k];
        sum_ww_[k] += squares[k + run.count] - squares[k];
      }
      for (std::size_t i = run.first; i < run.first + run.count; ++i) {
        // A product of two bytes fits 16 bits, which keeps the multiplication narrow.
        const std::uint16_t t = templ_.pixels[i + run.row * tw];
        const std::uint8_t* window = image_.pixels.data() + y * width + i;
        Accumulator* out = sum_tw_.data();
        for (std::size_t k = 0; k < positions; ++k) out[k] += static_cast<std::uint16_t>(t * window[k]);
      }
    }
  }

  std::uint64_t SumW(std::size_t k) const { return sum_w_[k]; }
  std::uint64_t SumWW(std::size_t k) const { return sum_ww_[k]; }
  std::uint64_t SumTW(std::size_t k) const { return sum_tw_[k]; }

 private:
  const ByteImage& image_;
  const ByteImage& templ_;
  std::span<const MaskRun> runs_;
  RowPrefixSums prefix_;
  std::vector<std::uint64_t> sum_w_, sum_ww_;
  std::vector<Accumulator> sum_tw_;
};

template <typename Accumulator>
bool Correlate(const ByteImage& image, const ByteImage& templ, std::span<const MaskRun> runs, int xoff,
               int yoff, std::span<double> result) {
  std::uint64_t count_t = 0, sum_t = 0, sum_tt = 0;
  for (const MaskRun& run : runs) {
    for (std::size_t i = run.first; i < run.first + run.count; ++i) {
      const std::uint64_t t = templ.pixels[i + run.row * static_cast<std::size_t>(templ.width)];
      ++count_t;
      sum_t += t;
      sum_tt += t * t;
    }
  }
  // Stt * cT, an exact integer.
  const Wide template_spread = static_cast<Wide>(count_t) * sum_tt - static_cast<Wide>(sum_t) * sum_t;
  const auto count_d = static_cast<double>(count_t);
  const double stt = count_t > 0 ? static_cast<double>(template_spread) / count_d : 0.0;

  const auto positions = static_cast<std::size_t>(image.width - templ.width) + 1;
  const auto width = static_cast<std::size_t>(image.width);
  RowCorrelator<Accumulator> sums(image, templ, runs, positions);
  bool any_flat = false;
  for (int m = 0; m <= image.height - templ.height; ++m) {
    const long long cell_row = static_cast<long long>(m) + yoff;
    const bool row_inside = cell_row >= 0 && cell_row < image.height;
    if (count_t > 0) sums.Gather(static_cast<std::size_t>(m));
    for (std::size_t k = 0; k < positions; ++k) {
      double r = 0.0;
      bool flat = count_t == 0;
      if (!flat) {
        const std::uint64_t sum_w = sums.SumW(k);
        const Wide window_spread =
            static_cast<Wide>(count_t) * sums.SumWW(k) - static_cast<Wide>(sum_w) * sum_w;
        const double sww = static_cast<double>(window_spread) / count_d;
        flat = !(sww * stt >= kFlatLimit);
        if (!flat) {
          // Stw * cT = cT * sum(w t) - sum(t) * sum(w), exact.
          const Wide cross = static_cast<Wide>(count_t) * sums.SumTW(k) - static_cast<Wide>(sum_t) * sum_w;
          r = static_cast<double>(cross) /
              std::sqrt(static_cast<double>(window_spread) * static_cast<double>(template_spread));
        }
      }
      any_flat = any_flat || flat;
      const long long cell_column = static_cast<long long>(k) + xoff;
      if (row_inside && cell_column >= 0 && cell_column < image.width) {
        result[static_cast<std::size_t>(cell_column) + static_cast<std::size_t>(cell_row) * width] = r;
      }
    }
  }
  return any_flat;
}

}  // namespace

bool CorrelateTemplate(const ByteImage& image, const ByteImage& templ, int xoff, int yoff,
                       std::span<double> result) {
  if (templ.width < 1 || templ.height < 1 || image.width < templ.width || image.height < templ.height) {
    return false;
  }
  const auto tw = static_cast<std::size_t>(templ.width);
  std::vector<MaskRun> runs;
  std::uint64_t count_t = 0;
  for (std::size_t j = 0; j < static_cast<std::size_t>(templ.height); ++j) {
    for (std::size_t i = 0; i < tw;) {
      if (templ.pixels[i + j * tw] == 0) {
        ++i;
        continue;
      }
      MaskRun run{j, i, 0};
      while (i < tw && templ.pixels[i + j * tw] != 0) {
        ++run.count;
        ++i;
      }
      count_t += run.count;
      runs.push_back(run);
    }
  }
  // 32-bit sums of template times window bytes while they cannot overflow.
  if (count_t <= std::numeric_limits<std::uint32_t>::max() / (255U * 255U)) {
    return Correlate<std::uint32_t>(image, templ, runs, xoff, yoff, result);
  }
  return Correlate<std::uint64_t>(image, templ, runs, xoff, yoff, result);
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
