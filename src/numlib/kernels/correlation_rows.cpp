#include "kernels/correlation_rows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernels/correlation_image.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quorv::numlib {
namespace {

__extension__ typedef __int128 Wide;  // products of exact integer sums of large templates

constexpr double kFlatLimit = 2e-6;

// Up to this many non-zero template pixels every sum of template times window bytes, and
// every window sum of squares, stays below 2^31: 33025 * 255 * 255 = 2147450625.
constexpr std::uint64_t kNarrowCount = 33025;

// The vector paths sum blocks of this many positions; their rows of sums are padded to it.
constexpr std::size_t kBlock = 64;

// A stretch of non-zero pixels of one template row: columns first .. first + count - 1.
struct MaskRun {
  std::size_t row = 0;
  std::size_t first = 0;
  std::size_t count = 0;
};

// The count, sum and sum of squares of the template's non-zero pixels, and its runs.
struct TemplateSums {
  std::uint64_t count = 0;
  std::uint64_t sum = 0;
  std::uint64_t sum_squares = 0;
  std::vector<MaskRun> runs;

  explicit TemplateSums(const ByteImage& templ) {
    const auto tw = static_cast<std::size_t>(templ.width);
    for (std::size_t j = 0; j < static_cast<std::size_t>(templ.height); ++j) {
      for (std::size_t i = 0; i < tw;) {
        if (templ.pixels[i + j * tw] == 0) {
          ++i;
          continue;
        }
        MaskRun run{j, i, 0};
        for (; i < tw && templ.pixels[i + j * tw] != 0; ++i, ++run.count) {
          const std::uint64_t t = templ.pixels[i + j * tw];
          ++count;
          sum += t;
          sum_squares += t * t;
        }
        runs.push_back(run);
      }
    }
  }
};

// Per image row, the running sums of the pixels and of their squares: entry x of row y covers
// the pixels 0 .. x - 1. They may wrap around 2^32; the difference over a run does not, as long
// as the run's own sum stays below 2^32 (runs of up to 66051 pixels). Zeros follow the last row,
// so that sums of a block of positions past a row's last one stay inside.
struct RowPrefixSums {
  std::size_t stride = 0;
  std::vector<std::uint32_t> values;
  std::vector<std::uint32_t> squares;

