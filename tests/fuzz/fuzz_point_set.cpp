// The point-data file as the point-set plot reads it, and its writer. Invariants: a point saved
// to any existing file reads back as one more point after the old ones (its id, and X, Y, Z within
// their written hundredths), and the old lines read as before.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "photogrammetry/point_data.h"
#include "viewer/point_set_plot.h"

namespace {

using namespace quorv;

constexpr std::string_view kFile = "c:\\data\\Sarvelun\\Pistedata\\PointData.txt";

bool Same(const viewer::PointSetPoint& a, const viewer::PointSetPoint& b) {
  return a.id == b.id && a.X == b.X && a.Y == b.Y && a.Z == b.Z;
}

bool Near(double read, double saved) { return std::fabs(read - saved) <= 0.005 + std::fabs(saved) * 1e-15; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Root();
  FuzzedDataProvider provider(data, size);
  photogrammetry::PointDataRecord record;
  record.ObservationNumber = provider.ConsumeIntegralInRange<std::int16_t>(0, 32766);
  record.X = provider.ConsumeFloatingPointInRange(2.0, 1e7);
  record.Y = provider.ConsumeFloatingPointInRange(-1e7, 1e7);
  record.Z = provider.ConsumeFloatingPointInRange(-1e4, 1e4);
  record.ImagesUsed = provider.ConsumeIntegralInRange<std::uint8_t>(0, 9);
  for (std::size_t k = 0; k < record.ImagesUsed; ++k) {
    record.ImageId[k] = provider.ConsumeIntegral<std::int32_t>();
    record.Column[k] = provider.ConsumeFloatingPointInRange(0.0f, 40000.0f);
    record.RowUp[k] = provider.ConsumeFloatingPointInRange(0.0f, 40000.0f);
  }
  const std::string before = provider.ConsumeRemainingBytesAsString();

  const viewer::PointSet old_set = viewer::ParsePointSet(before);
  const std::filesystem::path file = fuzz::WriteProgramFile(kFile, before);
  QUORV_FUZZ_CHECK(photogrammetry::AppendPointData(kFile, record).saved(), "a point is saved");
  const viewer::PointSet new_set = viewer::ParsePointSet(fuzz::ReadFile(file));

  QUORV_FUZZ_CHECK(new_set.points.size() == old_set.points.size() + 1, "a saved point is one more point");
  QUORV_FUZZ_CHECK(new_set.unreadable_lines == old_set.unreadable_lines, "saving a point spoils no line");
  for (std::size_t k = 0; k < old_set.points.size(); ++k) {
    QUORV_FUZZ_CHECK(Same(new_set.points[k], old_set.points[k]), "the old points read as before");
  }
  const viewer::PointSetPoint& last = new_set.points.back();
  QUORV_FUZZ_CHECK(last.id == record.ObservationNumber && Near(last.X, record.X) && Near(last.Y, record.Y) &&
                       Near(last.Z, record.Z),
                   "the saved point reads back as saved");
  return 0;
}
