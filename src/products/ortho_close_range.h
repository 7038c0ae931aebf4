#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/progress.h"
#include "common/refusal.h"
#include "heightmodels/raster_model.h"
#include "photogrammetry/camera_data.h"
#include "photogrammetry/records.h"
#include "products/ortho_raster.h"

namespace quorv::products {

// The close-range ortho block: a colour mosaic of one site from the terrestrial cameras of a
// camera table. The site is cut into square blocks; each block takes the first camera of the
// table (of those whose camera constant lies strictly between 0.006 and 0.008 m) that sees all
// nine test points of the block (its corners, edge midpoints and centre, on the elevation model)
// in front of it and inside its frame, records that camera in a point header file and fills the
// block from its image over the elevation model. The run reads the table and the images on its
// own: the image set and the 3D solution are not touched.

// The site and its sampling; the defaults are the surveyed site.
struct CloseRangeSite {
  double X0 = 2516585.75;  // south-west corner, the mosaic's origin
  double Y0 = 6856270.25;
  double XExtent = 32.0;
  double YExtent = 34.0;
  double PixelSize = 0.005;
  double BlockSize = 0.25;
  double StartFallback = 140.5;  // the height where the model has none, until a test point raises it
  std::string CameraTable = "c:\\data\\cam_data_G6_j.csv";
  std::string PointHeaderFolder = "c:\\data\\G6\\ImaFiles";
};

// A test point whose model height is above this becomes the new fallback height.
inline constexpr double kNewFallbackAbove = 120.0;

// One camera's test of a block centred on (Xb, Yb): the nine points Xb + dX, Yb + dY with dX, dY
// = -half, 0, +half (dX the outer loop), each at the model's height (the fallback height where
// the model has none; a model height above kNewFallbackAbove becomes the fallback), must lie in
// front of the camera and strictly inside the terrestrial frame. The first point that fails ends
// the test; the heights of the points visited up to it still move the fallback.
struct BlockTest {
  bool passed = false;
  photogrammetry::XyzRecord last_point;  // the last point visited, at its height
};
BlockTest TestBlockCamera(const photogrammetry::CameraRecord& camera,
                          const photogrammetry::RotationMatrix& rotation, double Xb, double Yb, double half,
                          const heightmodels::RasterHeightModels& models, double& fallback);

struct CloseRangeMosaic {
  OrthoRaster mosaic;
  std::int64_t blocks = 0;  // blocks visited
  std::int64_t filled = 0;  // blocks filled from their camera
  std::int64_t failed = 0;  // blocks that found a camera but could not be made
  std::string first_failure;
  std::string point_header;  // the point header file left by the last block ("" for none)
};

// The mosaic's size from the site (OrthoSizeOf of its area).
common::OrRefusal<OrthoSize> CloseRangeSize(const CloseRangeSite& site);

// Makes the mosaic. Refused, with nothing made or deleted, when the site's size is refused, the
// camera table cannot be read, an eligible camera's names cannot make a point header file, an
// eligible camera's image is not colour (the camera named by its table record), or the mosaic does not fit in
// memory. A camera whose header or raster cannot be read fails the blocks it is chosen for; they stay empty
// and are counted. Each block first deletes the point header file the block before it wrote. The progress
// gets Advanced(block, blocks) and OrthoBlockProgress as its status before each block.
common::OrRefusal<CloseRangeMosaic> MakeCloseRangeBlock(const CloseRangeSite& site,
                                                        const heightmodels::RasterHeightModels& models,
                                                        const common::Progress& progress);

// The closing message: the name and " written", then how many blocks failed and the first cause.
std::string CloseRangeEndMessage(std::string_view name, const CloseRangeMosaic& made);

}  // namespace quorv::products