  explicit RowPrefixSums(const ByteImage& image)
      : stride(static_cast<std::size_t>(image.width) + 1),
        values(stride * static_cast<std::size_t>(image.height) + kBlock, 0),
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

// The window sums of row m of positions, run by run across all positions at once.
template <typename Accumulator>
[[gnu::always_inline]] inline void GatherWindowSums(std::span<const MaskRun> runs,
                                                    const RowPrefixSums& prefix, std::size_t m,
                                                    std::size_t positions, Accumulator* sum_w,
                                                    Accumulator* sum_ww) {
  std::fill(sum_w, sum_w + positions, 0);
  std::fill(sum_ww, sum_ww + positions, 0);
  for (const MaskRun& run : runs) {
    const std::size_t at = (m + run.row) * prefix.stride + run.first;
    const std::uint32_t* values = prefix.values.data() + at;
    const std::uint32_t* squares = prefix.squares.data() + at;
    for (std::size_t k = 0; k < positions; ++k) {
      sum_w[k] += values[k + run.count] - values[k];
      sum_ww[k] += squares[k + run.count] - squares[k];
    }
  }
}

// ---- Templates of up to kNarrowCount non-zero pixels ----
//
// Every sum is below 2^31, so each product of two sums (count times a sum of squares, a sum
// squared, count times a cross sum, template sum times window sum) is below 2^53: formed in
// doubles they are exact, and so are their differences. The correlation is therefore computed
// in doubles from the same integers as with integer arithmetic, on all positions of a row at
// once.

// The template's figures as doubles: its count, its sum, and Stt * cT = cT * sum(t^2) - sum(t)^2.
struct NarrowTemplate {
  double count = 0;
  double sum = 0;
  double spread = 0;
  double stt = 0;
};

// One row's sums: window sums and sums of squares, and sums of template times window bytes
// less `bias` times the window sum.
struct NarrowSums {
  std::uint32_t* sum_w;
  std::uint32_t* sum_ww;
  const std::int32_t* sum_tw;
  std::int32_t bias;
};

// Eight 32-bit lanes: one AVX2 register, or two SSE2 ones.
constexpr std::size_t kLanes = 8;
typedef std::uint32_t Lanes __attribute__((vector_size(4 * kLanes)));

// Gathers the window sums of row m and turns the row's sums into correlations. Returns the
// number of flat positions.
[[gnu::always_inline]] inline std::size_t FinishNarrowRowBody(std::span<const MaskRun> runs,
                                                              const RowPrefixSums& prefix,
                                                              const NarrowTemplate& t, std::size_t m,
                                                              const NarrowSums& sums, std::span<double> row) {
  const std::size_t positions = row.size();
  // 32 positions at a time, their sums kept in registers; positions past the row's last one
  // (up to the next whole block) get sums that are not used.
  for (std::size_t k = 0; k < positions; k += 4 * kLanes) {
    Lanes w[4] = {}, ww[4] = {};
    for (const MaskRun& run : runs) {
      const std::size_t at = (m + run.row) * prefix.stride + run.first + k;
      const std::uint32_t* values = prefix.values.data() + at;
      const std::uint32_t* squares = prefix.squares.data() + at;
      for (std::size_t i = 0; i < 4; ++i) {
        Lanes before, after;
        std::memcpy(&before, values + i * kLanes, sizeof before);
        std::memcpy(&after, values + i * kLanes + run.count, sizeof after);
        w[i] += after - before;
        std::memcpy(&before, squares + i * kLanes, sizeof before);
        std::memcpy(&after, squares + i * kLanes + run.count, sizeof after);
        ww[i] += after - before;
      }
    }
    std::memcpy(sums.sum_w + k, w, sizeof w);
    std::memcpy(sums.sum_ww + k, ww, sizeof ww);
  }
  std::size_t flat_count = 0;
  for (std::size_t k = 0; k < positions; ++k) {
    // Below 2^31, so the signed conversion (which vectorises) keeps the value.
    const auto sum_w = static_cast<double>(static_cast<std::int32_t>(sums.sum_w[k]));
    const auto sum_ww = static_cast<double>(static_cast<std::int32_t>(sums.sum_ww[k]));
    // Sww * cT and Stw * cT = cT * sum(w t) - sum(t) * sum(w), exact.
    const double window_spread = t.count * sum_ww - sum_w * sum_w;
    const std::int32_t sum_tw = sums.sum_tw[k] + sums.bias * static_cast<std::int32_t>(sums.sum_w[k]);
    const double cross = t.count * static_cast<double>(sum_tw) - t.sum * sum_w;
    const bool flat = !(window_spread / t.count * t.stt >= kFlatLimit);
    const double r = cross / std::sqrt(window_spread * t.spread);
    row[k] = flat ? 0.0 : r;
    flat_count += flat ? 1U : 0U;
  }
  return flat_count;
}

std::size_t FinishNarrowRow(std::span<const MaskRun> runs, const RowPrefixSums& prefix,
                            const NarrowTemplate& t, std::size_t m, const NarrowSums& sums,
                            std::span<double> row) {
  return FinishNarrowRowBody(runs, prefix, t, m, sums, row);
}

// The lane layouts of the multiply-adds: `group` consecutive values in one 32-bit lane, the
// first lowest, two as 16-bit halves or four as bytes. Values past `count` are 0.
inline std::int32_t Pack(const std::uint8_t* values, std::size_t count, std::size_t group) {
  const std::uint32_t bits = 32 / static_cast<std::uint32_t>(group);
  std::uint32_t lane = 0;
  for (std::size_t i = 0; i < std::min(count, group); ++i) lane |= std::uint32_t{values[i]} << (bits * i);
  return static_cast<std::int32_t>(lane);
}

// One template row's stretch from its first to its last non-zero pixel, taken two (or four)
// pixels at a time: pair p covers columns first + 2p and first + 2p + 1 (a column past the
// stretch counts 0).
struct PairRow {
  std::size_t row = 0;
  std::size_t first = 0;
  std::size_t pairs = 0;
};

#if defined(__x86_64__)
// Per block of positions, every pair of every template row: one load, one multiply-add and one
// add for each register of positions. bases[r] points at the pair row of image row m + row,
// column first, of template row r; lane i of the load at bases[r] + k + 2p holds
// (I(k + i + first + 2p), I(k + i + first + 2p + 1)) and the coefficient the template's two
// pixels of pair p, so the multiply-add gives both products' sum for position k + i.
__attribute__((target("avx2"))) void BlockSumsAvx2(std::span<const PairRow> rows,
                                                   std::span<const std::int32_t> coefficients,
                                                   const std::int32_t* const* bases, std::size_t padded,
                                                   std::int32_t* out) {
  for (std::size_t k = 0; k < padded; k += kBlock) {
    __m256i acc[8];
#pragma GCC unroll 8
    for (auto& a : acc) a = _mm256_setzero_si256();
    const std::int32_t* c = coefficients.data();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::int32_t* q = bases[r] + k;
      for (std::size_t p = 0; p < rows[r].pairs; ++p, q += 2, ++c) {
        const __m256i taps = _mm256_set1_epi32(*c);
#pragma GCC unroll 8
        for (std::size_t i = 0; i < 8; ++i) {
          const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 8 * i));
          acc[i] = _mm256_add_epi32(acc[i], _mm256_madd_epi16(pixels, taps));
        }
      }
    }
#pragma GCC unroll 8
    for (std::size_t i = 0; i < 8; ++i)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k + 8 * i), acc[i]);
  }
}

