/*
 * Keeps one opened raster per view slot and hands it out again as long as the request and the
 * file's identity from stat both match what was kept. Otherwise the slot is emptied and refilled,
 * mapped if possible and read row by row if not.
 */
#include "viewer/raster_set.h"

#include <sys/stat.h>

#include <utility>

namespace quorv::viewer {

bool RasterSet::Identity::operator==(const Identity& other) const {
  return device == other.device && inode == other.inode && bytes == other.bytes &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

std::optional<RasterSet::Identity> RasterSet::IdentityOf(const std::filesystem::path& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return Identity{status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

const RawRaster& RasterSet::Raster(std::size_t slot, const std::filesystem::path& path, RasterSize size,
                                   int bytes_per_pixel) {
  std::optional<Kept>& kept = slots_[slot];
  const std::optional<Identity> identity = IdentityOf(path);
  if (kept && kept->path == path && kept->size.width == size.width && kept->size.height == size.height &&
      kept->bytes_per_pixel == bytes_per_pixel && identity && kept->identity == identity) {
    return kept->raster;
  }
  // Drops the old mapping before the new one is made; references handed out earlier for this slot
  // end here. The identity was taken before opening, so a file replaced in between mismatches at
  // the next call.
  kept.reset();
  // A file that is gone (no identity) is looked for afresh next time.
  Kept fresh{RawRaster(), path, size, bytes_per_pixel, identity};
  if (!fresh.raster.Open(path, size, bytes_per_pixel, RasterAccess::kMapped)) {
    fresh.raster.Open(path, size, bytes_per_pixel, RasterAccess::kRead);
  }
  kept = std::move(fresh);
  return kept->raster;
}

void RasterSet::Release(std::size_t slot) { slots_[slot].reset(); }

}  // namespace quorv::viewer
