#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorv::treematch {

// The masked correlation of one template with many windows of a raster, each r the very double
// the calculation library's MYFUNC_CCORB gives for that window on its own: over the pixels where
// the template is not 0, the window's mean is their whole-number sum divided by all w h pixels,
// and the three sums of products run over those pixels in the same order; a pair whose product
// of the two variance sums is below 2e-11 (or not a number) has no r. The template's share of
// the sums is formed once, and several windows are summed side by side, so a click's many
// windows of one template cost a fraction of one library call each.
class MaskedCorrelation {
 public:
  // The pair's flat limit of the library's correlation.
  static constexpr double kFlatProduct = 2e-11;

  // A w x h template (column fastest) and the template mean the correlation takes. A template
  // whose size does not match w x h, or w or h below 1, correlates with no window.
  MaskedCorrelation(std::span<const std::uint8_t> templ, int w, int h, double mean);

  // r of the w x h windows of `pixels` (rows `stride` bytes apart, column fastest) whose top-left
  // pixels lie at the indices `firsts`: out[i] for firsts[i], no value for a flat pair or a
  // window that does not lie within `pixels`. `out` has the size of `firsts`.
  void Correlate(std::span<const std::uint8_t> pixels, std::size_t stride,
                 std::span<const std::size_t> firsts, std::span<std::optional<double>> out) const;

 private:
  int width_ = 0;
  int height_ = 0;
  double pixels_ = 0.0;  // w h, the divisor of the window mean
  // The template's pixels that count, in the library's order: place and deviation from the mean.
  std::vector<int> rows_;
  std::vector<int> columns_;
  std::vector<double> deviations_;
  double template_squares_ = 0.0;  // the sum of the deviations' squares
};

}  // namespace quorv::treematch
