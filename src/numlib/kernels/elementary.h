#pragma once

#include <cstdint>
#include <span>

// The library's elementary kernels: the mathematics of the C library, the calendar-time
// normalisation and the byte operations. None of them tests its arguments.
namespace quorv::numlib {

double Atan2(double y, double x);  // y is the ordinate; result in (-pi, pi]
double Atan(double v);
double Floor(double v);
double Ceil(double v);
double Asin(double v);  // NaN outside [-1, 1]
double Acos(double v);  // NaN outside [-1, 1]

// A broken-down time as nine 32-bit integers: seconds, minutes, hours, day of month,
// month from 0, years since 1900, day of week, day of year, daylight flag.
inline constexpr std::size_t kCalendarFields = 9;

// Normalises the record in place with the C library's mktime (local time zone): fields out
// of range carry over, day of week and day of year are filled in. The time value is dropped.
void NormaliseCalendarTime(std::span<std::int32_t, kCalendarFields> record);

std::uint8_t MaskBytes(std::uint8_t a, std::uint8_t b);  // a AND b

struct ByteShift {
  std::uint8_t value = 0;
  bool shifted = false;  // false for a direction other than 0 (left) or 1 (right)
};

// Direction 0 shifts left and cuts to 8 bits, direction 1 shifts right; any other direction
// leaves a as it is. Only the low five bits of n count (0 to 31), so 8 to 31 empty the byte.
ByteShift ShiftByte(std::uint8_t a, std::uint8_t direction, std::uint8_t n);

// (a shifted left by n bits, cut to 16 bits) OR b, as a signed 16-bit value. Only the low
// five bits of n count, so 16 to 31 leave just b.
std::int16_t ConcatenateBytes(std::uint8_t a, std::uint8_t b, std::uint8_t n);

}  // namespace quorv::numlib
