// The overlay files: line segments, crown dots, the ground polygon and measured trees.
// Invariants: each reads whole or is refused with InputError, and what was read draws.

#include <cstdint>
#include <string>

#include "common/errors.h"
#include "fuzz_support.h"
#include "viewer/overlay_plots.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  fuzz::Root();
  const std::string content(reinterpret_cast<const char*>(data), size);
  const auto guarded = [](auto read) {
    try {
      read();
    } catch (const common::InputError&) {
    }
  };
  guarded([&] { (void)viewer::ParseLineSegmentFile(content, "lm.txt"); });
  guarded([&] {
    for (const viewer::CrownDot& dot : viewer::ParseRegressionResults(content, "r.txt")) {
      QUORV_FUZZ_CHECK(viewer::CrownDotWidth(dot.size) >= 1, "a crown dot is at least one pixel wide");
    }
  });
  guarded([&] { (void)viewer::ParseGroundPolygon(content, "p.txt"); });
  guarded([&] { (void)viewer::ParseMeasuredTreeFile(content, "m.txt"); });
  return 0;
}
