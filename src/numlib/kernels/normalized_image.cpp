#include "kernels/normalized_image.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/file_reading.h"
#include "kernels/files.h"
#include "kernels/message.h"

namespace quorv::numlib {
namespace {

constexpr const char* kCaption = "Msgbox from withn quorvcalc.DLL";
// Output rows are computed and written in blocks of about this many bytes.
constexpr std::int64_t kBlockBytes = std::int64_t{4} << 20;
constexpr std::int64_t kTileRows = 64;
constexpr std::size_t kTileColumns = 256;

// Memory for the whole input. A large one is asked for in huge pages where the system gives
// them, so that the read does not stop at every small page it first touches.
class InputBuffer {
 public:
  explicit InputBuffer(std::size_t size) : size_(size) {
#if defined(__linux__)
    if (size >= kHugePage) {
      void* const mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (mapped != MAP_FAILED) {
        ::madvise(mapped, size, MADV_HUGEPAGE);  // a hint: small pages serve as well
        data_ = static_cast<std::uint8_t*>(mapped);
        mapped_ = true;
        return;
      }
    }
#endif
    data_ = new (std::nothrow) std::uint8_t[std::max<std::size_t>(size, 1)];
  }
  ~InputBuffer() {
#if defined(__linux__)
    if (mapped_) {
      ::munmap(data_, size_);
      return;
    }
#endif
    delete[] data_;
  }
  InputBuffer(const InputBuffer&) = delete;
  InputBuffer& operator=(const InputBuffer&) = delete;

  bool ok() const { return data_ != nullptr; }
  std::uint8_t* data() const { return data_; }

