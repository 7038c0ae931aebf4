#include "common/conversions.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quorv::common {
namespace {

template <typename T>
std::optional<T> ToWhole(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double whole = RoundHalfEven(value);
  if (whole < static_cast<double>(std::numeric_limits<T>::min()) ||
      whole > static_cast<double>(std::numeric_limits<T>::max())) {
    return std::nullopt;
  }
  return static_cast<T>(whole);
}

}  // namespace

double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  const double below = std::floor(value);
  // Exact: value and its floor differ only in the fraction bits.
  const double fraction = value - below;
  double result = below;
  if (fraction > 0.5) {
    result = below + 1.0;
  } else if (fraction == 0.5) {
    result = std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
  }
  // Keep the sign of a value that rounds to zero (-0.4 -> -0), as nearbyint does.
  return result == 0.0 ? std::copysign(0.0, value) : result;
}

std::optional<std::int16_t> ToInt16(double value) { return ToWhole<std::int16_t>(value); }
std::optional<std::int32_t> ToInt32(double value) { return ToWhole<std::int32_t>(value); }
std::optional<std::uint8_t> ToByte(double value) { return ToWhole<std::uint8_t>(value); }

double SingleValue(float value) {
  if (!std::isfinite(value)) return static_cast<double>(value);
  char buffer[32];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  double result = static_cast<double>(value);
  if (written.ec == std::errc()) std::from_chars(buffer, written.ptr, result);
  return result;
}

}  // namespace quorv::common
