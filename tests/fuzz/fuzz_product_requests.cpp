// The sub-image request file and the zonal plot file, both read from the same bytes. Invariants:
// each reads whole or is refused with InputError naming the file; a request has finite values
// and half sizes of 0 or more; plots are at most 1000, each with an id from 1 to 255 and a radius
// of 0 or more; a request's box, cut from the fuzz root's test image, lies inside its raster.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "fuzz_support.h"
#include "photogrammetry/image_header.h"
#include "products/sub_images.h"
#include "products/zonal_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  fuzz::Root();
  const std::filesystem::path file = fuzz::WriteProgramFile(
      "c:\\data\\request.txt", std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    const products::SubImageRequest request = products::ReadSubImageRequest(file);
    QUORV_FUZZ_CHECK(std::isfinite(request.X) && std::isfinite(request.Z) && request.BuffEW >= 0.0 &&
                         request.BuffNS >= 0.0,
                     "a request holds finite values and half sizes of 0 or more");
    common::TextItemReader reader =
        common::TextItemReader::FromFile(common::MapPath("c:\\data\\scene\\img1101.hdr"));
    const photogrammetry::ImageRecord image = photogrammetry::ReadImageHeader(reader);
    const common::OrRefusal<products::SubImageBox> box =
        products::SubImageBoxOf(0, image, photogrammetry::ComputeRotationMatrix(image), request);
    if (box) {
      QUORV_FUZZ_CHECK(box->left >= 0 && box->top >= 0 && box->width >= 1 && box->height >= 1 &&
                           box->left + box->width <= 64 && box->top + box->height <= 48,
                       "a sub-image box lies inside the raw raster");
    }
  } catch (const common::InputError& error) {
    QUORV_FUZZ_CHECK(error.file() == file.string(), "a request error names the file");
  }
  try {
    const std::vector<products::ZonalPlot> plots = products::ReadZonalPlots(file);
    QUORV_FUZZ_CHECK(plots.size() <= products::kMaxZonalPlots, "at most 1000 plots");
    for (const products::ZonalPlot& plot : plots) {
      QUORV_FUZZ_CHECK(plot.id >= 1 && plot.id <= 255 && plot.radius >= 0.0 && std::isfinite(plot.radius),
                       "a plot has a label id and a radius");
    }
  } catch (const common::InputError& error) {
    QUORV_FUZZ_CHECK(error.file() == file.string(), "a plot file error names the file");
  }
  return 0;
}
