// The tree list and its writer. Invariants: a tree saved to any existing list reads back as one
// more row after the old ones (whole numbers exact, coordinates within their written hundredths),
// and the old lines read as before.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "photogrammetry/lk_tree.h"

namespace {

using namespace quorv;

// Both WriteProgramFile and SaveLkTree get this one name, so the save meets the fuzzed bytes as
// its existing list.
constexpr std::string_view kFile = "c:\\data\\LK_trees.txt";

// Exact equality is right here because both rows come from the same parser reading the same old
// text; no rounding lies between them.
bool Same(const photogrammetry::LkTreeRow& a, const photogrammetry::LkTreeRow& b) {
  return a.RecordTag == b.RecordTag && a.ObservationNumber == b.ObservationNumber && a.Species == b.Species &&
         a.X == b.X && a.Y == b.Y && a.Z == b.Z && a.CrownParamC == b.CrownParamC;
}

// half_digit is half a unit of the last written decimal: 12.344 written as 12.34 is off by 0.004,
// within 0.005. The relative term leaves room for double rounding at large values, 1e-6 at 1e9.
bool Near(double read, double saved, double half_digit) {
  return std::fabs(read - saved) <= half_digit + std::fabs(saved) * 1e-15;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Root();
  FuzzedDataProvider provider(data, size);
  photogrammetry::PointDataRecord record;
  record.RecordTag = provider.ConsumeIntegral<std::int32_t>();
  record.ObservationNumber = provider.ConsumeIntegral<std::int16_t>();
  record.Species = provider.ConsumeIntegral<std::uint8_t>();
  // The bounded ranges keep NaN and infinity out of the record; Near could not hold for a NaN.
  record.X = provider.ConsumeFloatingPointInRange(-1e9, 1e9);
  record.Y = provider.ConsumeFloatingPointInRange(-1e9, 1e9);
  record.Z = provider.ConsumeFloatingPointInRange(-1e6, 1e6);
  record.TreeHeight = provider.ConsumeFloatingPointInRange(-1e4f, 1e4f);
  record.CrownParamC = provider.ConsumeFloatingPointInRange(-1e6, 1e6);
  // Copied before SaveLkTree receives the record, so the comparison below holds to the values as
  // they were drawn.
  const photogrammetry::PointDataRecord saved_record = record;
  const std::string before = provider.ConsumeRemainingBytesAsString();

  // The fuzzed text need not be a well-formed list: what the parser makes of it before the save is
  // the baseline for the checks after it.
  const common::ListRows<photogrammetry::LkTreeRow> old_list = photogrammetry::ParseLkTrees(before);
  const std::filesystem::path file = fuzz::WriteProgramFile(kFile, before);
  photogrammetry::TreeFlags flags{true, true};
  QUORV_FUZZ_CHECK(photogrammetry::SaveLkTree(kFile, record, flags).saved(), "a tree is saved");
  const common::ListRows<photogrammetry::LkTreeRow> new_list =
      photogrammetry::ParseLkTrees(fuzz::ReadFile(file));

  // An old text without a final line break is the hard case: a new row joined to that unfinished
  // line would break this count or the next.
  QUORV_FUZZ_CHECK(new_list.rows.size() == old_list.rows.size() + 1, "a saved tree is one more row");
  QUORV_FUZZ_CHECK(new_list.skipped_lines == old_list.skipped_lines, "saving a tree spoils no line");
  for (std::size_t k = 0; k < old_list.rows.size(); ++k) {
    QUORV_FUZZ_CHECK(Same(new_list.rows[k], old_list.rows[k]), "the old rows read as before");
  }
  const photogrammetry::LkTreeRow& last = new_list.rows.back();
  QUORV_FUZZ_CHECK(last.RecordTag == saved_record.RecordTag &&
                       last.ObservationNumber == saved_record.ObservationNumber &&
                       last.Species == saved_record.Species,
                   "the saved tree's whole numbers read back exactly");
  // Coordinates and height are held to half a hundredth, CrownParamC to half of its fourth
  // decimal. The height's extra 1e-3 covers its float precision, as neighbouring floats near 1e4
  // lie about 0.00098 apart.
  QUORV_FUZZ_CHECK(Near(last.X, saved_record.X, 0.005) && Near(last.Y, saved_record.Y, 0.005) &&
                       Near(last.Z, saved_record.Z, 0.005) &&
                       Near(last.TreeHeight, saved_record.TreeHeight, 0.005 + 1e-3) &&
                       Near(last.CrownParamC, saved_record.CrownParamC, 0.00005),
                   "the saved tree's values read back within their written digits");
  return 0;
}
