#pragma once

// The peer library's correlation of a search's window, in the shape of
// surfacematch::WindowCorrelator, as its users would write it: the window's sum and the sums of
// squares and products by cv::sum and cv::Mat::dot on the bytes, the template's sums formed once
// per template, and r from the sums.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <opencv2/core.hpp>
#include <vector>

namespace quorv::bench {

// r of template t and window w (n pixels each) from the window's sums, given the template's.
struct TemplateSums {
  double sum = 0.0;
  double squares = 0.0;
};

inline TemplateSums SumsOf(const cv::Mat& t) { return {cv::sum(t)[0], t.dot(t)}; }

inline double FairCorrelation(const cv::Mat& t, const TemplateSums& ts, const cv::Mat& w) {
  const double n = static_cast<double>(t.total());
  const double sw = cv::sum(w)[0];
  const double sww = w.dot(w);
  const double stw = t.dot(w);
  const double saa = ts.squares - ts.sum * ts.sum / n;
  const double sbb = sww - sw * sw / n;
  const double product = saa * sbb;
  if (!(product >= 2e-11)) return -2.0;
  return (stw - ts.sum * sw / n) / std::sqrt(product);
}

// A correlator for a search's trials: the template's sums are formed when a template comes
// that differs from the last (its bytes compared, as a new search may reuse the address).
class FairCorrelator {
 public:
  double operator()(const std::uint8_t* master, const std::uint8_t* window, double, int side) {
    const auto n = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
    if (last_.size() != n || std::memcmp(last_.data(), master, n) != 0) {
      last_.assign(master, master + n);
      sums_ = SumsOf(cv::Mat(1, static_cast<int>(n), CV_8UC1, last_.data()));
    }
    const cv::Mat t(1, static_cast<int>(n), CV_8UC1, last_.data());
    const cv::Mat w(1, static_cast<int>(n), CV_8UC1, const_cast<std::uint8_t*>(window));
    return FairCorrelation(t, sums_, w);
  }

 private:
  std::vector<std::uint8_t> last_;
  TemplateSums sums_;
};

}  // namespace quorv::bench
