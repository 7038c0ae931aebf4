#include "kernels/fourier_transform.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// A complex value as two doubles, real first, as the data holds them.
struct Complex {
  double re, im;
};

// exp(direction * 2 pi i k / n) for k = 0 .. count - 1, each from its own sine and cosine.
std::vector<Complex> Roots(std::size_t n, std::size_t count, double direction) {
  std::vector<Complex> roots(count);
  for (std::size_t k = 0; k < count; ++k) {
    const double angle = direction * 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    roots[k] = {std::cos(angle), std::sin(angle)};
  }
  return roots;
}

#if defined(__SSE2__)
using Value = __m128d;
inline Value Load(const Complex* c) { return _mm_loadu_pd(&c->re); }
inline void Store(Complex* c, Value v) { _mm_storeu_pd(&c->re, v); }
inline Value Add(Value a, Value b) { return _mm_add_pd(a, b); }
inline Value Sub(Value a, Value b) { return _mm_sub_pd(a, b); }
// (ar wr - ai wi, ai wr + ar wi).
inline Value Mul(Value a, Value w) {
  const Value real = _mm_unpacklo_pd(w, w), imaginary = _mm_unpackhi_pd(w, w);
  const Value crossed = _mm_mul_pd(_mm_shuffle_pd(a, a, 1), imaginary);
  return _mm_add_pd(_mm_mul_pd(a, real), _mm_xor_pd(crossed, _mm_set_pd(0.0, -0.0)));
}
// v times i (or -i): (-vi, vr) (or (vi, -vr)).
inline Value Quarter(Value v, bool minus_i) {
  const Value swapped = _mm_shuffle_pd(v, v, 1);
  return _mm_xor_pd(swapped, minus_i ? _mm_set_pd(-0.0, 0.0) : _mm_set_pd(0.0, -0.0));
}
#else
using Value = Complex;
inline Value Load(const Complex* c) { return *c; }
inline void Store(Complex* c, Value v) { *c = v; }
inline Value Add(Value a, Value b) { return {a.re + b.re, a.im + b.im}; }
inline Value Sub(Value a, Value b) { return {a.re - b.re, a.im - b.im}; }
inline Value Mul(Value a, Value w) { return {a.re * w.re - a.im * w.im, a.im * w.re + a.re * w.im}; }
inline Value Quarter(Value v, bool minus_i) { return minus_i ? Value{v.im, -v.re} : Value{-v.im, v.re}; }
#endif

// One pass of a self-sorting scheme: `lines` transforms of length `length`, value p of line q
// at from[q + lines p], each split into kRadix (2 or 4) interleaved transforms of length
// length / kRadix written to `to`, value p of part r at to[q + lines (kRadix p + r)]: the next
// pass sees kRadix * lines lines of length / kRadix. roots[k * step] is
// exp(direction 2 pi i k / length), and the quarter root exp(direction 2 pi i / 4) is -i where
// `minus_i` (direction -1), else i.
template <std::size_t kRadix>
void Pass(const Complex* from, Complex* to, std::size_t length, std::size_t lines, const Complex* roots,
          std::size_t step, bool minus_i) {
  const std::size_t part = length / kRadix;
  // p-th butterfly of line q.
  auto butterfly = [&](std::size_t p, std::size_t q) __attribute__((always_inline)) {
    const Complex* in = from + q + lines * p;
    Complex* out = to + q + lines * kRadix * p;
    if constexpr (kRadix == 2) {
      const Value a = Load(in), b = Load(in + lines * part);
      Store(out, Add(a, b));
      Store(out + lines, Mul(Sub(a, b), Load(roots + p * step)));
    } else {
      const Value a = Load(in), b = Load(in + lines * part), c = Load(in + 2 * lines * part),
                  d = Load(in + 3 * lines * part);
      const Value apc = Add(a, c), amc = Sub(a, c), bpd = Add(b, d);
      const Value turned = Quarter(Sub(b, d), minus_i);  // the quarter root times (b - d)
      Store(out, Add(apc, bpd));
      Store(out + lines, Mul(Add(amc, turned), Load(roots + p * step)));
      Store(out + 2 * lines, Mul(Sub(apc, bpd), Load(roots + 2 * p * step)));
      Store(out + 3 * lines, Mul(Sub(amc, turned), Load(roots + 3 * p * step)));
    }
  };
  if (lines >= part) {
    for (std::size_t p = 0; p < part; ++p) {
      for (std::size_t q = 0; q < lines; ++q) butterfly(p, q);
    }
  } else {
    // Few lines and long ones: the inner loop along the line.
    for (std::size_t q = 0; q < lines; ++q) {
      for (std::size_t p = 0; p < part; ++p) butterfly(p, q);
    }
  }
}

