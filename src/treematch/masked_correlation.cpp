/*
 * Correlates a template with raster windows over the template's non-zero pixels, either one window
 * at a time or many in groups. The class constructor reduces the template to the places and
 * deviations of those pixels, and Correlate turns the places into offsets for the raster's stride
 * and runs two passes per group: one for the window means, one for the sums of products. Both
 * routes add the products in the same row-by-row order, which is what makes their results equal to
 * the last bit; a change to one must be made in the other.
 */
#include "treematch/masked_correlation.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorv::treematch {
namespace {

// Windows summed side by side: each has its own sums, so every sum keeps the library's order of
// additions, and the independent additions overlap instead of waiting on each other.
constexpr std::size_t kLanes = 8;

// The bytes as doubles: a look-up is cheaper than a conversion.
constexpr std::array<double, 256> kByteValues = [] {
  std::array<double, 256> values{};
  for (std::size_t v = 0; v < values.size(); ++v) values[v] = static_cast<double>(v);
  return values;
}();

}  // namespace

std::optional<double> MaskedWindowCorrelation(std::span<const std::uint8_t> templ,
                                              std::span<const std::uint8_t> window, double mean, int w,
                                              int h) {
  // Tested before the casts, since a negative side would turn into a huge unsigned size.
  if (w < 1 || h < 1) return std::nullopt;
  const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  if (templ.size() != size || window.size() != size) return std::nullopt;
  double sum = 0.0;
  std::size_t count = 0;
  for (std::size_t k = 0; k < size; ++k) {
    if (templ[k] == 0) continue;
    sum += window[k];
    ++count;
  }
  // A template of zeros only has no pixels that count and would divide by zero.
  if (count == 0) return std::nullopt;
  const double window_mean = sum / static_cast<double>(count);
  double saa = 0.0;
  double sab = 0.0;
  double sbb = 0.0;
  for (std::size_t k = 0; k < size; ++k) {
    if (templ[k] == 0) continue;
    const double da = templ[k] - mean;
    // For template 0, 10, 20 with mean 15 and window 99, 1, 3, the 99 is ignored and the window
    // mean is 2. The sums are saa 50, sab 10 and sbb 2, so r = 10 / sqrt(100) = 1.
    const double db = window[k] - window_mean;
    saa += da * da;
    sab += da * db;
    sbb += db * db;
  }
  const double product = saa * sbb;
  // The negated test also turns away a product that is not a number. A constant window has sbb 0
  // and ends here, before the division.
  if (!(product >= MaskedCorrelation::kFlatProduct)) return std::nullopt;
  return sab / std::sqrt(product);
}

MaskedCorrelation::MaskedCorrelation(std::span<const std::uint8_t> templ, int w, int h, double mean) {
  // Returning early leaves width_ at 0, which Correlate takes as the sign to give no values.
  if (w < 1 || h < 1 || templ.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) return;
  width_ = w;
  height_ = h;
  rows_.reserve(templ.size());
  columns_.reserve(templ.size());
  deviations_.reserve(templ.size());
  for (int r = 0; r < h; ++r) {
    for (int c = 0; c < w; ++c) {
      const std::uint8_t a =
          templ[static_cast<std::size_t>(r) * static_cast<std::size_t>(w) + static_cast<std::size_t>(c)];
      if (a == 0) continue;
      const double da = a - mean;
      rows_.push_back(r);
      columns_.push_back(c);
      deviations_.push_back(da);
      template_squares_ += da * da;
    }
  }
  pixels_ = static_cast<double>(deviations_.size());
}

void MaskedCorrelation::Correlate(std::span<const std::uint8_t> pixels, std::size_t stride,
                                  std::span<const std::size_t> firsts,
                                  std::span<std::optional<double>> out) const {
  // Filled first, so that windows skipped below and flat pairs need no handling of their own.
  std::fill(out.begin(), out.end(), std::nullopt);
  if (width_ < 1 || deviations_.empty() || stride < static_cast<std::size_t>(width_)) return;
  // The windows that lie within the pixels.
  const std::size_t extent =
      static_cast<std::size_t>(height_ - 1) * stride + static_cast<std::size_t>(width_);
  std::vector<std::size_t> inside;
  inside.reserve(firsts.size());
  for (std::size_t i = 0; i < firsts.size() && i < out.size(); ++i) {
    // The first comparison keeps the subtraction from wrapping around, and subtracting instead of
    // adding keeps a huge index from overflowing. A 3 x 2 window at stride 10 spans 13 bytes, so
    // in 20 bytes the last index that fits is 7.
    if (extent <= pixels.size() && firsts[i] <= pixels.size() - extent) inside.push_back(i);
  }
  std::vector<std::size_t> offsets(rows_.size());
  for (std::size_t j = 0; j < offsets.size(); ++j) {
    // Relative to a window's top-left pixel, so one list serves all the windows.
    offsets[j] = static_cast<std::size_t>(rows_[j]) * stride + static_cast<std::size_t>(columns_[j]);
  }
  const std::size_t count = offsets.size();
  // The group's pixel values, pixel by pixel with the windows side by side.
  std::vector<double> values(count * kLanes);
  for (std::size_t i = 0; i < inside.size(); i += kLanes) {
    // Ten windows make a group of 8 and a group of 2; in the second, lanes 2 to 7 repeat its last
    // window.
    const std::size_t lanes = std::min(kLanes, inside.size() - i);
    // Lanes past the last window repeat it; their results are dropped.
    const std::uint8_t* at[kLanes];
    for (std::size_t l = 0; l < kLanes; ++l)
      at[l] = pixels.data() + firsts[inside[i + std::min(l, lanes - 1)]];
    // Whole-number sums, exact in any order.
    double sum[kLanes] = {};
    for (std::size_t j = 0; j < count; ++j) {
      const std::size_t o = offsets[j];
      double* v = values.data() + j * kLanes;
#pragma GCC unroll 8
      for (std::size_t l = 0; l < kLanes; ++l) {
        v[l] = kByteValues[at[l][o]];
        sum[l] += v[l];
      }
    }
    double mean[kLanes];
    for (std::size_t l = 0; l < kLanes; ++l) mean[l] = sum[l] / pixels_;
    double sab[kLanes] = {};
    double sbb[kLanes] = {};
    // Needs the finished means, hence a second pass; it reads the values kept by the first instead
    // of the raster again.
    for (std::size_t j = 0; j < count; ++j) {
      const double da = deviations_[j];
      const double* v = values.data() + j * kLanes;
#pragma GCC unroll 8
      for (std::size_t l = 0; l < kLanes; ++l) {
        const double db = v[l] - mean[l];
        sab[l] += da * db;
        sbb[l] += db * db;
      }
    }
    for (std::size_t l = 0; l < lanes; ++l) {
      const double product = template_squares_ * sbb[l];
      // A product that is not a number fails this test and leaves the entry empty. The index list
      // leads back to the caller's position, as windows outside the raster were dropped from the
      // groups.
      if (product >= kFlatProduct) out[inside[i + l]] = sab[l] / std::sqrt(product);
    }
  }
}

}  // namespace quorv::treematch
