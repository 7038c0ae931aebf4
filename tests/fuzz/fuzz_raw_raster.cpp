// Raw-raster rendering of any window and zoom. The raster bytes are the input's (byte 0xbe taken
// as 0xbd, see tile_check.h); its size, colour flag, window, zooms and tile size come from the
// input's end. Invariants: every tile byte is written, and a tile holds its 3 x size x size bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "common/paths.h"
#include "fuzz_support.h"
#include "tile_check.h"
#include "viewer/pan_window.h"
#include "viewer/tile_render.h"

QUORV_FUZZ_FILL_FRESH_MEMORY

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  fuzz::Root();
  FuzzedDataProvider provider(data, size);
  const double width = provider.ConsumeIntegralInRange(-2, 300);
  const double height = provider.ConsumeIntegralInRange(-2, 300);
  const auto colour_flag = provider.ConsumeIntegralInRange<std::uint8_t>(0, 2);
  viewer::PanWindow window;
  window.first_column = provider.ConsumeIntegralInRange<std::int16_t>(-40, 340);
  window.first_row = provider.ConsumeIntegralInRange<std::int16_t>(-40, 340);
  window.last_column = provider.ConsumeIntegralInRange<std::int16_t>(-40, 340);
  window.last_row = provider.ConsumeIntegralInRange<std::int16_t>(-40, 340);
  if (provider.ConsumeBool()) {  // a window as the program places it
    if (const auto raster = viewer::WholeRasterSize(width, height)) {
      window = viewer::ComputePanWindow(*raster, window.first_column, window.first_row, window.last_column,
                                        window.last_row)
                   .window;
    }
  }
  const double zoom_x = provider.ConsumeFloatingPointInRange(-0.5, 40.0);
  const double zoom_y = provider.ConsumeBool() ? zoom_x : provider.ConsumeFloatingPointInRange(-0.5, 40.0);
  const auto tile_size = provider.ConsumeIntegralInRange<std::int16_t>(-4, 260);
  std::string raster = provider.ConsumeRemainingBytesAsString();
  std::replace(raster.begin(), raster.end(), static_cast<char>(fuzz::kUnwrittenByte), '\xbd');
  const std::filesystem::path file = fuzz::WriteProgramFile("c:\\data\\Scene\\fuzz.raw", raster);

  const viewer::RenderedTile tile =
      viewer::RenderTile(file, colour_flag, width, height, window, zoom_x, zoom_y, tile_size,
                         viewer::MakeGammaTable(viewer::GammaItem::kNone));
  fuzz::CheckTile(tile, tile_size);
  return 0;
}
