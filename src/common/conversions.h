#pragma once

#include <cstdint>
#include <optional>

namespace quorv::common {

// The nearest whole number, an exact half going to the even neighbour (2.5 -> 2, 3.5 -> 4,
// -1.5 -> -2). Independent of the floating-point rounding mode. NaN and infinities come
// back unchanged.
double RoundHalfEven(double value);

// Real value to integer type: RoundHalfEven, then a range check on the rounded value, so
// 32767.4 gives 32767 while 32767.5 (rounding to 32768) fails. NaN and infinities fail.
std::optional<std::int16_t> ToInt16(double value);
std::optional<std::int32_t> ToInt32(double value);
std::optional<std::uint8_t> ToByte(double value);

// A single-precision value as the double its shortest decimal text stands for, so that it is
// rounded as the number it shows (2.675f is 2.67499995... in binary, but reads 2.675). NaN
// and infinities come back unchanged.
double SingleValue(float value);

}  // namespace quorv::common
