#pragma once

#include <cstdint>
#include <optional>
#include <span>

// Statistics and normalised cross-correlation of byte windows (grey values 0 to 255, column
// index fastest). Sums are formed in double precision; pixel counts in 64 bits.
namespace quorv::numlib {

// Below this product of the two variance sums a window pair counts as flat (CorrelateWindows,
// CorrelateMasked).
inline constexpr double kFlatProduct = 2e-11;
// The same limit for CorrelateImageWindows.
inline constexpr double kFlatProductImages = 0.002;
// The value that stands for "no correlation": outside the range of any correlation.
inline constexpr double kNoCorrelation = -2.0;

struct MeanStd {
  double mean = 0.0;
  double sd = 0.0;  // sample standard deviation (divisor N - 1)
};

// Mean and sample standard deviation of every byte of `values`, zeros included. No values
// give mean 0 and sd 0; one value gives sd 0.
MeanStd TemplateMeanStd(std::span<const std::uint8_t> values);

// Normalised cross-correlation of windows a and b of equal size, with the caller's mean of a
// and the mean of b computed here; nothing when the pair is flat (product of the variance
// sums below kFlatProduct, or not a number) or the windows are empty or differ in size.
std::optional<double> CorrelateWindows(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                                       double mean_a);

// As CorrelateWindows over the pixels where the mask template a is not 0. The mean of b is the
// masked sum divided by the full pixel count of the window, not by the masked count.
std::optional<double> CorrelateMasked(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                                      double mean_a);

// An image of bytes, rows top first, `width` bytes a row.
struct ImageRows {
  const std::uint8_t* pixels = nullptr;
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Correlation of the p-row, q-column windows of two images around (x1, y1) and (x2, y2):
// each window's rows start hp = p / 2 rows above the point and its columns hq = q / 2 - 1
// columns to the left of it (integer halves). kNoCorrelation when p or q is below 1, when
// either window leaves its image (columns and rows checked apart), or when the pair is flat
// (product of the variance sums below kFlatProductImages, or not a number).
double CorrelateImageWindows(const ImageRows& image1, const ImageRows& image2, std::int64_t x1,
                             std::int64_t y1, std::int64_t x2, std::int64_t y2, std::int64_t p,
                             std::int64_t q);

}  // namespace quorv::numlib
