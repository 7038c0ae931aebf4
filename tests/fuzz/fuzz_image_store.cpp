// Grey windows cut from a raw raster through the image store. The raster bytes are the input's;
// the image record's raw size, colour flag, offsets and full height, and the cuts (by origin or
// around a full-image position) come from the input's end. Invariants: a refused cut names its
// reason and leaves the output as it was; an accepted cut lies inside the raster and the file and
// holds exactly the window's bytes of the file (the middle byte of a colour pixel); the same cut
// through the region of every cut's window gives the store's answer, bytes and reason alike.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "photogrammetry/image_record.h"
#include "viewer/image_store.h"

namespace {

// A raster size as a header may give it: mostly whole, sometimes anything.
double RasterEdge(FuzzedDataProvider& provider) {
  return provider.ConsumeBool() ? provider.ConsumeIntegralInRange(-2, 300)
                                : provider.ConsumeFloatingPointInRange(-2.0, 300.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  fuzz::Root();
  FuzzedDataProvider provider(data, size);
  photogrammetry::ImageRecord record;
  record.RawImagePath = provider.ConsumeBool() ? "c:\\data\\Scene\\fuzz.raw" : "c:\\data\\Scene\\missing.raw";
  record.ColourFlag = provider.ConsumeIntegralInRange<std::uint8_t>(0, 2);
  record.RawWidth = RasterEdge(provider);
  record.RawHeight = RasterEdge(provider);
  record.ColumnOffset = provider.ConsumeFloatingPointInRange(-400.0, 400.0);
  record.RowOffset = provider.ConsumeFloatingPointInRange(-400.0, 400.0);
  record.FullHeight = provider.ConsumeIntegral<std::int16_t>();

  struct CutCase {
    bool around;
    int image;
    viewer::WindowOrigin origin;
    double col;
    double row_up;
    int w;
    int h;
  };
  std::vector<CutCase> cuts(provider.ConsumeIntegralInRange<std::size_t>(1, 4));
  for (CutCase& cut : cuts) {
    cut.around = provider.ConsumeBool();
    cut.image = provider.ConsumeIntegralInRange(-1, 1);
    cut.origin = {provider.ConsumeIntegralInRange<std::int64_t>(-40, 340),
                  provider.ConsumeIntegralInRange<std::int64_t>(-40, 340)};
    cut.col = provider.ConsumeFloatingPoint<double>();
    if (provider.ConsumeBool()) cut.col = provider.ConsumeFloatingPointInRange(-400.0, 800.0);
    cut.row_up = provider.ConsumeFloatingPoint<double>();
    if (provider.ConsumeBool()) cut.row_up = provider.ConsumeFloatingPointInRange(-400.0, 800.0);
    cut.w = provider.ConsumeIntegralInRange(-2, 70);
    cut.h = provider.ConsumeIntegralInRange(-2, 70);
  }
  const std::string raster = provider.ConsumeRemainingBytesAsString();
  fuzz::WriteProgramFile("c:\\data\\Scene\\fuzz.raw", raster);

  const viewer::ImageStore store(std::span<const photogrammetry::ImageRecord>(&record, 1));
  std::vector<viewer::WindowOrigin> origins;
  for (const CutCase& cut : cuts) {
    if (!cut.around) {
      origins.push_back(cut.origin);
    } else if (const auto around = viewer::WindowOriginAround(record, cut.col, cut.row_up, cut.w, cut.h)) {
      origins.push_back(*around);
    }
  }
  for (const CutCase& cut : cuts) {
    viewer::WindowOrigin origin = cut.origin;
    const common::OrRefusal<std::vector<std::uint8_t>> window =
        cut.around ? store.CutAround(cut.image, cut.col, cut.row_up, cut.w, cut.h)
                   : store.Cut(cut.image, cut.origin, cut.w, cut.h);
    const bool accepted = window.has_value();
    if (cut.around) {
      if (accepted) {
        const std::optional<viewer::WindowOrigin> around =
            viewer::WindowOriginAround(record, cut.col, cut.row_up, cut.w, cut.h);
        QUORV_FUZZ_CHECK(around.has_value(), "an accepted cut around a position has an origin");
        origin = *around;
      }
    }
    const viewer::RegionWindows region(store, cut.image, origins, cut.w, cut.h);
    const common::OrRefusal<std::vector<std::uint8_t>> region_window =
        cut.around ? region.CutAround(cut.col, cut.row_up) : region.Cut(cut.origin);
    QUORV_FUZZ_CHECK(region_window.has_value() == accepted &&
                         (accepted ? *region_window == *window : region_window.reason() == window.reason()),
                     "a cut through a region is the store's cut");
    if (!accepted) {
      QUORV_FUZZ_CHECK(!window.reason().empty(), "a refused cut names its reason");
      continue;
    }
    const std::vector<std::uint8_t>& out = *window;
    QUORV_FUZZ_CHECK(record.RawImagePath.ends_with("fuzz.raw"), "only a present raster is cut");
    QUORV_FUZZ_CHECK(cut.image == 0, "only a loaded image is cut");
    QUORV_FUZZ_CHECK(record.ColourFlag <= 1, "only a grey or colour raster is cut");
    QUORV_FUZZ_CHECK(cut.w >= 1 && cut.h >= 1, "an accepted window is not empty");
    const auto width = static_cast<std::int64_t>(record.RawWidth);
    const auto height = static_cast<std::int64_t>(record.RawHeight);
    QUORV_FUZZ_CHECK(static_cast<double>(width) == record.RawWidth &&
                         static_cast<double>(height) == record.RawHeight && width > 0 && height > 0,
                     "only a raster of a positive whole size is cut");
    QUORV_FUZZ_CHECK(origin.column >= 0 && origin.row >= 0 && origin.column + cut.w <= width &&
                         origin.row + cut.h <= height,
                     "an accepted window lies inside the raster");
    const std::int64_t bytes_per_pixel = record.ColourFlag == 1 ? 3 : 1;
    QUORV_FUZZ_CHECK(
        (origin.row + cut.h) * width * bytes_per_pixel <= static_cast<std::int64_t>(raster.size()),
        "an accepted window lies inside the file");
    QUORV_FUZZ_CHECK(out.size() == static_cast<std::size_t>(cut.w) * static_cast<std::size_t>(cut.h),
                     "an accepted window holds w x h bytes");
    for (int k = 0; k < cut.h; ++k) {
      for (int j = 0; j < cut.w; ++j) {
        const std::int64_t at =
            ((origin.row + k) * width + origin.column + j) * bytes_per_pixel + (bytes_per_pixel == 3 ? 1 : 0);
        QUORV_FUZZ_CHECK(out[static_cast<std::size_t>(k * cut.w + j)] ==
                             static_cast<std::uint8_t>(raster[static_cast<std::size_t>(at)]),
                         "every window byte is the file's byte of its pixel");
      }
    }
  }
  return 0;
}
