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
  // In the default rounding mode, which the program never leaves, rint rounds halves to the even
  // neighbour, passes whole and non-finite values through and keeps the sign of a value that
  // rounds to zero (-0.4 -> -0); it is one instruction where the processor has it.
  return std::rint(value);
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
