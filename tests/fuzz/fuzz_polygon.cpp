// The pixel polygon file and its line writer. Invariants: a vertex appended to any existing file
// reads back as one more vertex after the old ones (within its written digits), and the old lines
// read as before.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "viewer/click_modes.h"

namespace {

using namespace quorv;

constexpr std::string_view kFile = "c:\\data\\pixel_polygon.txt";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Root();
  FuzzedDataProvider provider(data, size);
  const bool first = provider.ConsumeBool();
  const double column = provider.ConsumeFloatingPointInRange(-1e6, 1e6);
  const double row = provider.ConsumeFloatingPointInRange(-1e6, 1e6);
  const std::string before = provider.ConsumeRemainingBytesAsString();

  const common::ListRows<photogrammetry::XyRecord> old_polygon = viewer::ParsePixelPolygon(before);
  const std::string after =
      fuzz::AppendedFile(kFile, before, viewer::FormatPixelPolygonLine(column, row, first));
  const common::ListRows<photogrammetry::XyRecord> new_polygon = viewer::ParsePixelPolygon(after);

  QUORV_FUZZ_CHECK(new_polygon.rows.size() == old_polygon.rows.size() + 1,
                   "an appended vertex is one more vertex");
  QUORV_FUZZ_CHECK(new_polygon.skipped_lines == old_polygon.skipped_lines,
                   "appending a vertex spoils no line");
  for (std::size_t k = 0; k < old_polygon.rows.size(); ++k) {
    QUORV_FUZZ_CHECK(
        new_polygon.rows[k].X == old_polygon.rows[k].X && new_polygon.rows[k].Y == old_polygon.rows[k].Y,
        "the old vertices read as before");
  }
  const double half_digit = first ? 0.005 : 0.0005;
  const auto& last = new_polygon.rows.back();
  QUORV_FUZZ_CHECK(
      std::fabs(last.X - column) <= half_digit + 1e-9 && std::fabs(last.Y - row) <= half_digit + 1e-9,
      "the appended vertex reads back within its written digits");
  return 0;
}
