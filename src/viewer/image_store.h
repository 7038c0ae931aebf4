#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/refusal.h"
#include "photogrammetry/image_record.h"
#include "viewer/raw_raster.h"

namespace quorv::viewer {

// The top-left pixel of a window in a raw raster: column from the raster's left edge, row from
// its top row.
struct WindowOrigin {
  std::int64_t column = 0;
  std::int64_t row = 0;
};

// The origin of the w x h window around the full-image position (col, row_up) (column, row
// counted upward from the bottom row, as ProjectToPixel gives them) in the image's raw raster:
// column nearest(col - ColumnOffset - w / 2), row nearest((FullHeight - 1 - row_up) - RowOffset
// - h / 2), real halves, rounded half to even. Nothing when a value is not finite or too large
// to address.
std::optional<WindowOrigin> WindowOriginAround(const photogrammetry::ImageRecord& record, double col,
                                               double row_up, int w, int h);

// Grey windows cut from the raw rasters of a set of images, for one command. Each raster is
// opened on its first cut and stays open until the store goes; only the rows of the windows
// cut are read, and nothing of a raster is kept between cuts unless its rows are kept (KeepRows).
class ImageStore {
 public:
  // The store of the images `records` (entry i is image i). The records are copied.
  explicit ImageStore(std::span<const photogrammetry::ImageRecord> records);

  // The w x h window at `origin` of image `image` (w x h grey bytes, column fastest; the middle
  // byte of a colour pixel). Refused when the image is not in the store, its colour flag is
  // neither 0 nor 1, its size is unusable, its raw file is missing or unreadable, or any row of
  // the window lies outside the raster or is not whole in the file: the last row of a short file
  // that holds only part of it counts as missing, even for the pixels it does hold.
  common::OrRefusal<std::vector<std::uint8_t>> Cut(int image, WindowOrigin origin, int w, int h) const;

  // Cut at WindowOriginAround(record, col, row_up, w, h).
  common::OrRefusal<std::vector<std::uint8_t>> CutAround(int image, double col, double row_up, int w,
                                                         int h) const;

  int ImageCount() const { return static_cast<int>(images_.size()); }

  // The record of image `image` (0 <= image < ImageCount()).
  const photogrammetry::ImageRecord& Record(int image) const {
    return images_[static_cast<std::size_t>(image)].record;
  }

  // The raw raster of image `image` (its bytes as the file holds them: 1 or 3 per pixel, by the
  // colour flag), opened on first use and open until the store goes; for commands that read
  // whole pixels row by row; refused for the same reasons a cut is when the image or its raster
  // cannot be used.
  common::OrRefusal<const RawRaster*> Raster(int image) const;

  // From now on the rows of image `image` that a cut (or ReadRows) needs are kept in memory,
  // one grey byte per pixel, each read once with one read of the whole row, until the store
  // goes: for commands that cut many windows from the same rows. Cuts give the same bytes, and
  // refuse the same windows, as without it. Nothing for an image not in the store.
  void KeepRows(int image);
  // Reads rows first .. last of an image that keeps its rows ahead of the cuts; rows outside
  // the raster or the file are passed over. Refused when the raster cannot be opened or a row
  // cannot be read.
  std::optional<common::Refusal> ReadRows(int image, std::int64_t first, std::int64_t last) const;
  // The bytes the kept rows of all images hold.
  std::int64_t KeptBytes() const;

 private:
  // Memory of kept rows: large bands are mapped in huge pages where the system offers them, so
  // that filling them costs a few page faults instead of one each 4 KB.
  class KeptBand {
   public:
    explicit KeptBand(std::size_t bytes);
    ~KeptBand();
    KeptBand(KeptBand&& other) noexcept;
    KeptBand& operator=(KeptBand&&) = delete;
    KeptBand(const KeptBand&) = delete;
    KeptBand& operator=(const KeptBand&) = delete;
    std::uint8_t* data() const { return data_; }

   private:
    std::uint8_t* data_ = nullptr;
    std::size_t bytes_ = 0;
    bool mapped_ = false;
  };
  struct Image {
    photogrammetry::ImageRecord record;
    mutable std::optional<RawRaster> raster;  // opened on the first cut
    bool keep_rows = false;
    // Kept rows: by row, its grey bytes (nullptr when not read yet), held in `bands`, each of
    // one or more rows read together.
    mutable std::vector<const std::uint8_t*> rows;
    mutable std::vector<KeptBand> bands;
    mutable std::int64_t kept_bytes = 0;
  };
  // The entry's raster, opened on first use; refused when it cannot be used.
  common::OrRefusal<const RawRaster*> Raster(const Image& entry) const;
  // Row `row` of a raster whose rows are kept (its grey bytes), read on first use; nullptr when
  // it cannot be read.
  static const std::uint8_t* KeptRow(const Image& entry, const RawRaster& raster, std::int64_t row);
  // Reads rows first .. first + count - 1 (all in the file, none kept yet) into one band; false
  // when they cannot be read.
  static bool KeepBand(const Image& entry, const RawRaster& raster, std::int64_t first, std::int64_t count);

  std::vector<Image> images_;
};

// The w x h windows of one image that a series of trials lying close together cuts (a search
// along a line): the region covering them is cut from the store once, so each raster row of it
// is read once instead of once per window, and a window inside it is copied from it. A window
// outside the region, or every window when the region could not be cut or would hold more than
// kMaxRegionPixels, is cut by the store itself: every window, and every refusal with its
// reason, is the one the store gives.
class RegionWindows {
 public:
  static constexpr std::int64_t kMaxRegionPixels = std::int64_t{1} << 20;

  // The region of the windows at `origins`, clipped to the raster.
  RegionWindows(const ImageStore& store, int image, std::span<const WindowOrigin> origins, int w, int h);

  // As ImageStore::Cut and ImageStore::CutAround of the image with this window size.
  common::OrRefusal<std::vector<std::uint8_t>> Cut(WindowOrigin origin) const;
  common::OrRefusal<std::vector<std::uint8_t>> CutAround(double col, double row_up) const;

  // Whether the region was cut (windows inside it are copied).
  bool HasRegion() const { return !region_.empty(); }

 private:
  const ImageStore& store_;
  int image_;
  int w_;
  int h_;
  WindowOrigin origin_;  // of the region
  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
  std::vector<std::uint8_t> region_;  // width_ x height_ grey bytes, column fastest
};

}  // namespace quorv::viewer
