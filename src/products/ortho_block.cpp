/*
 * Builds a colour mosaic on a horizontal plane by choosing one source image for each block and
 * looking up its nearest raw pixel for each output pixel. MakeOrthoBlock computes the rotations
 * and opens the images first, then walks the blocks from BlockStarts and asks BlockImage which
 * image serves each. Records, rotations and opened sources share the image's index in the set, so
 * their order must stay the same.
 */
#include "products/ortho_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/number_format.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_header.h"
#include "products/ortho_source.h"

namespace quorv::products {

// A count of 250 gives 0, 100 and 200; a count of 0 gives no starts.
std::vector<int> BlockStarts(int count) {
  std::vector<int> starts;
  for (int start = 0; start <= count - 1; start += kBlockStep) starts.push_back(start);
  return starts;
}

// Needs a rotation for each image in the set. Set order decides between overlapping images, not
// closeness to the centre, and an image that cannot project the point is skipped.
std::optional<int> BlockImage(const photogrammetry::ImageSet& set,
                              std::span<const photogrammetry::RotationMatrix> rotations, double X, double Y) {
  for (int k = 0; k < set.ImageCount; ++k) {
    const auto entry = static_cast<std::size_t>(k);
    const std::optional<photogrammetry::XyRecord> xy =
        photogrammetry::ProjectToCamera(set.ImageRecords[entry], rotations[entry], X, Y, kPlaneHeight);
    if (xy && std::fabs(xy->X) < kBlockFrameHalf && std::fabs(xy->Y) < kBlockFrameHalf) return k;
  }
  return std::nullopt;
}

// Called before the block is made, so the text stops short of 100: the last of 4 blocks shows
// 75.00 %.
std::string OrthoBlockProgress(std::int64_t done, std::int64_t total) {
  return common::FormatPattern(static_cast<double>(done) / static_cast<double>(total) * 100.0, "0.00") + " %";
}

common::OrRefusal<OrthoRaster> MakeOrthoBlock(const photogrammetry::ImageSet& set, const OrthoArea& area,
                                              const common::Progress& progress) {
  if (set.ImageCount < 1) return common::Refusal{std::string(kNeedImageMessage)};
  const common::OrRefusal<OrthoSize> size = OrthoSizeOf(area);
  if (!size) return size.refusal();
  const auto count = static_cast<std::size_t>(set.ImageCount);
  const std::span<const photogrammetry::ImageRecord> records(set.ImageRecords.data(), count);
  // The matrices of the records' present angles.
  std::vector<photogrammetry::RotationMatrix> rotations;
  for (const photogrammetry::ImageRecord& record : records) {
    rotations.push_back(photogrammetry::ComputeRotationMatrix(record));
  }
  SourcePixels source(records);
  // Opening them all up front turns an unusable image into a refusal before the mosaic is
  // allocated, even if no block would use it.
  for (int k = 0; k < set.ImageCount; ++k) {
    if (std::optional<common::Refusal> refused = source.Open(k, true)) return *refused;
  }
  common::OrRefusal<OrthoRaster> made = OrthoRaster::Allocate(*size, 3);
  if (!made) return made;
  OrthoRaster& raster = *made;
  const double half = area.PixelSize / 2.0;
  const std::vector<int> column_starts = BlockStarts(size->columns);
  const std::vector<int> row_starts = BlockStarts(size->rows);
  const auto total = static_cast<std::int64_t>(column_starts.size() * row_starts.size());
  std::int64_t done = 0;
  for (const int i0 : column_starts) {
    for (const int j0 : row_starts) {
      progress.Status(OrthoBlockProgress(done, total));
      progress.Advanced(done, total);
      progress.LetEventsThrough();
      ++done;
      // The reference point is the centre of the block's first pixel: with X0 = 10, a pixel size
      // of 0.5 and i0 = 100 it is 60.25.
      const std::optional<int> k = BlockImage(set, rotations, i0 * area.PixelSize + area.X0 + half,
                                              j0 * area.PixelSize + area.Y0 + half);
      if (!k) continue;
      const photogrammetry::ImageRecord& record = records[static_cast<std::size_t>(*k)];
      const photogrammetry::RotationMatrix& rotation = rotations[static_cast<std::size_t>(*k)];
      // The end is inclusive, so a block spans up to 101 pixels and shares its last column with
      // the next: 250 columns give 0..100, 100..200 and 200..249. The later block overwrites the
      // shared pixels it has data for.
      const int i1 = std::min(i0 + kBlockStep, size->columns - 1);
      const int j1 = std::min(j0 + kBlockStep, size->rows - 1);
      for (int i = i0; i <= i1; ++i) {
        const double X = i * area.PixelSize + area.X0 + half;
        for (int j = j0; j <= j1; ++j) {
          const double Y = j * area.PixelSize + area.Y0 + half;
          const std::optional<photogrammetry::XyRecord> at =
              photogrammetry::ProjectToPixel(record, rotation, X, Y, kPlaneHeight);
          if (!at) continue;
          const std::optional<RawPixel> pixel = NearestRawPixel(record, at->X, at->Y);
          if (!pixel) continue;
          if (const std::uint8_t* from = source.At(*k, *pixel)) std::memcpy(raster.Pixel(i, j), from, 3);
        }
      }
    }
  }
  return made;
}

}  // namespace quorv::products
