#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorv::treematch {

// The correlation of a template with a window over the pixels where the template is not 0 (its
// ellipse): the window's mean is its sum over those pixels divided by their number, the
// template's mean is the one given (its mean over the same pixels, MaskedTemplateMean, makes r
// Pearson's coefficient of the two), and the three sums of products run over those pixels row
// by row. A pair whose product of the two variance sums is below 2e-11 (or not a number) has no
// r. One window on its own; no value when the sizes do not match w x h.
std::optional<double> MaskedWindowCorrelation(std::span<const std::uint8_t> templ,
                                              std::span<const std::uint8_t> window, double mean, int w,
                                              int h);

// MaskedWindowCorrelation of one template with many windows of a raster, each r the very double
// it gives for that window on its own. The template's share of the sums is formed once, and
// several windows are summed side by side, so a click's many windows of one template cost a
// fraction of one call each.
class MaskedCorrelation {
 public:
  // The pair's flat limit.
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
  double pixels_ = 0.0;  // the pixels that count, the divisor of the window mean
  // The template's pixels that count, row by row: place and deviation from the mean.
  std::vector<int> rows_;
  std::vector<int> columns_;
  std::vector<double> deviations_;
  double template_squares_ = 0.0;  // the sum of the deviations' squares
};

}  // namespace quorv::treematch
