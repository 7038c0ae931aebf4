#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/progress.h"
#include "common/refusal.h"
#include "photogrammetry/image_record.h"
#include "photogrammetry/image_set.h"

namespace quorv::products {

// Zonal images: per image of the set a one-byte label raster of its raw raster's size, in which
// every pixel whose ground point at a plot's height lies inside that circular field plot holds
// the plot's id, and every other pixel 0.

inline constexpr std::string_view kZonalDialogTitle = "File with X,Y,Z, id, radius";
inline constexpr std::string_view kZonalDoneMessage = "Done";
inline constexpr std::size_t kMaxZonalPlots = 1000;
// A plot whose projected centre lies this close (pixels) to an edge of the raw raster, or closer,
// is not marked in that image.
inline constexpr double kZonalBorder = 100.0;
// Raw rasters larger than this each way get no label raster.
inline constexpr double kMaxZonalEdge = 32768.0;

struct ZonalPlot {
  double X = 0.0;
  double Y = 0.0;
  double Z = 0.0;
  int id = 0;  // 1 to 255: the label
  double radius = 0.0;
};

// Reads the plots (X, Y, Z, id, radius) until the end of the file. Throws common::InputError
// naming the file, the line and the item when the file cannot be read, an item is missing or not
// a (finite) number, an id lies outside 1 to 255, a radius is negative, or the file holds more
// than kMaxZonalPlots plots.
std::vector<ZonalPlot> ReadZonalPlots(const std::filesystem::path& file);

// "Luin 3 koealan tiedot!".
std::string ZonalReadMessage(std::size_t plots);
// "d:\<id>_Zonal.raw".
std::string ZonalFileName(std::int32_t image_id);

// The label raster of one image (RawWidth x RawHeight bytes, top row first), the plots marked in
// file order so that a later plot wins where circles overlap. A plot is marked only where its
// centre projects more than kZonalBorder pixels inside the raw raster; its pixels are those of
// the window its circle projects to whose ray meets the plane at the plot's height strictly
// within the radius of its centre. The progress gets the plot's number (from 1) as its status
// after each plot, and may let events through. Refused, naming the image (its index), when the
// raster size is not a whole number from 1 to kMaxZonalEdge each way, the affine cannot be
// inverted, or the memory cannot be had.
common::OrRefusal<std::vector<std::uint8_t>> MakeZonalRaster(int index,
                                                             const photogrammetry::ImageRecord& image,
                                                             const photogrammetry::RotationMatrix& rotation,
                                                             std::span<const ZonalPlot> plots,
                                                             const common::Progress& progress);

// "Create a Zonal image": the label raster of every image of the set, in order, each written as
// ZonalFileName of its id (by WriteProductFile). The first image refused or file not written ends
// the run with the reason; the files of the images before it stay written.
std::optional<common::Refusal> WriteZonalImages(const photogrammetry::ImageSet& set,
                                                std::span<const ZonalPlot> plots,
                                                const common::Progress& progress);

}  // namespace quorv::products
