#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/refusal.h"
#include "photogrammetry/image_record.h"
#include "photogrammetry/records.h"
#include "viewer/image_store.h"

namespace quorv::products {

// The one resampling core of the orthoimage, ortho mosaic and extract commands: from a
// full-image position to the raw raster's pixel, and that pixel's bytes read row by row.

// A pixel of a raw raster: column from its left edge, row from its top row.
struct RawPixel {
  std::int64_t column = 0;
  std::int64_t row = 0;
  friend bool operator==(const RawPixel&, const RawPixel&) = default;
};

// Positions beyond this lie far outside any raster; the bound keeps the conversions to whole
// pixels exact.
inline constexpr double kMaxPixelPosition = 9007199254740992.0;  // 2^53

// The raw-raster pixel nearest to the full-image position (col, row_up) (column, and row counted
// upward from the full image's bottom row, as ProjectToPixel gives them): column
// R(col) - ColumnOffset and row (FullHeight - 1 - R(row_up)) - RowOffset, R the nearest whole
// number with halves to even (the offsets, whole numbers, are taken the same way). Where the raw
// raster is the whole image that is column R(col) and row (RawHeight - 1) - R(row_up). No value
// when a value is not finite or too large to address; whether the pixel lies in the raster is
// for the reader to say.
std::optional<RawPixel> NearestRawPixel(const photogrammetry::ImageRecord& record, double col, double row_up);

// The full-image position (column, upward row) of the raw raster's column `raw_column` and row
// `raw_row` (counted from its top row): the inverse of NearestRawPixel on whole pixels.
photogrammetry::XyRecord FullImagePosition(const photogrammetry::ImageRecord& record, double raw_column,
                                           double raw_row);

// Room for all the rows of one raster, reserved as address space at once: memory is taken only
// by the rows read into it, and given back whole by Release. Room kept from one run to the next
// keeps its pages, so the next run over a raster of the same size touches no fresh memory.
class RowMemory {
 public:
  RowMemory() = default;
  ~RowMemory();
  RowMemory(RowMemory&& other) noexcept;
  RowMemory& operator=(RowMemory&& other) noexcept;
  RowMemory(const RowMemory&) = delete;
  RowMemory& operator=(const RowMemory&) = delete;

  // Room for `bytes`: the room held when it is large enough, else new room. False when the
  // address space cannot be had.
  bool Reserve(std::size_t bytes);
  std::uint8_t* Data() const { return data_; }
  // Gives the pages back; the room stays.
  void Release();

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t bytes_ = 0;
};

// The pixels of the raw rasters of a list of images, read through the image store: each raster
// is opened once, and each row is read whole, with one read, the first time a pixel of it is
// asked for, and then kept, so no pixel costs a read of its own. Kept rows are dropped when they
// would hold more than the budget (those of the other images first), so memory stays within the
// budget plus one image's rows at most; a dropped row is read again when it is asked for.
class SourcePixels {
 public:
  static constexpr std::int64_t kDefaultBudget = std::int64_t{2} << 30;

  // The images `records` (entry k is image k); the records are copied.
  explicit SourcePixels(std::span<const photogrammetry::ImageRecord> records,
                        std::int64_t budget_bytes = kDefaultBudget);

  // Reads the rows of image `image` into `rows` rather than into room of its own, so that a
  // caller may keep that room for its next run; `rows` must outlive this. Before Open.
  void KeepRowsIn(int image, RowMemory& rows) { images_[static_cast<std::size_t>(image)].lent = &rows; }

  // Reads the rows of image `image` in groups of `rows` (row 0 starting the first): the first
  // row asked for in a group brings the group's other unread rows with it, in the same read.
  // For a run that needs most rows of a band: fewer, larger reads. 1, the default: each row alone.
  void ReadInGroupsOf(int image, std::int64_t rows) {
    images_[static_cast<std::size_t>(image)].group_rows = std::max<std::int64_t>(rows, 1);
  }

  // Makes image `image` ready to read: its colour flag must fit the pixels asked for (colour,
  // grey, or no value for whatever its own flag says: 1 colour, 0 grey), and its raster must open
  // and hold all its rows. Refused otherwise, naming the image and the cause.
  std::optional<common::Refusal> Open(int image, std::optional<bool> colour = std::nullopt);

  // Bytes per pixel of an opened image (1 or 3).
  int BytesPerPixel(int image) const { return images_[static_cast<std::size_t>(image)].bytes_per_pixel; }

  // The bytes of the pixel of an opened image, or nullptr when the pixel lies outside its raster
  // (or the image was not opened). Valid until the next call. A row that cannot be read (the
  // file was cut short since it was opened) throws common::InputError naming the file.
  const std::uint8_t* At(int image, RawPixel pixel) {
    Image& entry = images_[static_cast<std::size_t>(image)];
    if (pixel.column < 0 || pixel.row < 0 || pixel.column >= entry.width || pixel.row >= entry.height) {
      return nullptr;
    }
    const std::uint8_t* row = entry.rows[static_cast<std::size_t>(pixel.row)];
    if (row == nullptr) row = ReadRow(image, pixel.row);
    return row + pixel.column * entry.bytes_per_pixel;
  }

  // The bytes of `columns` pixels from `first_column` on of row `row` (from the top) of an
  // opened image, or of the whole row, read now with one read and not kept: for a run that needs
  // each row once. Valid until the next read. Empty when the pixels do not all lie in the raster;
  // a row that cannot be read throws common::InputError naming the file.
  std::span<const std::uint8_t> ReadOnce(int image, std::int64_t row, std::int64_t first_column,
                                         std::int64_t columns);
  std::span<const std::uint8_t> ReadOnce(int image, std::int64_t row);

  // Bytes the kept rows hold now, and the most they held at once.
  std::int64_t KeptBytes() const { return kept_bytes_; }
  std::int64_t PeakKeptBytes() const { return peak_kept_bytes_; }
  // Rows read so far (a row read again after it was dropped counts again).
  std::int64_t RowsRead() const { return rows_read_; }

 private:
  struct Image {
    const viewer::RawRaster* raster = nullptr;  // set by Open
    std::int64_t width = 0;                     // 0 until opened: every pixel lies outside
    std::int64_t height = 0;
    int bytes_per_pixel = 1;
    RowMemory own;                          // the rows, each at its place
    RowMemory* lent = nullptr;              // or there, when lent
    std::vector<const std::uint8_t*> rows;  // the kept rows in the block, nullptr when not read
    std::int64_t kept_bytes = 0;
    std::int64_t group_rows = 1;
    RowMemory& Block() { return lent != nullptr ? *lent : own; }
  };
  const std::uint8_t* ReadRow(int image, std::int64_t row);
  void Drop(Image& entry);

  viewer::ImageStore store_;
  std::vector<Image> images_;
  std::int64_t budget_bytes_;
  std::int64_t kept_bytes_ = 0;
  std::int64_t peak_kept_bytes_ = 0;
  std::int64_t rows_read_ = 0;
};

}  // namespace quorv::products
