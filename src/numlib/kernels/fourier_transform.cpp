#include "kernels/fourier_transform.h"

#include <cmath>
#include <limits>
#include <utility>

namespace quorv::numlib {

std::optional<std::size_t> FourierValueCount(std::span<const std::int32_t> sizes) {
  if (sizes.empty()) return std::nullopt;
  std::size_t count = 1;
  constexpr std::size_t kMaxValues = std::numeric_limits<std::size_t>::max() / (2 * sizeof(double));
  for (const std::int32_t size : sizes) {
    if (size < 1) return std::nullopt;
    const auto n = static_cast<std::size_t>(size);
    if ((n & (n - 1)) != 0) return std::nullopt;
    if (count > kMaxValues / n) return std::nullopt;
    count *= n;
  }
  return count;
}

void FourierTransform(std::span<double> data, std::span<const std::int32_t> sizes, std::int32_t sign) {
  const std::size_t total = data.size() / 2;
  // The steps count Doubles from 1 as the classic formulation does: at(1) is data[0].
  auto at = [&data](std::size_t i) -> double& { return data[i - 1]; };
  const double direction = static_cast<double>(sign);
  std::size_t before = 1;  // values of the dimensions before this one
  for (const std::int32_t size : sizes) {
    const auto n = static_cast<std::size_t>(size);
    const std::size_t rest = total / (n * before);
    const std::size_t ip1 = before * 2;
    const std::size_t ip2 = ip1 * n;
    const std::size_t ip3 = ip2 * rest;
    // Bit-reversal reordering along this dimension.
    std::size_t i2rev = 1;
    for (std::size_t i2 = 1; i2 <= ip2; i2 += ip1) {
      if (i2 < i2rev) {
        for (std::size_t i1 = i2; i1 <= i2 + ip1 - 2; i1 += 2) {
          for (std::size_t i3 = i1; i3 <= ip3; i3 += ip2) {
            const std::size_t i3rev = i2rev + i3 - i2;
            std::swap(at(i3), at(i3rev));
            std::swap(at(i3 + 1), at(i3rev + 1));
          }
        }
      }
      std::size_t bit = ip2 >> 1;
      while (bit >= ip1 && i2rev > bit) {
        i2rev -= bit;
        bit >>= 1;
      }
      i2rev += bit;
    }
    // Danielson-Lanczos butterflies with the trigonometric recurrence.
    for (std::size_t span = ip1; span < ip2; span *= 2) {
      const std::size_t step = span * 2;
      const double theta = direction * 6.283185307179586 / static_cast<double>(step / ip1);
      const double half = std::sin(0.5 * theta);
      const double wpr = -2.0 * half * half;
      const double wpi = std::sin(theta);
      double wr = 1.0;
      double wi = 0.0;
      for (std::size_t i3 = 1; i3 <= span; i3 += ip1) {
        for (std::size_t i1 = i3; i1 <= i3 + ip1 - 2; i1 += 2) {
          for (std::size_t i2 = i1; i2 <= ip3; i2 += step) {
            const std::size_t k1 = i2;
            const std::size_t k2 = k1 + span;
            const double tempr = wr * at(k2) - wi * at(k2 + 1);
            const double tempi = wr * at(k2 + 1) + wi * at(k2);
            at(k2) = at(k1) - tempr;
            at(k2 + 1) = at(k1 + 1) - tempi;
            at(k1) += tempr;
            at(k1 + 1) += tempi;
          }
        }
        const double old_wr = wr;
        wr = wr * wpr - wi * wpi + wr;
        wi = wi * wpr + old_wr * wpi + wi;
      }
    }
    before *= n;
  }
}

}  // namespace quorv::numlib
