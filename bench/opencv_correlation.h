#pragma once

// The peer library's score of a search's window: cv::matchTemplate (TM_CCOEFF_NORMED) of the
// side x side master template and window, in the shape of surfacematch::WindowCorrelator.

#include <cstdint>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace quorv::bench {

inline double OpenCvCorrelation(const std::uint8_t* master, const std::uint8_t* window, double, int side) {
  const cv::Mat templ(side, side, CV_8UC1, const_cast<std::uint8_t*>(master));
  const cv::Mat image(side, side, CV_8UC1, const_cast<std::uint8_t*>(window));
  thread_local cv::Mat result;
  cv::matchTemplate(image, templ, result, cv::TM_CCOEFF_NORMED);
  return result.at<float>(0, 0);
}

}  // namespace quorv::bench
