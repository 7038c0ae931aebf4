#include "common/number_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

#include "common/conversions.h"

namespace quorv::common {
namespace {

// Decimal digits held in place: a shortest double text has at most 17, so a number never
// allocates on its way to text.
class DigitText {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return text_.data(); }
  char operator[](std::size_t i) const { return text_[i]; }
  char& operator[](std::size_t i) { return text_[i]; }
  char back() const { return text_[size_ - 1]; }
  void push_back(char c) {
    if (size_ < text_.size()) text_[size_++] = c;
  }
  void pop_back() { --size_; }
  // Keeps the first `size` digits (never grows).
  void resize(std::size_t size) { size_ = std::min(size, size_); }
  void clear() { size_ = 0; }

 private:
  std::array<char, 24> text_{};
  std::size_t size_ = 0;
};

// A finite value as decimal digits: value = 0.d0 d1 d2 ... x 10^point, with d0 != '0'.
// Zero has no digits. Negative zero is zero.
struct Decimal {
  bool negative = false;
  DigitText digits;
  int point = 0;

  bool IsZero() const { return digits.empty(); }
  // The digit of index i (0 = the leading one), zero outside the digits held.
  char Digit(int i) const {
    return i >= 0 && i < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(i)] : '0';
  }
};

// Reads the shortest round-trip text of the value ("d.ddde+XX"), so rounding works on the
// decimal number the value stands for rather than on its binary expansion.
template <typename Real>
Decimal ToDecimal(Real value) {
  Decimal d;
  if (value == 0) return d;
  d.negative = std::signbit(value);
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  std::size_t i = d.negative ? 1 : 0;
  for (; i < text.size() && text[i] != 'e'; ++i) {
    if (text[i] != '.') d.digits.push_back(text[i]);
  }
  int exponent = 0;
  if (i < text.size()) {
    std::size_t e = i + 1;
    if (e < text.size() && text[e] == '+') ++e;
    std::from_chars(text.data() + e, text.data() + text.size(), exponent);
  }
  d.point = exponent + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Keeps the first `keep` digits, rounding the rest away with halves away from zero.
void KeepDigits(Decimal& d, int keep) {
  if (d.IsZero() || keep >= static_cast<int>(d.digits.size())) return;
  if (keep < 0) {
    d.digits.clear();
    d.point = 0;
    return;
  }
  const bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    std::size_t i = d.digits.size();
    while (i > 0 && d.digits[i - 1] == '9') {
      d.digits[i - 1] = '0';
      --i;
    }
    if (i == 0) {
      // All nines: the digits are now zeros, dropped below, and a one leads.
      d.digits.clear();
      d.digits.push_back('1');
      ++d.point;
    } else {
      ++d.digits[i - 1];
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  if (d.digits.empty()) d.point = 0;
}

void RoundToFraction(Decimal& d, int fraction_digits) { KeepDigits(d, d.point + fraction_digits); }

// Digits before the point, without leading zeros ("" for a magnitude below 1).
std::string IntegerDigits(const Decimal& d) {
  std::string s;
  for (int i = 0; i < d.point; ++i) s.push_back(d.Digit(i));
  return s;
}

std::string FractionDigits(const Decimal& d, int count) {
  std::string s;
  for (int k = 0; k < count; ++k) s.push_back(d.Digit(d.point + k));
  return s;
}

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NaN";
  return value < 0 ? "-Inf" : "Inf";
}

// Magnitudes from 10 to this power on are written in exponent form (doubles and singles).
constexpr int kLargestPlainExponent = 14;

// The general forms of the largest double and single: both lie beyond their type's range.
constexpr long double kLargestDoubleWritten = 1.79769313486232E+308L;
constexpr double kLargestSingleWritten = 3.402824E+38;

// The general form of the digits rounded to `significant_digits`, appended to `out`.
void AppendDecimalGeneral(std::string& out, Decimal d, int significant_digits) {
  KeepDigits(d, significant_digits);
  if (d.IsZero()) {
    out += '0';
    return;
  }
  if (d.negative) out += '-';
  const std::size_t size = d.digits.size();
  const char* const digits = d.digits.data();
  const int exponent = d.point - 1;
  if (exponent < -4 || exponent > kLargestPlainExponent) {
    out += digits[0];
    if (size > 1) {
      out += '.';
      out.append(digits + 1, size - 1);
    }
    out += exponent < 0 ? "E-" : "E+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    char text[8];
    out.append(text, std::to_chars(text, text + sizeof text, magnitude).ptr);
  } else if (d.point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.point), '0');
    out.append(digits, size);
  } else if (static_cast<std::size_t>(d.point) >= size) {
    out.append(digits, size);
    out.append(static_cast<std::size_t>(d.point) - size, '0');
  } else {
    const auto split = static_cast<std::size_t>(d.point);
    out.append(digits, split);
    out += '.';
    out.append(digits + split, size - split);
  }
}

