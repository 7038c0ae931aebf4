/*
 * Small stateless wrappers over the C math library, a calendar normaliser that works in place, and
 * byte operations whose shifts are done in 32 bits and then cut to the result's width.
 */
#include "kernels/elementary.h"

#include <cmath>
#include <ctime>

namespace quorv::numlib {
namespace {

// Shift counts are taken modulo 32 and applied to a 32-bit value, as a 32-bit shift
// instruction would; no count can overflow the shift.
constexpr std::uint32_t ShiftCount(std::uint8_t n) { return std::uint32_t{n} & 31U; }

}  // namespace

double Atan2(double y, double x) { return std::atan2(y, x); }
double Atan(double v) { return std::atan(v); }
double Floor(double v) { return std::floor(v); }
double Ceil(double v) { return std::ceil(v); }
double Asin(double v) { return std::asin(v); }
double Acos(double v) { return std::acos(v); }

void NormaliseCalendarTime(std::span<std::int32_t, kCalendarFields> record) {
  std::tm time{};
  time.tm_sec = record[0];
  time.tm_min = record[1];
  time.tm_hour = record[2];
  time.tm_mday = record[3];
  time.tm_mon = record[4];
  time.tm_year = record[5];
  time.tm_wday = record[6];
  time.tm_yday = record[7];
  time.tm_isdst = record[8];
  // Carries out-of-range fields over in local time, so day 32 of month 0 becomes day 1 of month 1.
  // The incoming weekday and day of year are ignored and recomputed, and a negative tm_isdst lets
  // the library decide on daylight saving.
  static_cast<void>(std::mktime(&time));
  record[0] = time.tm_sec;
  record[1] = time.tm_min;
  record[2] = time.tm_hour;
  record[3] = time.tm_mday;
  record[4] = time.tm_mon;
  record[5] = time.tm_year;
  record[6] = time.tm_wday;
  record[7] = time.tm_yday;
  record[8] = time.tm_isdst;
}

std::uint8_t MaskBytes(std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(a & b); }

ByteShift ShiftByte(std::uint8_t a, std::uint8_t direction, std::uint8_t n) {
  const std::uint32_t wide = a;
  switch (direction) {
    case 0:
      // 0x81 shifted by 1 gives 0x02. Counts 8 to 31 give 0, while 32 acts as 0 and returns the
      // byte unchanged.
      return {static_cast<std::uint8_t>((wide << ShiftCount(n)) & 0xFFU), true};
    case 1:
      return {static_cast<std::uint8_t>(wide >> ShiftCount(n)), true};
    default:
      return {a, false};
  }
}

std::int16_t ConcatenateBytes(std::uint8_t a, std::uint8_t b, std::uint8_t n) {
  // With n = 8, 0x12 and 0x34 give 0x1234. A smaller n makes the bytes overlap, and their bits are
  // ORed. A set bit 15 makes the result negative.
  const std::uint32_t shifted = (std::uint32_t{a} << ShiftCount(n)) & 0xFFFFU;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(shifted | b));
}

}  // namespace quorv::numlib
