// The colour ramp file. Invariants: a ramp that reads is written back (one "r,g,b" line per
// entry) and reads back to the same ramp; every value within a range picks an entry 1 to 64.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "common/errors.h"
#include "common/number_format.h"
#include "fuzz_support.h"
#include "viewer/jet_color_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  FuzzedDataProvider provider(data, size);
  const double value = provider.ConsumeFloatingPoint<double>();
  const double lo = provider.ConsumeFloatingPoint<double>();
  const double hi = provider.ConsumeFloatingPoint<double>();
  const int entry = viewer::JetColorEntry(value, lo, hi);
  QUORV_FUZZ_CHECK(entry >= 1 && entry <= 64, "a value picks a ramp entry from 1 to 64");

  viewer::JetColorMap map;
  try {
    map = viewer::ParseJetColorMap(provider.ConsumeRemainingBytesAsString(), "JetColorMAP.csv");
  } catch (const common::InputError& error) {
    QUORV_FUZZ_CHECK(error.file() == "JetColorMAP.csv", "a ramp error names the file");
    return 0;
  }
  std::string written;
  for (const auto& colour : map) {
    written += common::FormatGeneral(colour.red) + "," + common::FormatGeneral(colour.green) + "," +
               common::FormatGeneral(colour.blue) + "\r\n";
  }
  QUORV_FUZZ_CHECK(viewer::ParseJetColorMap(written, "written.csv") == map, "a written ramp reads back");
  (void)viewer::JetColour(map, value, lo, hi);
  return 0;
}
