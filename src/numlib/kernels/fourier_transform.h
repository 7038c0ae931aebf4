#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quorv::numlib {

// The number of complex values of an array with these dimension sizes (the first varying
// fastest); no value when there is no dimension, a size is not a power of 2 (1 counts as 2^0),
// or the count of Doubles would not fit in memory addresses.
std::optional<std::size_t> FourierValueCount(std::span<const std::int32_t> sizes);

// In-place multi-dimensional radix-2 fast Fourier transform. `data` holds the complex values as
// (real, imaginary) pairs, value m (from 0) at 2m and 2m + 1, the first dimension varying fastest;
// its size is twice FourierValueCount(sizes), which must have a value. Each dimension computes
// X(k) = sum_j x(j) exp(sign * 2 pi i j k / n); nothing is scaled, so a forward and a backward
// transform multiply the data by the value count.
void FourierTransform(std::span<double> data, std::span<const std::int32_t> sizes, std::int32_t sign);

}  // namespace quorv::numlib
