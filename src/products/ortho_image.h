#pragma once

#include <string>
#include <string_view>

#include "common/progress.h"
#include "common/refusal.h"
#include "heightmodels/raster_model.h"
#include "photogrammetry/image_set.h"
#include "products/ortho_raster.h"
#include "products/ortho_source.h"

namespace quorv::products {

// The orthoimage of one image of the set over the raster elevation model: every output pixel's
// centre is a ground point on the model (or at the outside height where the model has no
// height), projected into the image, and the nearest image pixel is copied (grey or colour, as
// the image is). A pixel whose projection falls outside the raw raster stays black.

inline constexpr std::string_view kImageIndexPrompt = "Which image is used, first = 0, 2nd = 1 etc.?";
inline constexpr std::string_view kOutsideHeightPrompt = "Elevation outside DEM? , Default = 160 (m)";
inline constexpr std::string_view kOutsideHeightDefault = "160";

// "There are :3 photographs, numbered : 0-2".
std::string ImageCountMessage(int image_count);

struct OrthoImageRequest {
  int image = 0;
  OrthoArea area;
  double outside_height = 160.0;
};

// The progress text shown before output column `column` is made: column / columns * 100 as
// "0000.0000" and " %".
std::string OrthoImageProgress(int column, int columns);

// What an orthoimage run leaves for the next one: its output and the room its image rows were
// read into. A run of the same size again then touches no fresh memory, which on some systems
// costs more than the run's own work.
struct OrthoImageMemory {
  OrthoRaster raster;  // the last run's output
  RowMemory rows;
};

// Makes the orthoimage into `memory`'s raster and gives that raster (valid until the next run
// with the same memory). Before column i the progress gets OrthoImageProgress(i, columns) as its
// status and Advanced(i, columns), and may let events through. Refused, with nothing made, for an
// image index outside the set, an area OrthoSizeOf refuses, an image whose raster cannot be read
// whole, and an output too large for memory; a raster row that cannot be read in the middle of
// the run throws common::InputError.
common::OrRefusal<const OrthoRaster*> MakeOrthoImage(const photogrammetry::ImageSet& set,
                                                     const heightmodels::RasterHeightModels& models,
                                                     const OrthoImageRequest& request,
                                                     const common::Progress& progress,
                                                     OrthoImageMemory& memory);

// The same in memory of its own.
common::OrRefusal<OrthoRaster> MakeOrthoImage(const photogrammetry::ImageSet& set,
                                              const heightmodels::RasterHeightModels& models,
                                              const OrthoImageRequest& request,
                                              const common::Progress& progress);

}  // namespace quorv::products
