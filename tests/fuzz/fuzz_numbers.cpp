// The number parser and the number writers. Invariants: a typed number that is accepted writes
// a text that reads back, and every finite value written in the general forms reads back to a
// value whose text is the same; a pattern's text reads back within half its last digit.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "common/conversions.h"
#include "common/number_format.h"
#include "fuzz_support.h"

namespace {

using namespace quorv::common;

void CheckGeneral(double value) {
  if (!std::isfinite(value)) return;
  const std::string text = FormatGeneral(value);
  const std::optional<double> back = ParseNumber(text);
  QUORV_FUZZ_CHECK(back.has_value(), "the general form of a finite double reads back");
  QUORV_FUZZ_CHECK(FormatGeneral(*back) == text, "the general form reads back to the same text");
}

void CheckSingle(float value) {
  if (!std::isfinite(value)) return;
  const std::string text = FormatGeneralSingle(value);
  const std::optional<float> back = ParseSingle(text);
  QUORV_FUZZ_CHECK(back.has_value(), "the single general form of a finite float reads back");
  QUORV_FUZZ_CHECK(FormatGeneralSingle(*back) == text, "the single general form reads back to the same text");
}

void CheckPattern(double value, const std::string& pattern) {
  if (!std::isfinite(value) || std::fabs(value) > 1e300) return;
  // Digit patterns with one point at most (a second point is text); the empty pattern is the
  // general form, checked above.
  if (pattern.empty() || pattern.find_first_not_of("0#.") != std::string::npos ||
      std::count(pattern.begin(), pattern.end(), '.') > 1) {
    return;
  }
  const std::string text = FormatPattern(value, pattern);
  if (text.find_first_of("0123456789") == std::string::npos) return;  // "#" writes 0 as ""
  const std::optional<double> back = ParseNumber(text);
  QUORV_FUZZ_CHECK(back.has_value(), "a pattern's digits read back as a number");
  const std::size_t point = pattern.find('.');
  const double fraction = point == std::string::npos ? 0.0 : static_cast<double>(pattern.size() - point - 1);
  const double tolerance = 0.5 * std::pow(10.0, -fraction) * (1 + 1e-9) + std::fabs(value) * 1e-15;
  QUORV_FUZZ_CHECK(std::fabs(*back - value) <= tolerance, "a pattern's text lies within half its last digit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  double raw_double = 0.0;
  float raw_float = 0.0f;
  if (size >= sizeof raw_double) std::memcpy(&raw_double, data, sizeof raw_double);
  if (size >= sizeof raw_float) std::memcpy(&raw_float, data + size - sizeof raw_float, sizeof raw_float);
  const std::string pattern = provider.ConsumeRandomLengthString(16);
  const std::string text = provider.ConsumeRemainingBytesAsString();

  CheckGeneral(raw_double);
  CheckSingle(raw_float);
  CheckPattern(raw_double, pattern);
  (void)FormatPattern(raw_double, pattern);

  // Typed text: what is accepted survives its own write and read.
  if (const std::optional<double> value = ParseNumber(text)) {
    QUORV_FUZZ_CHECK(std::isfinite(*value), "a parsed number is finite");
    CheckGeneral(*value);
    CheckPattern(*value, pattern);
    (void)PrintLine().Number(*value).NextZone().str();
  }
  if (const std::optional<float> value = ParseSingle(text)) CheckSingle(*value);
  if (const std::optional<std::int16_t> whole = ParseInt16(text)) {
    QUORV_FUZZ_CHECK(ParseInt16(FormatGeneral(*whole)) == whole, "a 16-bit answer reads back");
  }
  if (const std::optional<std::uint8_t> byte = ParseByte(text)) {
    QUORV_FUZZ_CHECK(ParseByte(FormatGeneral(*byte)) == byte, "a byte answer reads back");
  }
  return 0;
}
