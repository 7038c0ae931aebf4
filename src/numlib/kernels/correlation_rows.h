#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The correlation image's work, a row of positions at a time: window sums, sums of template
// times window bytes, and the correlations, with the widest integer multiply-add the processor
// offers.
namespace quorv::numlib {

struct ByteImage;

// How the sums are formed. Every way gives the same integers and so the same correlations.
enum class SumPath {
  kPortable,    // plain C++, any processor
  kSse2,        // 16-bit multiply-add on 128-bit registers (x86-64)
  kAvx2,        // the same on 256-bit registers, where the processor has AVX2
  kAvx512Vnni,  // byte multiply-add of four pixels on 512-bit registers, with AVX-512 VNNI
};

// The ways this processor can run, kPortable first.
std::vector<SumPath> AvailableSumPaths();

// The fastest of them.
SumPath FastestSumPath();

// The normalised cross-correlations of a masked template at every position of a row, row by
// row. Template pixels of value 0 are masked. A template of at most 33025 non-zero pixels keeps
// every sum of template times window bytes below 2^31; those take `path` (a way this processor
// lacks falls back to kPortable). Larger templates take 64-bit sums in plain C++.
class CorrelationRows {
 public:
  CorrelationRows(const ByteImage& image, const ByteImage& templ, SumPath path);
  ~CorrelationRows();
  CorrelationRows(const CorrelationRows&) = delete;
  CorrelationRows& operator=(const CorrelationRows&) = delete;

  // Positions k = 0 .. image width - template width of row m into `row` (that many values): a
  // flat position (variance product below 2e-6, or a template without non-zero pixels) gets 0.
  // Rows are asked in increasing order, each once. Returns whether any position was flat.
  bool Row(std::size_t m, std::span<double> row);

  // The work of one size of template (defined with the code).
  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace quorv::numlib
