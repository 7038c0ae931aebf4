#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorv::test {

using Bytes = std::vector<std::uint8_t>;

// A window of pseudo-random grey values (a fixed linear congruential sequence).
inline Bytes Textured(std::size_t count, std::uint32_t seed) {
  Bytes out(count);
  for (auto& v : out) {
    seed = seed * 1103515245U + 12345U;
    v = static_cast<std::uint8_t>(seed >> 16);
  }
  return out;
}

// Pearson correlation of two equal byte windows in long double: the reference value of the
// correlation kernels.
inline double ReferenceCorrelation(const Bytes& a, const Bytes& b) {
  long double ma = 0;
  long double mb = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    ma += a[k];
    mb += b[k];
  }
  ma /= static_cast<long double>(a.size());
  mb /= static_cast<long double>(b.size());
  long double sab = 0, saa = 0, sbb = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    sab += (a[k] - ma) * (b[k] - mb);
    saa += (a[k] - ma) * (a[k] - ma);
    sbb += (b[k] - mb) * (b[k] - mb);
  }
  return static_cast<double>(sab / std::sqrt(saa * sbb));
}

}  // namespace quorv::test
