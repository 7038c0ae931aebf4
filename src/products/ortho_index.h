#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/progress.h"
#include "common/refusal.h"
#include "photogrammetry/camera_data.h"
#include "photogrammetry/image_record.h"
#include "products/ortho_raster.h"

namespace quorv::products {

// The ortho index: every image of a camera table mapped forward onto the horizontal plane at
// 160 m, sample by sample (every s-th pixel of every s-th row), each output cell keeping the
// sample whose image's projection centre is nearest to the sample's ground point. The run reads
// the table and the images on its own: the image set is not touched.

inline constexpr std::string_view kIndexDataSet = "533";
inline constexpr std::string_view kIndexModePrompt = "Color (1) or BW (0)?";
inline constexpr double kIndexGrid = 1000.0;
inline constexpr double kIndexMargin = 1500.0;
inline constexpr float kIndexStartDistance = 20000.0f;

// "c:\data\Cam_Data_j_533.csv".
std::string IndexCameraTable();

// The images the table's records name (each record's header path), in table order. Throws
// common::InputError naming the header that cannot be read.
std::vector<photogrammetry::ImageRecord> ReadIndexImages(std::span<const photogrammetry::CameraRecord> table);

// The ground the images cover on the 160 m plane (their raw rasters' corner pixels), as the
// output's origin and extent: Xs = floor(Xmin / 1000) * 1000 and Xext = ceil((Xmax - Xs) / 1000)
// * 1000 + 1500, the same for Y. Refused for no images, or none whose corners meet the plane.
struct IndexGrid {
  double Xs = 0.0;
  double Ys = 0.0;
  double Xext = 0.0;
  double Yext = 0.0;
};
common::OrRefusal<IndexGrid> IndexGridOf(std::span<const photogrammetry::ImageRecord> images);

// The output area of the grid at a pixel size.
inline OrthoArea IndexArea(const IndexGrid& grid, double pixel_size) {
  return {grid.Xs, grid.Ys, grid.Xext, grid.Yext, pixel_size};
}

// The answer to kIndexModePrompt: colour for 1, grey for 0, no value for anything else.
std::optional<bool> ParseIndexMode(std::string_view answer);

// The sampling step of an image: g = (1 / |a1|) * (Z0 - 160) / c metres a pixel on the plane, and
// s = R(pixel size / g - 3), at least 1. Refused for c = 0 and Z0 = 160.
common::OrRefusal<int> SamplingStep(int index, const photogrammetry::ImageRecord& image, double pixel_size);

// "C:\temp\533_<columns>_<rows>_<Xs>_<Ys>_<Xext>_<Yext>_<pixel size>.raw", the real numbers in
// general form.
std::string IndexFileName(OrthoSize size, const IndexGrid& grid, double pixel_size);

// "Image: 2 12.50 %": image number (from 1) and row / raw height * 100.
std::string IndexProgress(int image_number, double row, double raw_height);

// What an index run leaves for the next one: its output, the cells' nearest distances and, for
// each output row, the first and last cell a sample fell in. A run of the same size again
// clears those cells alone and touches no fresh memory.
struct OrthoIndexMemory {
  OrthoRaster raster;  // the last run's output
  struct Free {
    void operator()(std::uint32_t* bits) const;
  };
  std::unique_ptr<std::uint32_t[], Free> distances;
  std::vector<std::pair<std::size_t, std::size_t>> reached;
};

// Makes the index into `memory`'s raster and gives that raster (valid until the next run with
// the same memory). Before each sampled row the progress gets IndexProgress as its status and
// may let events through. Refused, with nothing made, for a size OrthoSizeOf refuses, an image
// whose colour flag does not fit the mode, whose step is refused or whose raster cannot be read
// whole, and an output too large for memory. Each raster is opened once and each sampled row
// read once; a sample whose ray does not meet the plane is passed over.
common::OrRefusal<const OrthoRaster*> MakeOrthoIndex(std::span<const photogrammetry::ImageRecord> images,
                                                     const IndexGrid& grid, double pixel_size, bool colour,
                                                     const common::Progress& progress,
                                                     OrthoIndexMemory& memory);

// The same in memory of its own.
common::OrRefusal<OrthoRaster> MakeOrthoIndex(std::span<const photogrammetry::ImageRecord> images,
                                              const IndexGrid& grid, double pixel_size, bool colour,
                                              const common::Progress& progress);

}  // namespace quorv::products
