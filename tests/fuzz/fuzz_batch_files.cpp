// The four input files of the batch tools. Invariants: every line is a row or is counted as
// skipped; monoplotting and the pair check count every record they read.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "photogrammetry/batch_tools.h"

// Splits one fuzz input into four texts, parses them as the batch tools' files, and runs
// monoplotting on the first and the pair check on the other three. Both runs take their image
// headers from the same in-memory lookup, and the checks compare the returned counts with the rows
// and lines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  fuzz::Root();
  FuzzedDataProvider provider(data, size);
  // The order of these calls decides which bytes reach which parser, so reordering them changes
  // what a saved input exercises.
  const std::string lines = provider.ConsumeRandomLengthString(4096);
  const std::string points = provider.ConsumeRandomLengthString(4096);
  const std::string observations = provider.ConsumeRandomLengthString(4096);
  // Comes last because it takes everything left, with no 4096 cap.
  const std::string pairs = provider.ConsumeRemainingBytesAsString();
  photogrammetry::ImageRecord camera;
  camera.CameraConstant = 0.1;
  camera.Z0 = 1000.0;
  camera.A1 = camera.B2 = 1e5;
  const photogrammetry::HeaderSource headers =
      [&](const std::string& path) -> std::optional<photogrammetry::ImageRecord> {
    // Path length alone decides the outcome: 0, 3 or 6 characters give no header, while 4 and 5
    // give cameras at X0 = 4 and 5. Paths of equal length share one position, so a pair can have a
    // zero base.
    if (path.size() % 3 == 0) return std::nullopt;
    photogrammetry::ImageRecord record = camera;
    record.X0 = static_cast<double>(path.size());
    return record;
  };
  const auto line_rows = photogrammetry::ParseLineObservations(lines);
  const photogrammetry::MonoplotResult monoplot = photogrammetry::RunMonoplot(line_rows, headers);
  const auto& m = monoplot.counts;
  QUORV_FUZZ_CHECK(m.records_read == line_rows.rows.size(), "every record is counted");
  QUORV_FUZZ_CHECK(m.lines_written <= m.records_read, "no more lines than records");
  const photogrammetry::PairCheckResult check = photogrammetry::RunPairCheck(
      photogrammetry::ParseGroundPoints(points), photogrammetry::ParsePairObservations(observations),
      photogrammetry::ParseStereoPairs(pairs), headers, {});
  QUORV_FUZZ_CHECK(check.counts.lines_written == check.lines.size(), "the lines are counted");
  return 0;
}
