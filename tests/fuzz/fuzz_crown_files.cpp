// The crown fitter's correction file. Invariants: corrections that read are three finite values
// and read back from the file as the library writes them ("%12.8f \r\n" lines) to within its 8
// decimals; the file reader gives what the text gives.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "common/least_squares_files.h"
#include "fuzz_support.h"
#include "kernels/least_squares.h"
#include "laser/crown_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  (void)fuzz::Root();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<laser::CrownCorrections> parsed = laser::ParseCrownCorrections(text);
  fuzz::WriteProgramFile(common::kLsCorrectionFile, text);
  const std::optional<laser::CrownCorrections> read = laser::ReadCrownCorrections();
  QUORV_FUZZ_CHECK(read.has_value() == parsed.has_value(), "the file reads as its text parses");
  if (!parsed) return 0;
  QUORV_FUZZ_CHECK(std::isfinite(parsed->a) && std::isfinite(parsed->b) && std::isfinite(parsed->c),
                   "corrections are finite");
  QUORV_FUZZ_CHECK(read->a == parsed->a && read->b == parsed->b && read->c == parsed->c,
                   "the file gives the text's values");
  const std::string written =
      numlib::LsValueLine(parsed->a) + numlib::LsValueLine(parsed->b) + numlib::LsValueLine(parsed->c);
  const std::optional<laser::CrownCorrections> again = laser::ParseCrownCorrections(written);
  QUORV_FUZZ_CHECK(again.has_value(), "written corrections read back");
  QUORV_FUZZ_CHECK(std::abs(again->a - parsed->a) <= 5e-9 * std::max(1.0, std::abs(parsed->a)) &&
                       std::abs(again->b - parsed->b) <= 5e-9 * std::max(1.0, std::abs(parsed->b)) &&
                       std::abs(again->c - parsed->c) <= 5e-9 * std::max(1.0, std::abs(parsed->c)),
                   "written corrections read back to 8 decimals");
  return 0;
}