 private:
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;
  std::uint8_t* data_ = nullptr;
  std::size_t size_;
  bool mapped_ = false;
};

// One output row's mapping: for the normalised x of a column, the input column is
// (qx x + q0) / (dx x + d0) and the upward input row (tx x + t0) / (dx x + d0). These fold the
// cofactors of M applied to (x, y, -f), u = f Nu / D, v = f Nv / D, and the affine into one
// quotient, so a pixel costs one division.
struct RowMap {
  double qx, q0, tx, t0, dx, d0;
};

RowMap MapRow(const NormalizingGeometry& geometry, std::int64_t r) {
  const auto& m = geometry.m;
  const auto& a = geometry.a;
  const double f = geometry.f;
  const double s = geometry.g[2];
  const double nu_x = m[4] * m[8] - m[5] * m[7], nu_y = m[5] * m[6] - m[3] * m[8],
               nu_f = m[4] * m[6] - m[3] * m[7];
  const double nv_x = m[2] * m[7] - m[1] * m[8], nv_y = m[0] * m[8] - m[2] * m[6],
               nv_f = m[0] * m[7] - m[1] * m[6];
  const double d_x = m[2] * m[4] - m[1] * m[5], d_y = m[0] * m[5] - m[2] * m[3],
               d_f = m[0] * m[4] - m[1] * m[3];
  // The half pixel goes on the y value itself, but on the column index in x.
  const double y = geometry.g[1] - static_cast<double>(r) * s + s / 2;
  const double nu_0 = y * nu_y + f * nu_f;
  const double nv_0 = y * nv_y + f * nv_f;
  const double d_0 = y * d_y + f * d_f;
  return {f * (a[0] * nu_x + a[1] * nv_x) + a[2] * d_x,
          f * (a[0] * nu_0 + a[1] * nv_0) + a[2] * d_0,
          f * (a[3] * nu_x + a[4] * nv_x) + a[5] * d_x,
          f * (a[3] * nu_0 + a[4] * nv_0) + a[5] * d_0,
          d_x,
          d_0};
}

// The bounds and steps that every output row shares.
struct Frame {
  double g0, s;  // x of column 0's left edge, pixel size
  double last_column, last_row;
  const std::uint8_t* input;
  std::int64_t in_width;
};

// Output columns [first, end) of a row, to `out` (which holds column `first`).
template <std::size_t kBpp>
void SampleSpan(const RowMap& map, const Frame& frame, std::size_t first, std::size_t end,
                std::uint8_t* out) {
  for (std::size_t c = first; c < end; ++c, out += kBpp) {
    // The half pixel goes on the column index in x.
    const double x = frame.g0 + (static_cast<double>(c) + 0.5) * frame.s;
    const double inverse = 1.0 / (x * map.dx + map.d0);
    const double q = (x * map.qx + map.q0) * inverse;
    const double t = (x * map.tx + map.t0) * inverse;
    // Tested in this order; a value that is not a number fails its test and counts as outside.
    if (!(q >= 0.0) || !(q <= frame.last_column) || !(t >= 0.0) || !(t <= frame.last_row)) {
      for (std::size_t k = 0; k < kBpp; ++k) out[k] = 0;
      continue;
    }
    const auto column = static_cast<std::int64_t>(q);
    const auto input_row = static_cast<std::int64_t>(frame.last_row - t);
    const std::uint8_t* const from =
        frame.input + static_cast<std::size_t>(input_row * frame.in_width + column) * kBpp;
    for (std::size_t k = 0; k < kBpp; ++k) out[k] = from[k];
  }
}

#if defined(__x86_64__)
// The same, four columns at a time: the same operations in the same order on each lane (no
// fused multiply-add), so the same positions to the bit; the bytes are then copied lane by lane.
template <std::size_t kBpp>
__attribute__((target("avx2"))) void SampleSpanAvx2(const RowMap& map, const Frame& frame, std::size_t first,
                                                    std::size_t end, std::uint8_t* out) {
  const __m256d g0 = _mm256_set1_pd(frame.g0), s = _mm256_set1_pd(frame.s), half = _mm256_set1_pd(0.5),
                one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd(),
                last_column = _mm256_set1_pd(frame.last_column), last_row = _mm256_set1_pd(frame.last_row),
                qx = _mm256_set1_pd(map.qx), q0 = _mm256_set1_pd(map.q0), tx = _mm256_set1_pd(map.tx),
                t0 = _mm256_set1_pd(map.t0), dx = _mm256_set1_pd(map.dx), d0 = _mm256_set1_pd(map.d0),
                lanes = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
  std::size_t c = first;
  for (; c + 4 <= end; c += 4, out += 4 * kBpp) {
    const __m256d x = _mm256_add_pd(
        g0,
        _mm256_mul_pd(_mm256_add_pd(_mm256_add_pd(_mm256_set1_pd(static_cast<double>(c)), lanes), half), s));
    const __m256d inverse = _mm256_div_pd(one, _mm256_add_pd(_mm256_mul_pd(x, dx), d0));
    const __m256d q = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(x, qx), q0), inverse);
    const __m256d t = _mm256_mul_pd(_mm256_add_pd(_mm256_mul_pd(x, tx), t0), inverse);
    const __m256d inside = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(q, zero, _CMP_GE_OQ), _mm256_cmp_pd(q, last_column, _CMP_LE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(t, zero, _CMP_GE_OQ), _mm256_cmp_pd(t, last_row, _CMP_LE_OQ)));
    const int mask = _mm256_movemask_pd(inside);
    // Only the lanes inside are used: there both values fit 32 bits.
    alignas(16) std::int32_t columns[4], rows[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(columns), _mm256_cvttpd_epi32(q));
    _mm_store_si128(reinterpret_cast<__m128i*>(rows), _mm256_cvttpd_epi32(_mm256_sub_pd(last_row, t)));
    for (unsigned lane = 0; lane < 4; ++lane) {
      std::uint8_t* const to = out + lane * kBpp;
      if ((mask >> lane & 1) == 0) {
        for (std::size_t k = 0; k < kBpp; ++k) to[k] = 0;
        continue;
      }
      const std::uint8_t* const from =
          frame.input +
          static_cast<std::size_t>(std::int64_t{rows[lane]} * frame.in_width + columns[lane]) * kBpp;
      for (std::size_t k = 0; k < kBpp; ++k) to[k] = from[k];
    }
  }
  // The compiler leaves the upper halves of the registers in use before the tail call: cleared
  // here, else every 128-bit instruction after it, in the tail and in the caller's code, runs
  // several times slower.
  _mm256_zeroupper();
  SampleSpan<kBpp>(map, frame, c, end, out);
}
#endif

using SpanSampler = void (*)(const RowMap&, const Frame&, std::size_t, std::size_t, std::uint8_t*);

SpanSampler SamplerFor(int bytes_per_pixel) {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return bytes_per_pixel == 3 ? &SampleSpanAvx2<3> : &SampleSpanAvx2<1>;
#endif
  return bytes_per_pixel == 3 ? &SampleSpan<3> : &SampleSpan<1>;
}

Frame FrameOf(const NormalizingGeometry& geometry, std::span<const std::uint8_t> input, std::int64_t in_width,
              std::int64_t in_height) {
  return {geometry.g[0], geometry.g[2], static_cast<double>(in_width - 1), static_cast<double>(in_height - 1),
          input.data(),  in_width};
}

}  // namespace

int BytesPerPixel(const NormalizingGeometry& geometry) { return std::trunc(geometry.g[3]) >= 1.0 ? 3 : 1; }

