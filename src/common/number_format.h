#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorv::common {

// Number texts of the program. None of these goes through the C locale: the decimal
// separator is always ".".

// A value written with a number pattern:
//   "0"  a digit that is always written (padding with zeros: "00000" writes 12 as 00012),
//   "#"  a digit written only when significant ("#.00" writes 0.5 as .50, 0 as .00,
//        -0.456 as -.46; "#" writes 0 as an empty text; a "#" after the point drops a
//        trailing zero: "0.##" writes 2.5 as 2.5 and 2 as "2."),
//   "."  the decimal point (the first one; it is always written),
//   "%"  multiplies the value by 100 and is written where it stands,
// and every other character is copied as it stands (" m", " um", "_"). Integer digits
// beyond the pattern's own are written in front of its first digit. The value is rounded
// to the pattern's last digit with halves away from zero, judged on the shortest decimal
// text of the double (2.675 with "0.00" gives 2.68), and a value that rounds to zero gets
// no minus sign. A minus sign goes in front of everything else. NaN and infinities are
// written "NaN", "Inf" and "-Inf"; an empty pattern gives the general form.
std::string FormatPattern(double value, std::string_view pattern);

// FormatPattern with the pattern "0." and `decimals` zeros ("0.00" for 2; "0" for 0), appended
// to `out`: at least one digit before the point, exactly `decimals` after it. The same text as
// FormatPattern, made without allocating for the values of everyday size (lines of millions of
// numbers). `decimals` from 0 to 9.
void AppendFixed(std::string& out, double value, int decimals);

// FormatPattern of a whole number with a pattern of `digits` zeros ("000" for 3), appended to
// `out`: at least `digits` digits, padded with zeros, a minus sign in front of a negative value.
void AppendWhole(std::string& out, std::int64_t value, int digits);

// The same texts written into a buffer of the caller's own, for text of millions of numbers:
// each writes its text at `out` and returns the end of it. WriteFixed needs room for
// kMaxFixedChars characters (the largest double with 9 decimals); WriteWhole for
// kMaxWholeChars, or 1 + `digits` when that is more.
inline constexpr std::size_t kMaxFixedChars = 320;
inline constexpr std::size_t kMaxWholeChars = 20;
char* WriteFixed(char* out, double value, int decimals);
char* WriteWhole(char* out, std::int64_t value, int digits);

// The general number form: at most 15 significant digits (halves away from zero on the
// shortest decimal text), no trailing zeros and no trailing point, "." as the decimal
// point, a zero before the point below 1 ("0.5", "-0.5"), no grouping. Exponent form for
// magnitudes below 1E-4 and from 1E+15 on: "1E-05", "1.5E+15", "-2.25E-07" (at least two
// exponent digits). 0 is "0".
std::string FormatGeneral(double value);

// The same for single-precision values with 7 significant digits; the exponent form has the
// same bounds, so 16777216 is written 16777220 and 1E+15 is the first exponent form.
std::string FormatGeneralSingle(float value);

// A value as C's "%.<significant>G" conversion writes it in the C locale: the value rounded to
// `significant` digits (1 .. 17) from its exact binary value, trailing zeros and a trailing
// point dropped, exponent form ("1.5E-05", "1E+15") when the exponent is below -4 or not
// below `significant`, a zero before the point below 1, "-0" for negative zero. NaN and
// infinities are written "NAN", "INF" and "-INF".
std::string FormatCGeneral(double value, int significant);
// The same appended to `out`, without allocating beyond its growth.
void AppendCGeneral(std::string& out, double value, int significant);

// Appends one field of a comma-separated record line: the text and ",".
void AppendField(std::string& line, std::string_view text);

// One line of print-statement text, items written in print zones. A number goes in its
// general form with a blank in the sign place of a non-negative value (a minus sign
// otherwise) and one trailing blank; as a print statement writes it, a magnitude below 1
// has no zero before the point (" .5 ", "-.25 "). Columns are counted in bytes.
class PrintLine {
 public:
  PrintLine& Number(double value);
  // A single-precision value, in its 7-digit general form.
  PrintLine& SingleNumber(float value);
  // Text exactly as given, without quotes.
  PrintLine& Text(std::string_view text);
  // Pads with blanks to the start of the next 14-column print zone (columns 1, 15, 29 ...
  // counted from 1). Always moves forward: at column 1 it moves to column 15, and an item
  // that reached into a zone pushes the next one to the zone after it.
  PrintLine& NextZone();
  const std::string& str() const { return line_; }

 private:
  std::string line_;
};

// PrintLine::Number's item appended to `line` (no zone padding), made without allocating beyond
// the line's growth: for files of many numbers.
void AppendPrintNumber(std::string& line, double value);

// A decimal number as typed: blanks (and tabs) around it, an optional sign, digits with an
// optional decimal point, an optional exponent (e or E, optional sign). No value for an
// empty text, "inf", "nan", hexadecimal, trailing characters or a value out of the double
// range. The general form rounds the largest doubles up to 1.79769313486232E+308, beyond the
// range: a magnitude up to that text reads as the largest double, so every number written in
// general form reads back.
std::optional<double> ParseNumber(std::string_view text);

// ParseNumber for a single-precision value: no value beyond the single range, except that a
// magnitude up to 3.402824E+38 (the largest single in its general form) reads as the largest
// single.
std::optional<float> ParseSingle(std::string_view text);

// A typed whole number of a 16-bit field (a dialog box, a prompt): ParseNumber, then the
// nearest whole number, halves to the even neighbour, as ToInt16 takes it (2.5 is 2, 3.5 is
// 4). No value when the text is not a number or the result is outside the range.
std::optional<std::int16_t> ParseInt16(std::string_view text);
// The same for a byte field (0 .. 255), as ToByte takes it.
std::optional<std::uint8_t> ParseByte(std::string_view text);

}  // namespace quorv::common
