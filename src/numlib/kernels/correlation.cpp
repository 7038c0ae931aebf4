#include "kernels/correlation.h"

#include <cmath>
#include <vector>

#include "kernels/window_sums.h"

namespace quorv::numlib {
namespace {

// r of the pixels k that `take(k)` admits, from deviations of a and b from the given means; nothing
// for a flat pair (a product of the variance sums below `flat_limit`, or not a number).
template <typename Take>
std::optional<double> Normalised(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                                 double mean_a, double mean_b, double flat_limit, Take take) {
  double sab = 0.0;
  double saa = 0.0;
  double sbb = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (!take(k)) continue;
    const double da = a[k] - mean_a;
    const double db = b[k] - mean_b;
    sab += da * db;
    saa += da * da;
    sbb += db * db;
  }
  const double product = saa * sbb;
  if (!(product >= flat_limit)) return std::nullopt;
  return sab / std::sqrt(product);
}

constexpr auto kEveryPixel = [](std::size_t) { return true; };

double Sum(std::span<const std::uint8_t> values) {
  // Whole-number sums are exact in 64 bits for any window that fits in memory.
  std::uint64_t sum = 0;
  for (const std::uint8_t v : values) sum += v;
  return static_cast<double>(sum);
}

}  // namespace

MeanStd TemplateMeanStd(std::span<const std::uint8_t> values) {
  MeanStd result;
  if (values.empty()) return result;
  const auto n = static_cast<double>(values.size());
  result.mean = Sum(values) / n;
  if (values.size() == 1) return result;
  double squares = 0.0;
  for (const std::uint8_t v : values) {
    const double d = v - result.mean;
    squares += d * d;
  }
  result.sd = std::sqrt(squares / (n - 1.0));
  return result;
}

std::optional<double> CorrelateWindows(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                                       double mean_a) {
  if (a.empty() || a.size() != b.size()) return std::nullopt;
  // With n pixels and exact sums, n times the sums of deviations are whole numbers:
  //   n sab = n Sab - Sa Sb,  n sbb = n Sbb - Sb^2,
  //   n saa = n Saa - Sa^2 + (n mean_a - Sa)^2  (the caller's mean need not be the exact one).
  // They are formed exactly in 128 bits and rounded once each.
  __extension__ using Wide = __int128;
  const PairSums s = SumPair(a, b);
  const auto n = static_cast<Wide>(a.size());
  const auto sa = static_cast<Wide>(s.a);
  const auto sb = static_cast<Wide>(s.b);
  const auto nab = static_cast<double>(n * static_cast<Wide>(s.ab) - sa * sb);
  const auto nbb = static_cast<double>(n * static_cast<Wide>(s.bb) - sb * sb);
  const double count = static_cast<double>(a.size());
  const double offset = count * mean_a - static_cast<double>(s.a);
  const double naa = static_cast<double>(n * static_cast<Wide>(s.aa) - sa * sa) + offset * offset;
  const double product = (naa / count) * (nbb / count);
  if (!(product >= kFlatProduct)) return std::nullopt;
  return nab / std::sqrt(naa * nbb);
}

std::optional<double> CorrelateMasked(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                                      double mean_a) {
  if (a.empty() || a.size() != b.size()) return std::nullopt;
  std::uint64_t masked_sum = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k] != 0) masked_sum += b[k];
  }
  const double mean_b = static_cast<double>(masked_sum) / static_cast<double>(b.size());
  return Normalised(a, b, mean_a, mean_b, kFlatProduct, [&](std::size_t k) { return a[k] != 0; });
}

double CorrelateImageWindows(const ImageRows& image1, const ImageRows& image2, std::int64_t x1,
                             std::int64_t y1, std::int64_t x2, std::int64_t y2, std::int64_t p,
                             std::int64_t q) {
  if (p < 1 || q < 1 || image1.pixels == nullptr || image2.pixels == nullptr) return kNoCorrelation;
  const std::int64_t hp = p / 2;
  const std::int64_t hq = q / 2;
  // The window's first column lies one right of x - hq, as the library has always cut it.
  const auto copy = [&](const ImageRows& image, std::int64_t x, std::int64_t y,
                        std::vector<std::uint8_t>& out) {
    const std::int64_t top = y - hp;
    const std::int64_t left = x - hq + 1;
    if (top < 0 || left < 0 || top > image.height - p || left > image.width - q) return false;
    out.resize(static_cast<std::size_t>(p * q));
    for (std::int64_t i = 0; i < p; ++i) {
      const std::uint8_t* row = image.pixels + (top + i) * image.width + left;
      for (std::int64_t j = 0; j < q; ++j) out[static_cast<std::size_t>(i * q + j)] = row[j];
    }
    return true;
  };
  std::vector<std::uint8_t> w1;
  std::vector<std::uint8_t> w2;
  if (!copy(image1, x1, y1, w1) || !copy(image2, x2, y2, w2)) return kNoCorrelation;
  const auto count = static_cast<double>(w1.size());
  const double mean1 = Sum(w1) / count;
  const double mean2 = Sum(w2) / count;
  return Normalised(w1, w2, mean1, mean2, kFlatProductImages, kEveryPixel).value_or(kNoCorrelation);
}

}  // namespace quorv::numlib
