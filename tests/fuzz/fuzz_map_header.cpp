// The map header and the view of its raster. Invariants: a header reads whole or is refused with
// InputError naming it; a header that reads gives positive counts; any view of it, at any zoom
// the window allows, renders to a bitmap of exactly its picture's size and reads nothing outside
// the raster file (the fuzz root's 64 x 48 test raster, 1024 colour pixels).

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/paths.h"
#include "fuzz_support.h"
#include "products/map_view.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  fuzz::Root();
  const std::filesystem::path file = fuzz::WriteProgramFile(
      "c:\\data\\map.hdr", std::string_view(reinterpret_cast<const char*>(data), size));
  products::MapHeaderRecord header;
  try {
    header = products::ReadMapHeader(file);
  } catch (const common::InputError& error) {
    QUORV_FUZZ_CHECK(error.file() == file.string(), "a map header error names the header");
    return 0;
  }
  QUORV_FUZZ_CHECK(header.ColumnCount >= 1 && header.RowCount >= 1, "a map has columns and rows");
  try {
    (void)products::CheckedMapRaster(header);
  } catch (const common::InputError&) {
  }
  // Views of the test raster taken as this map, whatever it really holds.
  const viewer::RawRaster raster = products::OpenMapRaster(header, common::MapPath("c:\\data\\r.raw"));
  products::MapViewRecord view;
  products::FitMapPictureToForm(view, 20.0 + header.SpareByte % 64, 14.0 + header.SpareByte / 4);
  const auto px = static_cast<std::int32_t>(std::fmod(header.OriginEast, 100000.0));
  const auto py = static_cast<std::int32_t>(std::fmod(header.OriginNorth, 100000.0));
  for (const int shift : {1, 1, 2, 2, 2, 2, 4}) {
    products::MapClick(view, header, shift, px, py);
    QUORV_FUZZ_CHECK(view.MapZoom >= products::kMinMapZoom && view.MapZoom <= products::kMaxMapZoom,
                     "the zoom stays within its bounds");
    const std::vector<std::uint8_t> bmp = products::RenderMapViewToBmp(view, header, raster);
    // Rows of three bytes a pixel, padded to whole 4-byte units.
    const std::size_t row_bytes = (static_cast<std::size_t>(view.PictureWidth) * 3u + 3u) / 4u * 4u;
    QUORV_FUZZ_CHECK(bmp.size() == 54u + row_bytes * static_cast<std::size_t>(view.PictureHeight),
                     "a view's bitmap has its picture's size");
    (void)products::MapPixelToGround(view, header, px, py);
  }
  return 0;
}