// `lines` transforms of length n at once, value p of line q at x[q + lines * p], in natural
// order: radix-4 passes (a radix-2 one first when n is an odd power of 2), ping-ponging between
// x and the scratch y of the same size. `roots` holds exp(direction 2 pi i k / n) for k < n,
// direction 1 or -1. The result is in x.
void Transform(Complex* x, Complex* y, std::size_t n, std::size_t lines, const Complex* roots,
               double direction) {
  const bool minus_i = direction < 0;
  const std::size_t values = n * lines;
  Complex* from = x;
  Complex* to = y;
  bool halve = std::countr_zero(n) % 2 == 1;
  for (std::size_t length = n, step = 1; length > 1; std::swap(from, to)) {
    if (halve) {
      Pass<2>(from, to, length, lines, roots, step, minus_i);
      length /= 2;
      lines *= 2;
      step *= 2;
      halve = false;
    } else {
      Pass<4>(from, to, length, lines, roots, step, minus_i);
      length /= 4;
      lines *= 4;
      step *= 4;
    }
  }
  if (from != x) std::memcpy(x, from, values * sizeof(Complex));
}

// Lines gathered into the scratch at a time from a dimension whose values lie `stride` apart:
// enough to fill whole cache lines, few enough for the block to stay in the cache.
constexpr std::size_t kGathered = 16;

class Transformer {
 public:
  explicit Transformer(double sign) : sign_(sign) {}

  // The transforms of length n along values `stride` apart, in each of `blocks` consecutive
  // blocks of n * stride values: line q (q < stride) of a block starts at its value q. Lines far
  // apart are gathered kGathered at a time into a block the cache holds, and put back.
  void Strided(Complex* data, std::size_t n, std::size_t stride, std::size_t blocks) {
    if (n < 2) return;
    if (stride == 1) {
      for (std::size_t b = 0; b < blocks; ++b) Contiguous(data + b * n, n);
      return;
    }
    const Complex* roots = RootsOf(n);
    const std::size_t group = std::min(stride, kGathered);
    block_.resize(n * group);
    scratch_.resize(n * group);
    for (std::size_t b = 0; b < blocks; ++b) {
      Complex* start = data + b * n * stride;
      for (std::size_t first = 0; first < stride; first += group) {
        const std::size_t lines = std::min(group, stride - first);
        for (std::size_t p = 0; p < n; ++p) {
          std::memcpy(block_.data() + p * lines, start + p * stride + first, lines * sizeof(Complex));
        }
        Transform(block_.data(), scratch_.data(), n, lines, roots, sign_);
        for (std::size_t p = 0; p < n; ++p) {
          std::memcpy(start + p * stride + first, block_.data() + p * lines, lines * sizeof(Complex));
        }
      }
    }
  }

