#pragma once

#include <array>
#include <optional>

#include "photogrammetry/image_set.h"
#include "photogrammetry/records.h"

namespace quorv::laser {

// The colour of a ground point in image i of the set: the projection's pixel (the nearest whole
// column and row, halves to even) in the image's raw raster (its crop offsets applied), and the
// means of the first, second and third bytes of the 3 x 3 pixels centred there (a grey image
// gives its one byte's mean three times). No value when the point cannot be projected, the image
// has no usable raster size, the raw file cannot be opened, or the window leaves the raster or
// the rows the file holds.
std::optional<std::array<double, 3>> GetMeanRgbAroundProjection(const photogrammetry::ImageSet& images, int i,
                                                                const photogrammetry::XyzRecord& point);

}  // namespace quorv::laser