// A print statement's item of a general text appended at `start` of `line`: a blank in the
// sign place of a non-negative value, no zero before the point, one trailing blank.
void FinishPrintItem(std::string& line, std::size_t start) {
  std::size_t first = start + 1;
  if (line[first] == '-') {
    line.erase(start, 1);  // the minus sign takes the sign place
    first = start + 1;
  }
  if (line.compare(first, 2, "0.") == 0) line.erase(first, 1);
  line += ' ';
}

bool IsDigitSlot(char c) { return c == '0' || c == '#'; }

// The decimal digits of 0 .. 99, two by two.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t k = 0; k < 100; ++k) {
    pairs[2 * k] = static_cast<char>('0' + k / 10);
    pairs[2 * k + 1] = static_cast<char>('0' + k % 10);
  }
  return pairs;
}();

// The number of decimal digits of `value` (1 for 0): from its bit count, 1233 / 4096 being
// just above log10(2).
int DigitCount(std::uint64_t value) {
  constexpr std::array<std::uint64_t, 20> kPowers = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& p : powers) {
      p = power;
      power *= 10;
    }
    return powers;
  }();
  // value | 1 has the digit count of value, and one digit for 0.
  const std::uint64_t odd = value | 1;
  const auto guess = static_cast<int>(std::bit_width(odd) * 1233 >> 12);
  return guess + (odd >= kPowers[static_cast<std::size_t>(guess)] ? 1 : 0);
}

// The last `digits` decimal digits of `value` (leading zeros included), written to end at `end`.
void WriteDigits(char* end, std::uint64_t value, int digits) {
  for (; digits >= 2; digits -= 2, value /= 100) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * (value % 100)], 2);
  }
  if (digits == 1) end[-1] = static_cast<char>('0' + value % 10);
}

// A count of units of the last decimal written with `kDecimals` decimals.
template <int kDecimals>
char* WriteUnits(char* out, std::uint64_t units) {
  std::uint64_t unit = 1;
  for (int k = 0; k < kDecimals; ++k) unit *= 10;
  const std::uint64_t integer = units / unit;
  const int integer_digits = DigitCount(integer);
  WriteDigits(out + integer_digits, integer, integer_digits);
  out += integer_digits;
  if constexpr (kDecimals == 0) return out;
  *out++ = '.';
  WriteDigits(out + kDecimals, units % unit, kDecimals);
  return out + kDecimals;
}

}  // namespace