__attribute__((target("avx2"))) std::size_t FinishNarrowRowAvx2(std::span<const MaskRun> runs,
                                                                const RowPrefixSums& prefix,
                                                                const NarrowTemplate& t, std::size_t m,
                                                                const NarrowSums& sums,
                                                                std::span<double> row) {
  return FinishNarrowRowBody(runs, prefix, t, m, sums, row);
}

// The same on 128-bit registers, half a block at a time.
void BlockSumsSse2(std::span<const PairRow> rows, std::span<const std::int32_t> coefficients,
                   const std::int32_t* const* bases, std::size_t padded, std::int32_t* out) {
  for (std::size_t k = 0; k < padded; k += kBlock / 2) {
    __m128i acc[8];
#pragma GCC unroll 8
    for (auto& a : acc) a = _mm_setzero_si128();
    const std::int32_t* c = coefficients.data();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::int32_t* q = bases[r] + k;
      for (std::size_t p = 0; p < rows[r].pairs; ++p, q += 2, ++c) {
        const __m128i taps = _mm_set1_epi32(*c);
#pragma GCC unroll 8
        for (std::size_t i = 0; i < 8; ++i) {
          const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 4 * i));
          acc[i] = _mm_add_epi32(acc[i], _mm_madd_epi16(pixels, taps));
        }
      }
    }
#pragma GCC unroll 8
    for (std::size_t i = 0; i < 8; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 4 * i), acc[i]);
  }
}

// Four pixel bytes times four signed template bytes per lane, summed into the lane: lane i of
// the load at bases[r] + k + 4p holds I(k + i + first + 4p .. + 3). Two sets of accumulators,
// for even and odd groups, keep the multiply-adds independent.
__attribute__((target("avx512f,avx512bw,avx512vnni"))) void BlockSumsVnni(
    std::span<const PairRow> rows, std::span<const std::int32_t> coefficients,
    const std::int32_t* const* bases, std::size_t padded, std::int32_t* out) {
  for (std::size_t k = 0; k < padded; k += kBlock) {
    __m512i even[4], odd[4];
#pragma GCC unroll 4
    for (std::size_t i = 0; i < 4; ++i) even[i] = odd[i] = _mm512_setzero_si512();
    const std::int32_t* c = coefficients.data();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const std::int32_t* q = bases[r] + k;
      std::size_t p = 0;
      for (; p + 1 < rows[r].pairs; p += 2, q += 8, c += 2) {
        const __m512i taps0 = _mm512_set1_epi32(c[0]);
        const __m512i taps1 = _mm512_set1_epi32(c[1]);
#pragma GCC unroll 4
        for (std::size_t i = 0; i < 4; ++i) {
          even[i] = _mm512_dpbusd_epi32(even[i], _mm512_loadu_si512(q + 16 * i), taps0);
          odd[i] = _mm512_dpbusd_epi32(odd[i], _mm512_loadu_si512(q + 4 + 16 * i), taps1);
        }
      }
      if (p < rows[r].pairs) {
        const __m512i taps0 = _mm512_set1_epi32(*c++);
#pragma GCC unroll 4
        for (std::size_t i = 0; i < 4; ++i)
          even[i] = _mm512_dpbusd_epi32(even[i], _mm512_loadu_si512(q + 16 * i), taps0);
      }
    }
#pragma GCC unroll 4
    for (std::size_t i = 0; i < 4; ++i)
      _mm512_storeu_si512(out + k + 16 * i, _mm512_add_epi32(even[i], odd[i]));
  }
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2") != 0;
  return have;
}

