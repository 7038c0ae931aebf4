#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <optional>

#include "photogrammetry/image_record.h"
#include "viewer/raw_raster.h"

namespace quorv::viewer {

// The raw rasters of the views, each mapped once and kept across redraws, so that drawing a
// view reads its window straight from the page cache. A view's raster is checked against its
// file before each use: when the view shows another file, size or depth, or the file was
// replaced, cut short or rewritten since it was mapped, it is mapped afresh (a mapping past
// the end of a file cut short would fault). A raster that cannot be mapped is read row by row.
class RasterSet {
 public:
  static constexpr std::size_t kSlots = photogrammetry::kMaxViews;

  // The raster of view `slot` (below kSlots) at `path`, of `size` and `bytes_per_pixel`.
  const RawRaster& Raster(std::size_t slot, const std::filesystem::path& path, RasterSize size,
                          int bytes_per_pixel);

  // Unmaps the raster of a view whose image left the set.
  void Release(std::size_t slot);

  // Whether view `slot` holds a raster.
  bool Holds(std::size_t slot) const { return slots_[slot].has_value(); }

 private:
  // What tells a file apart from its earlier self.
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t bytes = 0;
    timespec modified{};
    bool operator==(const Identity& other) const;
  };
  static std::optional<Identity> IdentityOf(const std::filesystem::path& path);

  struct Kept {
    RawRaster raster;
    std::filesystem::path path;
    RasterSize size;
    int bytes_per_pixel = 1;
    std::optional<Identity> identity;
  };
  std::array<std::optional<Kept>, kSlots> slots_;
};

}  // namespace quorv::viewer
