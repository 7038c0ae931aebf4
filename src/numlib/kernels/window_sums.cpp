#include "kernels/window_sums.h"

#include <algorithm>
#include <cstddef>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUORV_WINDOW_SUMS_AVX2 1
#endif

namespace quorv::numlib {
namespace {

// Pixels summed in 32 bits before they are carried into 64 bits: 8192 x 255 x 255 < 2^32.
constexpr std::size_t kBlockPixels = 8192;

void AddPortable(const std::uint8_t* a, const std::uint8_t* b, std::size_t n, PairSums& sums) {
  for (std::size_t start = 0; start < n; start += kBlockPixels) {
    const std::size_t end = std::min(n, start + kBlockPixels);
    // 32-bit sums over a block of at most 8192 pixels cannot overflow (8192 x 65025 < 2^32).
    std::uint32_t sa = 0, saa = 0, sb = 0, sbb = 0, sab = 0;
    for (std::size_t k = start; k < end; ++k) {
      const std::uint32_t x = a[k];
      const std::uint32_t y = b[k];
      sa += x;
      saa += x * x;
      sb += y;
      sbb += y * y;
      sab += x * y;
    }
    sums.a += sa;
    sums.aa += saa;
    sums.b += sb;
    sums.bb += sbb;
    sums.ab += sab;
  }
}

#ifdef QUORV_WINDOW_SUMS_AVX2

// 32-pixel steps summed in 32-bit lanes before they are carried into 64 bits: a lane takes at
// most four products of 255 x 255 a step, and 8192 steps stay below 2^31.
constexpr std::size_t kBlockSteps = 8192;

__attribute__((target("avx2"))) std::uint64_t Lanes64(__m256i v) {
  const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(s)) +
         static_cast<std::uint64_t>(_mm_extract_epi64(s, 1));
}

// The 32-bit lanes carried into 64 bits.
__attribute__((target("avx2"))) std::uint64_t Lanes32(__m256i v) {
  const __m256i zero = _mm256_setzero_si256();
  return Lanes64(_mm256_add_epi64(_mm256_unpacklo_epi32(v, zero), _mm256_unpackhi_epi32(v, zero)));
}

// 32 pixels a step: the plain sums by sums of absolute differences from 0 (64-bit lanes), the
// squares and products by pairwise multiply-adds of the bytes widened to 16 bits.
__attribute__((target("avx2"))) std::size_t AddAvx2(const std::uint8_t* a, const std::uint8_t* b,
                                                    std::size_t n, PairSums& sums) {
  const __m256i zero = _mm256_setzero_si256();
  const std::size_t steps = n / 32;
  __m256i sa = zero, sb = zero;
  for (std::size_t start = 0; start < steps; start += kBlockSteps) {
    const std::size_t end = std::min(steps, start + kBlockSteps);
    __m256i saa = zero, sbb = zero, sab = zero;
    for (std::size_t s = start; s < end; ++s) {
      const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 32 * s));
      const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 32 * s));
      sa = _mm256_add_epi64(sa, _mm256_sad_epu8(va, zero));
      sb = _mm256_add_epi64(sb, _mm256_sad_epu8(vb, zero));
      const __m256i a_lo = _mm256_unpacklo_epi8(va, zero);
      const __m256i a_hi = _mm256_unpackhi_epi8(va, zero);
      const __m256i b_lo = _mm256_unpacklo_epi8(vb, zero);
      const __m256i b_hi = _mm256_unpackhi_epi8(vb, zero);
      saa = _mm256_add_epi32(saa,
                             _mm256_add_epi32(_mm256_madd_epi16(a_lo, a_lo), _mm256_madd_epi16(a_hi, a_hi)));
      sbb = _mm256_add_epi32(sbb,
                             _mm256_add_epi32(_mm256_madd_epi16(b_lo, b_lo), _mm256_madd_epi16(b_hi, b_hi)));
      sab = _mm256_add_epi32(sab,
                             _mm256_add_epi32(_mm256_madd_epi16(a_lo, b_lo), _mm256_madd_epi16(a_hi, b_hi)));
    }
    sums.aa += Lanes32(saa);
    sums.bb += Lanes32(sbb);
    sums.ab += Lanes32(sab);
  }
  sums.a += Lanes64(sa);
  sums.b += Lanes64(sb);
  return 32 * steps;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}

#endif

}  // namespace

PairSums SumPairPortable(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  PairSums sums;
  AddPortable(a.data(), b.data(), std::min(a.size(), b.size()), sums);
  return sums;
}

PairSums SumPair(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const std::size_t n = std::min(a.size(), b.size());
  PairSums sums;
  std::size_t done = 0;
#ifdef QUORV_WINDOW_SUMS_AVX2
  if (HasAvx2()) done = AddAvx2(a.data(), b.data(), n, sums);
#endif
  AddPortable(a.data() + done, b.data() + done, n - done, sums);
  return sums;
}

}  // namespace quorv::numlib