bool HaveVnni() {
  static const bool have = __builtin_cpu_supports("avx512f") != 0 &&
                           __builtin_cpu_supports("avx512bw") != 0 &&
                           __builtin_cpu_supports("avx512vnni") != 0;
  return have;
}
#endif

SumPath Usable(SumPath path) {
  const std::vector<SumPath> paths = AvailableSumPaths();
  return std::find(paths.begin(), paths.end(), path) != paths.end() ? path : SumPath::kPortable;
}

}  // namespace

std::vector<SumPath> AvailableSumPaths() {
  std::vector<SumPath> paths{SumPath::kPortable};
#if defined(__x86_64__)
  paths.push_back(SumPath::kSse2);
  if (HaveAvx2()) paths.push_back(SumPath::kAvx2);
  if (HaveAvx2() && HaveVnni()) paths.push_back(SumPath::kAvx512Vnni);
#endif
  return paths;
}

SumPath FastestSumPath() { return AvailableSumPaths().back(); }

struct CorrelationRows::State {
  State() = default;
  virtual ~State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  virtual bool Row(std::size_t m, std::span<double> row) = 0;
};

namespace {

class NarrowRows final : public CorrelationRows::State {
 public:
  NarrowRows(const ByteImage& image, const ByteImage& templ, TemplateSums sums, SumPath path)
      : image_(image), templ_(templ), runs_(std::move(sums.runs)), prefix_(image), path_(path) {
    const auto count = static_cast<std::int64_t>(sums.count);
    const auto sum = static_cast<std::int64_t>(sums.sum);
    const std::int64_t spread = count * static_cast<std::int64_t>(sums.sum_squares) - sum * sum;
    figures_.count = static_cast<double>(count);
    figures_.sum = static_cast<double>(sum);
    figures_.spread = static_cast<double>(spread);
    figures_.stt = count > 0 ? figures_.spread / figures_.count : 0.0;

    const auto positions = static_cast<std::size_t>(image.width - templ.width) + 1;
    const std::size_t padded = (positions + kBlock - 1) / kBlock * kBlock;
    sum_w_.assign(padded, 0);
    sum_ww_.assign(padded, 0);
    sum_tw_.assign(padded, 0);
    if (path_ == SumPath::kPortable) {
      for (const MaskRun& run : runs_) {
        for (std::size_t i = run.first; i < run.first + run.count; ++i) {
          taps_.push_back({run.row, i, templ.pixels[i + run.row * static_cast<std::size_t>(templ.width)]});
        }
      }
    } else {
      PreparePairs(padded);
    }
  }

  bool Row(std::size_t m, std::span<double> row) override {
    if (runs_.empty()) {
      std::fill(row.begin(), row.end(), 0.0);
      return true;
    }
    // The byte multiply-add takes template bytes less 128 (signed bytes): its sums lack 128 times
    // the window sum.
    const NarrowSums sums{sum_w_.data(), sum_ww_.data(), sum_tw_.data(),
                          path_ == SumPath::kAvx512Vnni ? 128 : 0};
#if defined(__x86_64__)
    if (path_ != SumPath::kPortable) {
      PairSums(m);
      if (path_ != SumPath::kSse2) return FinishNarrowRowAvx2(runs_, prefix_, figures_, m, sums, row) > 0;
      return FinishNarrowRow(runs_, prefix_, figures_, m, sums, row) > 0;
    }
#endif
    PortableSums(m, row.size());
    return FinishNarrowRow(runs_, prefix_, figures_, m, sums, row) > 0;
  }