std::string FormatPattern(double value, std::string_view pattern) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (pattern.empty()) return FormatGeneral(value);

  const std::size_t point_at = pattern.find('.');
  std::string integer_slots;   // '0' / '#' before the point, left to right
  std::string fraction_slots;  // after the point
  bool percent = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '%') percent = true;
    if (!IsDigitSlot(c)) continue;
    (point_at == std::string_view::npos || i < point_at ? integer_slots : fraction_slots).push_back(c);
  }
  if (integer_slots.empty() && point_at == std::string_view::npos) return std::string(pattern);

  Decimal d = ToDecimal(value);
  if (percent && !d.IsZero()) d.point += 2;
  const int fraction_count = static_cast<int>(fraction_slots.size());
  RoundToFraction(d, fraction_count);

  std::string integer = IntegerDigits(d);
  const std::size_t first_zero = integer_slots.find('0');
  if (first_zero != std::string::npos) {
    const std::size_t minimum = integer_slots.size() - first_zero;
    if (integer.size() < minimum) integer.insert(0, minimum - integer.size(), '0');
  }
  std::string fraction = FractionDigits(d, fraction_count);
  std::size_t fraction_shown = fraction.size();
  while (fraction_shown > 0 && fraction_slots[fraction_shown - 1] == '#' &&
         fraction[fraction_shown - 1] == '0') {
    --fraction_shown;
  }

  std::string out = d.negative && !d.IsZero() ? "-" : "";
  const std::size_t slots = integer_slots.size();
  std::size_t integer_slot = 0;
  std::size_t fraction_slot = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    const bool in_integer = point_at == std::string_view::npos || i < point_at;
    if (i == point_at) {
      if (slots == 0) out += integer;  // no integer digits in the pattern: digits go here
      out += '.';
    } else if (IsDigitSlot(c) && in_integer) {
      // Slot j (from the left) holds the digit of weight 10^(slots - 1 - j); the first
      // slot also takes every digit the pattern has no slot for.
      const std::size_t from_right = slots - 1 - integer_slot;
      if (integer_slot == 0 && integer.size() > slots) out += integer.substr(0, integer.size() - slots);
      if (from_right < integer.size()) out += integer[integer.size() - 1 - from_right];
      ++integer_slot;
    } else if (IsDigitSlot(c)) {
      if (fraction_slot < fraction_shown) out += fraction[fraction_slot];
      ++fraction_slot;
    } else {
      out += c;
    }
  }
  return out;
}

char* WriteFixed(char* out, double value, int decimals) {
  constexpr std::array<double, 10> kScale = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  constexpr double kFastBelow = 0x1p40;  // scaled values below this carry an error under 1e-4
  constexpr double kNearHalf = 1e-3;     // nearer a half than this: decided on the decimal text
  decimals = std::clamp(decimals, 0, 9);
  const double scaled = std::abs(value) * kScale[static_cast<std::size_t>(decimals)];
  // Below 2^40 (and not NaN) the cut-off whole part is the floor.
  const auto whole = scaled < kFastBelow ? static_cast<std::uint64_t>(scaled) : 0;
  const double above = scaled - static_cast<double>(whole);
  // Away from a half, the scaled binary value rounds as its shortest decimal text does; a value
  // near a half, or beyond the fast range, goes the exact way.
  if (!(scaled < kFastBelow) || std::abs(above - 0.5) < kNearHalf) {
    const std::string text = FormatPattern(
        value, decimals == 0 ? "0" : "0." + std::string(static_cast<std::size_t>(decimals), '0'));
    const std::size_t size = std::min(text.size(), kMaxFixedChars);
    std::memcpy(out, text.data(), size);
    return out + size;
  }
  const std::uint64_t units = whole + (above > 0.5 ? 1 : 0);
  if (value < 0 && units != 0) *out++ = '-';
  switch (decimals) {
    case 0:
      return WriteUnits<0>(out, units);
    case 1:
      return WriteUnits<1>(out, units);
    case 2:
      return WriteUnits<2>(out, units);
    case 3:
      return WriteUnits<3>(out, units);
    case 4:
      return WriteUnits<4>(out, units);
    case 5:
      return WriteUnits<5>(out, units);
    case 6:
      return WriteUnits<6>(out, units);
    case 7:
      return WriteUnits<7>(out, units);
    case 8:
      return WriteUnits<8>(out, units);
    default:
      return WriteUnits<9>(out, units);
  }
}

char* WriteWhole(char* out, std::int64_t value, int digits) {
  const std::uint64_t magnitude =
      value < 0 ? static_cast<std::uint64_t>(-(value + 1)) + 1 : static_cast<std::uint64_t>(value);
  if (value < 0) *out++ = '-';
  const int width = std::max(DigitCount(magnitude), digits);  // padded with zeros
  WriteDigits(out + width, magnitude, width);
  return out + width;
}

void AppendFixed(std::string& out, double value, int decimals) {
  char text[kMaxFixedChars];
  out.append(text, WriteFixed(text, value, decimals));
}

