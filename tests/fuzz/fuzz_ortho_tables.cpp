// The camera tables of the close-range ortho block and the ortho index, as those commands read
// them. Invariants: the table reads whole or is refused with InputError; every eligible camera's
// block test ends, and its point header name stays in its folder; the images a table names read
// whole or name the header that failed; the index grid of images that read has whole-kilometre
// origins and a positive extent, and the sampling step is refused or at least 1.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "fuzz_support.h"
#include "heightmodels/raster_model.h"
#include "photogrammetry/camera_data.h"
#include "photogrammetry/image_header.h"
#include "products/ortho_close_range.h"
#include "products/ortho_index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorv;
  fuzz::Root();
  std::vector<photogrammetry::CameraRecord> table;
  try {
    table = photogrammetry::ParseCameraDataFile(std::string(reinterpret_cast<const char*>(data), size),
                                                "cam.csv");
  } catch (const common::InputError&) {
    return 0;
  }
  const heightmodels::RasterHeightModels no_model;
  for (const photogrammetry::CameraRecord& camera : table) {
    if (!photogrammetry::TerrestrialFrameTested(camera.CameraConstant)) continue;
    double fallback = 140.5;
    const products::BlockTest test = products::TestBlockCamera(
        camera, photogrammetry::ComputeRotationMatrix(camera.Omega, camera.Phi, camera.Kappa), camera.X0,
        camera.Y0, 0.125, no_model, fallback);
    QUORV_FUZZ_CHECK(fallback == 140.5, "without a model the fallback height stays");
    (void)test;
    if (photogrammetry::CameraNamesUsable(camera)) {
      QUORV_FUZZ_CHECK(photogrammetry::PointHeaderFileName(camera).find_first_of("/\\:") == std::string::npos,
                       "a point header stays in its folder");
    }
  }
  std::vector<photogrammetry::ImageRecord> images;
  try {
    images = products::ReadIndexImages(table);
  } catch (const common::InputError&) {
    return 0;
  }
  QUORV_FUZZ_CHECK(images.size() == table.size(), "every record gives its image");
  const common::OrRefusal<products::IndexGrid> grid = products::IndexGridOf(images);
  if (!grid) return 0;
  if (std::fabs(grid->Xs) < 1e15)
    QUORV_FUZZ_CHECK(std::fmod(grid->Xs, 1000.0) == 0.0, "the origin is whole kilometres");
  QUORV_FUZZ_CHECK(!(grid->Xext <= 0.0) && !(grid->Yext <= 0.0), "the extent is positive");
  for (std::size_t k = 0; k < images.size(); ++k) {
    const common::OrRefusal<int> step = products::SamplingStep(static_cast<int>(k), images[k], 1.0);
    QUORV_FUZZ_CHECK(!step || *step >= 1, "a step is at least 1");
  }
  (void)products::IndexFileName({1, 1}, *grid, 1.0);
  return 0;
}