 private:
  // A non-zero template pixel of the portable path.
  struct Tap {
    std::size_t row, column;
    std::uint16_t value;
  };

  // The pairs of the vector paths: each template row's stretch, its coefficients in row and
  // pair order, and a ring of pair rows (image row y in slot y % template height), padded with
  // zeros so that a block's loads past the image's right edge read zeros.
  void PreparePairs(std::size_t padded) {
    const auto tw = static_cast<std::size_t>(templ_.width);
    group_ = path_ == SumPath::kAvx512Vnni ? 4 : 2;
    std::vector<std::uint8_t> values(tw);
    for (std::size_t j = 0; j < static_cast<std::size_t>(templ_.height); ++j) {
      const std::uint8_t* row = templ_.pixels.data() + j * tw;
      std::size_t first = 0, last = tw;
      while (first < tw && row[first] == 0) ++first;
      if (first == tw) continue;
      while (row[last - 1] == 0) --last;
      pair_rows_.push_back({j, first, (last - first + group_ - 1) / group_});
      // As signed bytes for the byte multiply-add: t - 128, a masked pixel 0.
      for (std::size_t i = first; i < last; ++i) {
        values[i] = group_ == 4 && row[i] != 0 ? static_cast<std::uint8_t>(row[i] - 128) : row[i];
      }
      for (std::size_t i = first; i < last; i += group_)
        coefficients_.push_back(Pack(&values[i], last - i, group_));
    }
    // A block's last load ends before column padded + tw (first + group * pairs <= tw + 3).
    stride_ = padded + tw + 4;
    ring_.assign(stride_ * static_cast<std::size_t>(templ_.height), 0);
    bases_.resize(pair_rows_.size());
  }

  void FillPairRow(std::size_t y) {
    const auto width = static_cast<std::size_t>(image_.width);
    const std::uint8_t* pixels = image_.pixels.data() + y * width;
    std::int32_t* out = ring_.data() + (y % static_cast<std::size_t>(templ_.height)) * stride_;
    for (std::size_t x = 0; x + group_ <= width; ++x) out[x] = Pack(pixels + x, group_, group_);
    for (std::size_t x = width + 1 > group_ ? width + 1 - group_ : 0; x < width; ++x) {
      out[x] = Pack(pixels + x, width - x, group_);
    }
  }

#if defined(__x86_64__)
  void PairSums(std::size_t m) {
    const auto th = static_cast<std::size_t>(templ_.height);
    for (next_row_ = std::max(next_row_, m); next_row_ < m + th; ++next_row_) FillPairRow(next_row_);
    for (std::size_t r = 0; r < pair_rows_.size(); ++r) {
      bases_[r] = ring_.data() + ((m + pair_rows_[r].row) % th) * stride_ + pair_rows_[r].first;
    }
    if (path_ == SumPath::kAvx512Vnni) {
      BlockSumsVnni(pair_rows_, coefficients_, bases_.data(), sum_tw_.size(), sum_tw_.data());
    } else if (path_ == SumPath::kAvx2) {
      BlockSumsAvx2(pair_rows_, coefficients_, bases_.data(), sum_tw_.size(), sum_tw_.data());
    } else {
      BlockSumsSse2(pair_rows_, coefficients_, bases_.data(), sum_tw_.size(), sum_tw_.data());
    }
  }
#endif

  void PortableSums(std::size_t m, std::size_t positions) {
    std::fill(sum_tw_.begin(), sum_tw_.end(), 0);
    const auto width = static_cast<std::size_t>(image_.width);
    std::int32_t* out = sum_tw_.data();
    for (const Tap& tap : taps_) {
      const std::uint8_t* window = image_.pixels.data() + (m + tap.row) * width + tap.column;
      // A product of two bytes fits 16 bits, which keeps the multiplication narrow.
      for (std::size_t k = 0; k < positions; ++k) out[k] += static_cast<std::uint16_t>(tap.value * window[k]);
    }
  }

