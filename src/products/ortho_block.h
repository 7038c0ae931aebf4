#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/progress.h"
#include "common/refusal.h"
#include "photogrammetry/image_set.h"
#include "products/ortho_raster.h"

namespace quorv::products {

// The ortho block: one colour mosaic of the image set on the horizontal plane at 160 m, made in
// blocks that start every 100 output pixels each way. A block is filled from the first image of
// the set that sees the centre of its first (south-west) pixel within 0.09 m of its principal
// point; a block that no image sees, and every pixel whose projection falls outside the raw
// raster of its block's image, keeps what it held (black, or what the neighbouring block wrote
// into the column or row they share).

inline constexpr double kPlaneHeight = 160.0;
inline constexpr int kBlockStep = 100;
inline constexpr double kBlockFrameHalf = 0.09;

// The starts of the blocks along `count` pixels: 0, 100, ... up to count - 1.
std::vector<int> BlockStarts(int count);

// The image that serves the block whose reference point is (X, Y): the first image k of the set
// whose camera x and y of (X, Y, 160) both lie strictly within 0.09 m of the principal point.
// `rotations` holds the images' rotation matrices.
std::optional<int> BlockImage(const photogrammetry::ImageSet& set,
                              std::span<const photogrammetry::RotationMatrix> rotations, double X, double Y);

// The progress text before block number `done` (0-based) of `total`: done / total * 100 as "0.00"
// and " %".
std::string OrthoBlockProgress(std::int64_t done, std::int64_t total);

// Makes the mosaic. Before each block the progress gets OrthoBlockProgress(done, total) as its
// status, Advanced(done, total), and may let events through. Refused, with nothing made, for an
// empty set, an area OrthoSizeOf refuses, a grey image in the set, an image whose raster cannot
// be read whole, and an output too large for memory; a raster row that cannot be read in the
// middle of the run throws common::InputError.
common::OrRefusal<OrthoRaster> MakeOrthoBlock(const photogrammetry::ImageSet& set, const OrthoArea& area,
                                              const common::Progress& progress);

}  // namespace quorv::products