void NormalizedRow(const NormalizingGeometry& geometry, std::span<const std::uint8_t> input,
                   std::int64_t in_width, std::int64_t in_height, std::int64_t r,
                   std::span<std::uint8_t> row) {
  const int bpp = BytesPerPixel(geometry);
  SamplerFor(bpp)(MapRow(geometry, r), FrameOf(geometry, input, in_width, in_height), 0,
                  row.size() / static_cast<std::size_t>(bpp), row.data());
}

double CreateNormalizedImage(const NormalizingGeometry& geometry, std::int32_t out_width,
                             std::int32_t out_height, std::int32_t in_width, std::int32_t in_height,
                             const char* input, const char* output) {
  const auto fail = [](const std::string& text) {
    ShowMessage(text, kCaption);
    return 0.0;
  };
  if (out_width < 0 || out_height < 0 || in_width < 0 || in_height < 0) {
    return fail("Normalized: image sizes must not be negative, \n");
  }
  const std::int64_t bpp = BytesPerPixel(geometry);
  const std::optional<std::filesystem::path> in_file = MapFileName(input);
  common::ReadOnlyFile in = in_file ? common::ReadOnlyFile::Open(*in_file) : common::ReadOnlyFile();
  if (!in.ok()) return fail("Normalized: Opening the RAW input file failed, \n");
  const std::uint64_t in_bytes = static_cast<std::uint64_t>(in_width) *
                                 static_cast<std::uint64_t>(in_height) * static_cast<std::uint64_t>(bpp);
  if (in.Size() < in_bytes) {
    return fail("Normalized: the RAW input file is shorter than " + IntText(in_width) + " x " +
                IntText(in_height) + " pixels, \n");
  }
  // Not cleared first: the read fills it whole.
  const InputBuffer image(static_cast<std::size_t>(in_bytes));
  if (!image.ok()) return fail("Normalized: Could not allocate enough memory, row: InImage 0 \n");
  if (!in.ReadAt(image.data(), static_cast<std::size_t>(in_bytes), 0)) {
    return fail("Normalized: Reading the RAW input file failed, \n");
  }
  const std::span<const std::uint8_t> pixels(image.data(), static_cast<std::size_t>(in_bytes));

  const std::optional<std::filesystem::path> out_file = MapFileName(output);
  std::optional<OutputFile> out = out_file ? OutputFile::Open(*out_file) : std::nullopt;
  if (!out) return fail("Opening the RAW output file failed\n");
  const std::int64_t row_bytes = std::int64_t{out_width} * bpp;
  const std::int64_t block_rows =
      std::max<std::int64_t>(1, kBlockBytes / std::max<std::int64_t>(row_bytes, 1));
  std::vector<std::uint8_t> block;
  try {
    block.resize(static_cast<std::size_t>(std::min<std::int64_t>(block_rows, out_height) * row_bytes));
  } catch (const std::bad_alloc&) {
    return fail("Normalized: Could not allocate memory: norm_row \n");
  }
  const SpanSampler sample = SamplerFor(static_cast<int>(bpp));
  const Frame frame = FrameOf(geometry, pixels, in_width, in_height);
  const auto width = static_cast<std::size_t>(out_width);
  std::vector<RowMap> maps;
  try {
    maps.resize(static_cast<std::size_t>(std::min<std::int64_t>(block_rows, out_height)));
  } catch (const std::bad_alloc&) {
    return fail("Normalized: Could not allocate memory: norm_row \n");
  }
  // The file holds the rows bottom first: file row j is output row outH - 1 - j. A block is made
  // in tiles of kTileRows x kTileColumns pixels, whose input lies in few pages and cache lines
  // and is met again by the tile's next row.
  for (std::int64_t first = 0; first < out_height; first += block_rows) {
    const std::int64_t rows = std::min<std::int64_t>(block_rows, out_height - first);
    for (std::int64_t j = 0; j < rows; ++j) {
      maps[static_cast<std::size_t>(j)] = MapRow(geometry, out_height - 1 - (first + j));
    }
    for (std::int64_t top = 0; top < rows; top += kTileRows) {
      const std::int64_t bottom = std::min(rows, top + kTileRows);
      for (std::size_t left = 0; left < width; left += kTileColumns) {
        const std::size_t right = std::min(width, left + kTileColumns);
        for (std::int64_t j = top; j < bottom; ++j) {
          sample(maps[static_cast<std::size_t>(j)], frame, left, right,
                 block.data() + j * row_bytes + static_cast<std::int64_t>(left) * bpp);
        }
      }
    }
    if (!out->Append(
            std::span<const std::uint8_t>(block.data(), static_cast<std::size_t>(rows * row_bytes)))) {
      return fail("Normalized: Writing the RAW output file failed, \n");
    }
  }
  if (!out->Keep()) return fail("Normalized: Writing the RAW output file failed, \n");
  return 1.0;
}

}  // namespace quorv::numlib