  const ByteImage& image_;
  const ByteImage& templ_;
  std::vector<MaskRun> runs_;
  RowPrefixSums prefix_;
  SumPath path_;
  NarrowTemplate figures_;
  std::vector<std::uint32_t> sum_w_, sum_ww_;
  std::vector<std::int32_t> sum_tw_;
  std::vector<Tap> taps_;
  std::size_t group_ = 2;
  std::vector<PairRow> pair_rows_;
  std::vector<std::int32_t> coefficients_;
  std::size_t stride_ = 0;
  std::vector<std::int32_t> ring_;
  std::size_t next_row_ = 0;
  std::vector<const std::int32_t*> bases_;
};

// Templates of more non-zero pixels: 64-bit sums, 128-bit products, in plain C++.
class WideRows final : public CorrelationRows::State {
 public:
  WideRows(const ByteImage& image, const ByteImage& templ, TemplateSums sums)
      : image_(image),
        templ_(templ),
        runs_(std::move(sums.runs)),
        prefix_(image),
        count_(sums.count),
        sum_t_(sums.sum),
        template_spread_(static_cast<Wide>(count_) * sums.sum_squares - static_cast<Wide>(sum_t_) * sum_t_),
        stt_(static_cast<double>(template_spread_) / static_cast<double>(count_)),
        sum_w_(static_cast<std::size_t>(image.width - templ.width) + 1),
        sum_ww_(sum_w_.size()),
        sum_tw_(sum_w_.size()) {}

  bool Row(std::size_t m, std::span<double> row) override {
    const std::size_t positions = row.size();
    GatherWindowSums(runs_, prefix_, m, positions, sum_w_.data(), sum_ww_.data());
    std::fill(sum_tw_.begin(), sum_tw_.end(), 0);
    const auto width = static_cast<std::size_t>(image_.width);
    const auto tw = static_cast<std::size_t>(templ_.width);
    for (const MaskRun& run : runs_) {
      for (std::size_t i = run.first; i < run.first + run.count; ++i) {
        const std::uint16_t t = templ_.pixels[i + run.row * tw];
        const std::uint8_t* window = image_.pixels.data() + (m + run.row) * width + i;
        for (std::size_t k = 0; k < positions; ++k) sum_tw_[k] += static_cast<std::uint16_t>(t * window[k]);
      }
    }
    const auto count_d = static_cast<double>(count_);
    bool any_flat = false;
    for (std::size_t k = 0; k < positions; ++k) {
      const std::uint64_t sum_w = sum_w_[k];
      const Wide window_spread = static_cast<Wide>(count_) * sum_ww_[k] - static_cast<Wide>(sum_w) * sum_w;
      const double sww = static_cast<double>(window_spread) / count_d;
      const bool flat = !(sww * stt_ >= kFlatLimit);
      // Stw * cT = cT * sum(w t) - sum(t) * sum(w), exact.
      const Wide cross = static_cast<Wide>(count_) * sum_tw_[k] - static_cast<Wide>(sum_t_) * sum_w;
      row[k] = flat ? 0.0
                    : static_cast<double>(cross) / std::sqrt(static_cast<double>(window_spread) *
                                                             static_cast<double>(template_spread_));
      any_flat = any_flat || flat;
    }
    return any_flat;
  }

 private:
  const ByteImage& image_;
  const ByteImage& templ_;
  std::vector<MaskRun> runs_;
  RowPrefixSums prefix_;
  std::uint64_t count_, sum_t_;
  Wide template_spread_;
  double stt_;
  std::vector<std::uint64_t> sum_w_, sum_ww_, sum_tw_;
};

}  // namespace

CorrelationRows::CorrelationRows(const ByteImage& image, const ByteImage& templ, SumPath path) {
  TemplateSums sums(templ);
  if (sums.count <= kNarrowCount) {
    state_ = std::make_unique<NarrowRows>(image, templ, std::move(sums), Usable(path));
  } else {
    state_ = std::make_unique<WideRows>(image, templ, std::move(sums));
  }
}

CorrelationRows::~CorrelationRows() = default;

bool CorrelationRows::Row(std::size_t m, std::span<double> row) { return state_->Row(m, row); }

}  // namespace quorv::numlib
