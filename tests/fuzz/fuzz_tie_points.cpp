// The tie-point (image observation) file and its line writer. Invariants: a point appended to
// any existing file reads back as one more point after the old ones, as written, and the old
// lines read as before.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "common/number_format.h"
#include "fuzz_support.h"
#include "viewer/click_modes.h"

namespace {

using namespace quorv;

constexpr std::string_view kFile = "c:\\data\\imageobs.txt";

// Compares the doubles exactly, which suits its use here: both points come from the same parser
// reading the same old text.
bool Same(const viewer::TiePoint& a, const viewer::TiePoint& b) {
  return a.image_id == b.image_id && a.point_id == b.point_id && a.column == b.column &&
         a.row_from_top == b.row_from_top;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Root();
  FuzzedDataProvider provider(data, size);
  // The two ids and the two coordinates are drawn first; the remaining bytes become the existing
  // file, which may be empty or stop in the middle of a line.
  const auto image_id = provider.ConsumeIntegral<std::int32_t>();
  const auto point_id = provider.ConsumeIntegral<std::uint32_t>();
  const double column = provider.ConsumeFloatingPointInRange(-1e6, 1e6);
  const double row = provider.ConsumeFloatingPointInRange(-1e6, 1e6);
  const std::string before = provider.ConsumeRemainingBytesAsString();

  // Parsed from memory before the append, as the baseline for the file read back below.
  const common::ListRows<viewer::TiePoint> old_list = viewer::ParseTiePoints(before);
  const std::string line =
      viewer::FormatTiePointLine(image_id, common::FormatGeneral(static_cast<double>(point_id)), column, row);
  const common::ListRows<viewer::TiePoint> new_list =
      viewer::ParseTiePoints(fuzz::AppendedFile(kFile, before, line));

  QUORV_FUZZ_CHECK(new_list.rows.size() == old_list.rows.size() + 1, "an appended point is one more point");
  // Together with the row count this catches a new line that runs into an unfinished last line of
  // the old text.
  QUORV_FUZZ_CHECK(new_list.skipped_lines == old_list.skipped_lines, "appending a point spoils no line");
  for (std::size_t k = 0; k < old_list.rows.size(); ++k) {
    QUORV_FUZZ_CHECK(Same(new_list.rows[k], old_list.rows[k]), "the old points read as before");
  }
  const viewer::TiePoint& last = new_list.rows.back();
  // The ids must match exactly, and a 32-bit id fits a double without loss. Column and row are
  // compared by their general-form text, so digits which that form drops do not count as a
  // difference.
  QUORV_FUZZ_CHECK(last.image_id == image_id && last.point_id == static_cast<double>(point_id) &&
                       common::FormatGeneral(last.column) == common::FormatGeneral(column) &&
                       common::FormatGeneral(last.row_from_top) == common::FormatGeneral(row),
                   "the appended point reads back as written");
  return 0;
}
