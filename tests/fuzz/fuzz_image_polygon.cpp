// The camera polygon file the grid matching reads. Invariants: a polygon that reads is written
// (one "x,y" line per vertex) and reads back as many vertices, written again the same; a refusal names the
// file; every height picks a mark entry 1 to 64; the inside test of the vertices read answers 0
// or 1 for any point.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "common/errors.h"
#include "common/number_format.h"
#include "fuzz_support.h"
#include "heightmodels/tin_lookup.h"
#include "surfacematch/grid_matching.h"
#include "surfacematch/image_polygon.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  FuzzedDataProvider provider(data, size);
  const double z = provider.ConsumeFloatingPoint<double>();
  const int entry = surfacematch::PolygonMarkEntry(z);
  QUORV_FUZZ_CHECK(entry >= 1 && entry <= 64, "a height picks a mark entry from 1 to 64");
  const double px = provider.ConsumeFloatingPoint<double>();
  const double py = provider.ConsumeFloatingPoint<double>();

  surfacematch::ImagePolygon polygon;
  try {
    polygon = surfacematch::ParseImagePolygon(provider.ConsumeRemainingBytesAsString(), "IMA_polyline.txt");
  } catch (const common::InputError& error) {
    QUORV_FUZZ_CHECK(error.file() == "IMA_polyline.txt", "a polygon error names the file");
    return 0;
  }
  const auto write = [](const surfacematch::ImagePolygon& vertices) {
    std::string text;
    for (const auto& vertex : vertices) {
      text += common::FormatGeneral(vertex.X) + "," + common::FormatGeneral(vertex.Y) + "\r\n";
    }
    return text;
  };
  // The general format keeps 15 digits: what it wrote once reads and writes back unchanged.
  const std::string written = write(polygon);
  const surfacematch::ImagePolygon again = surfacematch::ParseImagePolygon(written, "written.txt");
  QUORV_FUZZ_CHECK(again.size() == polygon.size(), "a written polygon has as many vertices");
  QUORV_FUZZ_CHECK(write(again) == written, "a written polygon reads back");
  const int inside = heightmodels::InsidePolygon(polygon, static_cast<int>(polygon.size()), {px, py});
  QUORV_FUZZ_CHECK(inside == 0 || inside == 1, "the inside test answers 0 or 1");
  return 0;
}