 private:
  // One transform of n consecutive values; a long one in four steps (transforms along the
  // columns of an n1 x n2 matrix, twiddled, then along its rows, then transposed), each a
  // block the cache holds.
  void Contiguous(Complex* data, std::size_t n) {
    if (n <= kDirect) {
      const Complex* roots = RootsOf(n);
      scratch_.resize(n);
      Transform(data, scratch_.data(), n, 1, roots, sign_);
      return;
    }
    std::size_t n1 = 1;
    while (n1 * n1 < n) n1 *= 2;
    const std::size_t n2 = n / n1;
    // Value n2 * j1 + j2 is row j1, column j2: first the n1-long transforms down the columns.
    Transformer columns(sign_);
    columns.Strided(data, n1, n2, 1);
    // Twiddles exp(sign 2 pi i k1 j2 / n) from two short tables: the low and high bits of k1 j2.
    constexpr std::size_t kLowBits = 10;
    const std::size_t low_count = std::min<std::size_t>(n, std::size_t{1} << kLowBits);
    const std::vector<Complex> low = Roots(n, low_count, sign_);
    const std::vector<Complex> high = Roots(n >> kLowBits, std::max<std::size_t>(n >> kLowBits, 1), sign_);
    Transformer rows(sign_);
    for (std::size_t k1 = 0; k1 < n1; ++k1) {
      Complex* row = data + k1 * n2;
      for (std::size_t j2 = 1; j2 < n2; ++j2) {
        const std::size_t m = k1 * j2;
        const Value w = Mul(Load(&high[m >> kLowBits]), Load(&low[m & (low_count - 1)]));
        Store(row + j2, Mul(Load(row + j2), w));
      }
      rows.Contiguous(row, n2);
    }
    // Result k1 + n1 k2 is row k1, column k2: the matrix transposed, in tiles.
    constexpr std::size_t kTile = 16;
    if (n1 == n2) {
      for (std::size_t r = 0; r < n1; r += kTile) {
        for (std::size_t c = r; c < n1; c += kTile) {
          for (std::size_t i = r; i < r + kTile; ++i) {
            for (std::size_t j = c == r ? i + 1 : c; j < c + kTile; ++j)
              std::swap(data[i * n1 + j], data[j * n1 + i]);
          }
        }
      }
      return;
    }
    // Not square (n1 = 2 n2): through a copy, left uninitialised for the tiles to fill.
    const std::unique_ptr<Complex[]> out(new Complex[n]);
    for (std::size_t r = 0; r < n1; r += kTile) {
      for (std::size_t c = 0; c < n2; c += kTile) {
        for (std::size_t i = r; i < r + kTile; ++i) {
          for (std::size_t j = c; j < c + kTile; ++j) out[i + n1 * j] = data[i * n2 + j];
        }
      }
    }
    std::memcpy(data, out.get(), n * sizeof(Complex));
  }

  const Complex* RootsOf(std::size_t n) {
    if (roots_n_ != n) {
      roots_ = Roots(n, n, sign_);
      roots_n_ = n;
    }
    return roots_.data();
  }

  static constexpr std::size_t kDirect = std::size_t{1} << 12;
  double sign_;
  std::size_t roots_n_ = 0;
  std::vector<Complex> roots_, block_, scratch_;
};

// The radix-2 transform in place with the trigonometric recurrence: no memory beyond the
// data, for data so large that the scratch of the passes above cannot be had.
void InPlaceTransform(std::span<double> data, std::span<const std::int32_t> sizes, std::int32_t sign) {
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

}  // namespace

void FourierTransform(std::span<double> data, std::span<const std::int32_t> sizes, std::int32_t sign) {
  const std::size_t total = data.size() / 2;
  // The passes need scratch of up to about twice the data besides it: where that much memory
  // cannot be had, the transform is made in place. So is one whose sign is neither 1 nor -1,
  // which scales the angles of the twiddles alone, as that scheme's steps have it.
  if (sign != 1 && sign != -1) {
    InPlaceTransform(data, sizes, sign);
    return;
  }
  try {
    std::vector<Complex> room;
    room.reserve(3 * total);
  } catch (const std::bad_alloc&) {
    InPlaceTransform(data, sizes, sign);
    return;
  }
  auto* values = reinterpret_cast<Complex*>(data.data());
  Transformer transformer(static_cast<double>(sign));
  std::size_t before = 1;  // values of the dimensions before this one
  for (const std::int32_t size : sizes) {
    const auto n = static_cast<std::size_t>(size);
    transformer.Strided(values, n, before, total / (n * before));
    before *= n;
  }
}

}  // namespace quorv::numlib
