// The image header file, as the program takes it: the header is read and the image added to
// the set, checked, and a tile of it rendered about its default centre. Invariants: a header
// that fails to read leaves the set as it was; an added image's raster path never leads out of
// the data root; every byte of the rendered tile is written.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "fuzz_support.h"
#include "photogrammetry/image_set.h"
#include "tile_check.h"
#include "viewer/pan_window.h"
#include "viewer/tile_render.h"

QUORV_FUZZ_FILL_FRESH_MEMORY

namespace {

using namespace quorv;

constexpr std::array<double, 6> kZooms = {1.0, 2.0, 3.7, 0.5, 0.25, 0.1};

void RenderDefaultView(const photogrammetry::ImageRecord& record, FuzzedDataProvider& provider) {
  if (!record.RawImagePath.empty() && record.RawImagePath.front() == '/') return;  // native: not fuzzed
  const std::optional<std::filesystem::path> raw = common::TryMapPath(record.RawImagePath);
  if (raw) QUORV_FUZZ_CHECK(fuzz::InsideRoot(*raw), "a raster path from a header stays inside the data root");
  const auto tile_size = static_cast<std::int16_t>(4 * provider.ConsumeIntegralInRange(1, 32));
  const double zoom = kZooms[provider.ConsumeIntegralInRange<std::size_t>(0, kZooms.size() - 1)];
  viewer::PanWindow window;
  if (const std::optional<viewer::RasterSize> size =
          viewer::WholeRasterSize(record.RawWidth, record.RawHeight)) {
    const std::optional<std::int16_t> edge = viewer::WindowSizeFromZoom(tile_size, zoom);
    if (!edge) return;
    window =
        viewer::ComputePanWindow(*size, record.DefaultCentreColumn, record.DefaultCentreRow, *edge, *edge)
            .window;
  }
  const viewer::RenderedTile tile = viewer::RenderTile(
      raw.value_or(std::filesystem::path()), record.ColourFlag, record.RawWidth, record.RawHeight, window,
      zoom, zoom, tile_size, viewer::MakeGammaTable(viewer::GammaItem::kNone));
  fuzz::CheckTile(tile, tile_size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Root();
  // The whole input is the header; the set it joins and the view are taken from its end.
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  FuzzedDataProvider provider(data, size);
  const int taken = provider.ConsumeIntegralInRange(0, photogrammetry::kMaxViews);

  photogrammetry::ImageSet set;
  std::vector<std::int16_t> kinds(photogrammetry::kImageEntries, 0);
  for (int i = 0; i < taken; ++i) {
    set.ImageRecords[static_cast<std::size_t>(i)].ImageId = 7;
    set.ImageCount = static_cast<std::int16_t>(i + 1);
  }
  const std::filesystem::path file = fuzz::WriteProgramFile("c:\\data\\Scene\\fuzz.hdr", content);
  try {
    common::TextItemReader reader = common::TextItemReader::FromFile(file);
    const std::optional<int> index = photogrammetry::AppendImageFromHeader(set, reader, kinds);
    if (!index) {
      QUORV_FUZZ_CHECK(taken == photogrammetry::kMaxViews, "only a full set refuses an image");
      return 0;
    }
    QUORV_FUZZ_CHECK(*index == taken && set.ImageCount == taken + 1, "an added image is counted once, last");
    const photogrammetry::ImageRecord& record = set.ImageRecords[static_cast<std::size_t>(*index)];
    (void)photogrammetry::CheckImageHeader(*index, record);
    RenderDefaultView(record, provider);
  } catch (const common::InputError&) {
    QUORV_FUZZ_CHECK(set.ImageCount == taken, "a header that fails to read leaves the set as it was");
    QUORV_FUZZ_CHECK(kinds[static_cast<std::size_t>(taken % photogrammetry::kImageEntries)] == 0,
                     "a header that fails to read leaves the image kinds as they were");
  }
  return 0;
}