void AppendWhole(std::string& out, std::int64_t value, int digits) {
  const std::size_t at = out.size();
  out.resize(at + std::max<std::size_t>(kMaxWholeChars, 1 + static_cast<std::size_t>(std::max(digits, 0))));
  out.resize(static_cast<std::size_t>(WriteWhole(out.data() + at, value, digits) - out.data()));
}

std::string FormatGeneral(double value) {
  if (!std::isfinite(value)) return NonFinite(value);
  std::string text;
  AppendDecimalGeneral(text, ToDecimal(value), 15);
  return text;
}

std::string FormatGeneralSingle(float value) {
  if (!std::isfinite(value)) return NonFinite(static_cast<double>(value));
  std::string text;
  AppendDecimalGeneral(text, ToDecimal(value), 7);
  return text;
}

void AppendCGeneral(std::string& out, double value, int significant) {
  if (std::isnan(value)) {
    out += std::signbit(value) ? "-NAN" : "NAN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-INF" : "INF";
    return;
  }
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general,
                                    std::clamp(significant, 1, 17));
  for (char* c = text; c != result.ptr; ++c) {
    if (*c == 'e') *c = 'E';
  }
  out.append(text, result.ptr);
}

std::string FormatCGeneral(double value, int significant) {
  std::string text;
  AppendCGeneral(text, value, significant);
  return text;
}

void AppendField(std::string& line, std::string_view text) {
  line += text;
  line += ',';
}

void AppendPrintNumber(std::string& line, double value) {
  const std::size_t start = line.size();
  line += ' ';
  if (std::isfinite(value)) {
    AppendDecimalGeneral(line, ToDecimal(value), 15);
  } else {
    line += NonFinite(value);
  }
  FinishPrintItem(line, start);
}

PrintLine& PrintLine::Number(double value) {
  AppendPrintNumber(line_, value);
  return *this;
}

PrintLine& PrintLine::SingleNumber(float value) {
  const std::size_t start = line_.size();
  line_ += ' ';
  line_ += FormatGeneralSingle(value);
  FinishPrintItem(line_, start);
  return *this;
}

PrintLine& PrintLine::Text(std::string_view text) {
  line_ += text;
  return *this;
}

PrintLine& PrintLine::NextZone() {
  constexpr std::size_t kZone = 14;
  line_.resize((line_.size() / kZone + 1) * kZone, ' ');
  return *this;
}

std::optional<double> ParseNumber(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars would also take "inf", "nan" and a second sign; only digits or a point may
  // start the number itself.
  if (text.empty() || !((text.front() >= '0' && text.front() <= '9') || text.front() == '.')) {
    return std::nullopt;
  }
  double value = 0.0;
  const char* const end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (result.ptr != end) return std::nullopt;
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond the range, or too small for it: only the general form of the largest double
    // (or a longer text of no larger value) is taken.
    long double wide = 0.0L;
    const auto again = std::from_chars(text.data(), end, wide, std::chars_format::general);
    if (again.ec != std::errc() || again.ptr != end || !(wide > std::numeric_limits<double>::max()) ||
        wide > kLargestDoubleWritten) {
      return std::nullopt;
    }
    value = std::numeric_limits<double>::max();
  } else if (result.ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<float> ParseSingle(std::string_view text) {
  const std::optional<double> value = ParseNumber(text);
  if (!value) return std::nullopt;
  constexpr auto kLargest = static_cast<double>(std::numeric_limits<float>::max());
  const double magnitude = std::fabs(*value);
  if (magnitude > kLargestSingleWritten) return std::nullopt;
  if (magnitude > kLargest)
    return std::signbit(*value) ? -std::numeric_limits<float>::max() : std::numeric_limits<float>::max();
  return static_cast<float>(*value);
}

std::optional<std::int16_t> ParseInt16(std::string_view text) {
  const std::optional<double> value = ParseNumber(text);
  if (!value) return std::nullopt;
  return ToInt16(*value);
}

std::optional<std::uint8_t> ParseByte(std::string_view text) {
  const std::optional<double> value = ParseNumber(text);
  if (!value) return std::nullopt;
  return ToByte(*value);
}

}  // namespace quorv::common
