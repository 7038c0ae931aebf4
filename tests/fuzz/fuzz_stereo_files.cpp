// The stereo window's overlay files: line, floating-text, point and flight-point files.
// Invariants: each reads whole or is refused with an InputError naming the file; the polylines of
// a line file hold every record that is not a marker, in order; a flight point's frame is a file
// below the data root.

#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/paths.h"
#include "fuzz_support.h"
#include "products/stereo_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  fuzz::Root();
  const std::string content(reinterpret_cast<const char*>(data), size);
  const auto guarded = [](const char* file, auto read) {
    try {
      read();
    } catch (const common::InputError& error) {
      QUORV_FUZZ_CHECK(error.file() == file, "a refusal names the file");
    }
  };
  guarded("lines.txt", [&] {
    const std::vector<products::XyzRecord> records = products::ParseStereoLineFile(content, "lines.txt");
    std::vector<products::XyzRecord> drawn;
    for (const auto& polyline : products::StereoPolylines(records)) {
      QUORV_FUZZ_CHECK(!polyline.empty(), "a polyline holds a record");
      drawn.insert(drawn.end(), polyline.begin(), polyline.end());
    }
    std::vector<products::XyzRecord> expected;
    for (const products::XyzRecord& r : records) {
      if (r.X != 0.0) expected.push_back(r);
    }
    QUORV_FUZZ_CHECK(drawn == expected, "the polylines hold every record but the markers");
  });
  guarded("text.txt", [&] { (void)products::ParseFloatingTextFile(content, "text.txt"); });
  guarded("points.txt", [&] { (void)products::ParseStereoPointFile(content, "points.txt"); });
  guarded("flightpoints.txt", [&] {
    for (const products::FlightPoint& point : products::ParseFlightPointsFile(content, "flightpoints.txt")) {
      const std::filesystem::path frame = common::MapPath(products::FrameFileName(point.id), fuzz::Root());
      QUORV_FUZZ_CHECK(fuzz::InsideRoot(frame), "a frame lies below the data root");
    }
  });
  return 0;
}
