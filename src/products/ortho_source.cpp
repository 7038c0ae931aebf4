/*
 * Converts full-image positions to raw-raster pixels and back, and supplies the bytes of those
 * pixels. An image has to pass Open first; until then its width of 0 puts every pixel outside it.
 * After that, At hands a missing row to ReadRow, which reads it into the image's reserved block
 * and keeps it, while ReadOnce goes straight to the raster and leaves the block alone. The kept
 * rows of all images count against one byte budget, and ReadRow calls Drop to empty blocks when a
 * read would exceed it.
 */
#include "products/ortho_source.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "common/conversions.h"
#include "common/errors.h"
#include "products/ortho_raster.h"
#include "products/product_items.h"

namespace quorv::products {
namespace {

std::optional<std::int64_t> Whole(double value) {
  const double rounded = common::RoundHalfEven(value);
  // The negated comparison also turns away NaN, for which <= is false; writing it as > would let
  // NaN reach the cast, where the result is undefined.
  if (!(std::fabs(rounded) <= kMaxPixelPosition)) return std::nullopt;
  return static_cast<std::int64_t>(rounded);
}

[[noreturn]] void RowUnreadable(const viewer::RawRaster& raster, std::int64_t row) {
  throw common::InputError(raster.Path().string(),
                           "row " + std::to_string(row) + " of the raw image cannot be read");
}

}  // namespace

std::optional<RawPixel> NearestRawPixel(const photogrammetry::ImageRecord& record, double col,
                                        double row_up) {
  const std::optional<std::int64_t> column = Whole(col);
  const std::optional<std::int64_t> up = Whole(row_up);
  const std::optional<std::int64_t> column_offset = Whole(record.ColumnOffset);
  const std::optional<std::int64_t> row_offset = Whole(record.RowOffset);
  if (!column || !up || !column_offset || !row_offset) return std::nullopt;
  // Rows flip from counting upward to counting downward before the offset comes off. With
  // FullHeight 100, ColumnOffset 2 and RowOffset 10, the position (12.5, 79.5) rounds to (12, 80)
  // and gives column 10, row 99 - 80 - 10 = 9. The result may be negative or past the raster's
  // edge.
  return RawPixel{*column - *column_offset, (record.FullHeight - 1 - *up) - *row_offset};
}

photogrammetry::XyRecord FullImagePosition(const photogrammetry::ImageRecord& record, double raw_column,
                                           double raw_row) {
  return {raw_column + record.ColumnOffset, (record.FullHeight - 1.0) - (raw_row + record.RowOffset)};
}

SourcePixels::SourcePixels(std::span<const photogrammetry::ImageRecord> records, std::int64_t budget_bytes)
    : store_(records), images_(records.size()), budget_bytes_(budget_bytes) {}

std::optional<common::Refusal> SourcePixels::Open(int image, std::optional<bool> colour) {
  if (image < 0 || image >= store_.ImageCount()) {
    return common::Refusal{"Image " + std::to_string(image) + " is not in the set"};
  }
  const photogrammetry::ImageRecord& record = store_.Record(image);
  if (colour && record.ColourFlag != (*colour ? 1 : 0)) {
    return common::Refusal{ColourMismatchText(image, record.ImageId, record.ColourFlag, *colour)};
  }
  const common::OrRefusal<const viewer::RawRaster*> opened = store_.Raster(image);
  if (!opened) return common::Refusal{ImageLabel(image, record.ImageId) + ": " + opened.reason()};
  const viewer::RawRaster* raster = *opened;
  if (raster->IsShort()) {
    return common::Refusal{ImageLabel(image, record.ImageId) + ": the raw image " + raster->Path().string() +
                           " holds " + std::to_string(raster->RowsPresent()) + " of its " +
                           std::to_string(raster->Height()) + " rows"};
  }
  Image& entry = images_[static_cast<std::size_t>(image)];
  // Opening an image again repeats the checks above but keeps its block and row table, so rows
  // already read stay valid. The raster pointer is set only once the room is reserved, so an image
  // refused here still counts as unopened.
  if (entry.raster == nullptr) {
    const auto bytes = static_cast<std::size_t>(raster->Height() * raster->Width() * raster->BytesPerPixel());
    if (!entry.Block().Reserve(bytes)) {
      return common::Refusal{ImageLabel(image, record.ImageId) + ": no memory can be reserved for the " +
                             std::to_string(raster->Height()) + " rows of " + raster->Path().string()};
    }
    entry.raster = raster;
    entry.width = raster->Width();
    entry.height = raster->Height();
    entry.bytes_per_pixel = raster->BytesPerPixel();
    entry.rows.assign(static_cast<std::size_t>(entry.height), nullptr);
  }
  return std::nullopt;
}

RowMemory::~RowMemory() {
  if (data_ != nullptr) ::munmap(data_, bytes_);
}

// The source is left with a null pointer, so its destructor unmaps nothing and each mapping keeps
// a single owner.
RowMemory::RowMemory(RowMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

RowMemory& RowMemory::operator=(RowMemory&& other) noexcept {
  if (this != &other) {
    if (data_ != nullptr) ::munmap(data_, bytes_);
    data_ = std::exchange(other.data_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

bool RowMemory::Reserve(std::size_t bytes) {
  if (data_ != nullptr && bytes <= bytes_) return true;
  // Address space only: the pages come as rows are written into them.
  void* mapping =
      ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  // The old room is still mapped at this point, so a failed request leaves the object as it was.
  if (mapping == MAP_FAILED) return false;
  ::madvise(mapping, bytes, MADV_HUGEPAGE);  // a hint: fewer page faults, the same rows without it
  // The old contents are not copied to the new room, and pointers into the old one end here.
  if (data_ != nullptr) ::munmap(data_, bytes_);
  data_ = static_cast<std::uint8_t*>(mapping);
  bytes_ = bytes;
  return true;
}

void RowMemory::Release() {
  // The address range stays mapped, but the contents are lost: private anonymous pages read as
  // zeros when next touched. Row pointers into the block must therefore be cleared along with this
  // call, as Drop does.
  if (data_ != nullptr) ::madvise(data_, bytes_, MADV_DONTNEED);
}

void SourcePixels::Drop(Image& entry) {
  if (entry.kept_bytes == 0) return;
  entry.Block().Release();
  std::fill(entry.rows.begin(), entry.rows.end(), nullptr);
  kept_bytes_ -= entry.kept_bytes;
  entry.kept_bytes = 0;
}

std::span<const std::uint8_t> SourcePixels::ReadOnce(int image, std::int64_t row, std::int64_t first_column,
                                                     std::int64_t columns) {
  const Image& entry = images_[static_cast<std::size_t>(image)];
  // Comparing with the width less first_column avoids a sum that could overflow. Width 10 and
  // first_column 8 allow at most 2 columns.
  if (entry.raster == nullptr || row < 0 || row >= entry.height || first_column < 0 || columns < 1 ||
      columns > entry.width - first_column) {
    return {};
  }
  const std::int64_t count = columns * entry.bytes_per_pixel;
  const std::span<const std::uint8_t> bytes =
      entry.raster->RowBytes(row, first_column * entry.bytes_per_pixel, count);
  if (bytes.empty()) RowUnreadable(*entry.raster, row);
  ++rows_read_;
  return bytes.first(static_cast<std::size_t>(count));
}

std::span<const std::uint8_t> SourcePixels::ReadOnce(int image, std::int64_t row) {
  const Image& entry = images_[static_cast<std::size_t>(image)];
  return ReadOnce(image, row, 0, entry.width);
}

const std::uint8_t* SourcePixels::ReadRow(int image, std::int64_t row) {
  Image& entry = images_[static_cast<std::size_t>(image)];
  const std::int64_t row_bytes = entry.width * entry.bytes_per_pixel;
  // The unread rows about `row` within its group, read with it.
  const std::int64_t group_first = row / entry.group_rows * entry.group_rows;
  // With groups of 16, row 37 belongs to rows 32 to 47; the last group is cut at the image height.
  // The range then grows from the row both ways and stops at the first kept row, so no kept row is
  // read or counted twice.
  const std::int64_t group_end = std::min(group_first + entry.group_rows, entry.height);
  std::int64_t first = row;
  std::int64_t end = row + 1;
  while (first > group_first && entry.rows[static_cast<std::size_t>(first - 1)] == nullptr) --first;
  while (end < group_end && entry.rows[static_cast<std::size_t>(end)] == nullptr) ++end;
  const std::int64_t bytes = (end - first) * row_bytes;
  // Room is made before the read, while the new rows are not yet counted: with a budget of 2000
  // bytes and 1800 kept, a 900-byte read empties the other images first, and this one only if that
  // is not enough. A read larger than the whole budget still goes ahead.
  if (kept_bytes_ + bytes > budget_bytes_) {
    for (Image& other : images_) {
      if (&other != &entry) Drop(other);
    }
    if (kept_bytes_ + bytes > budget_bytes_) Drop(entry);
  }
  std::uint8_t* kept = entry.Block().Data() + first * row_bytes;
  // The row table and the byte counts change only after the read succeeds, so when this throws the
  // rows still count as unread.
  if (!entry.raster->ReadRows(first, end - first, kept)) RowUnreadable(*entry.raster, row);
  rows_read_ += end - first;
  for (std::int64_t r = first; r < end; ++r)
    entry.rows[static_cast<std::size_t>(r)] = kept + (r - first) * row_bytes;
  entry.kept_bytes += bytes;
  kept_bytes_ += bytes;
  peak_kept_bytes_ = std::max(peak_kept_bytes_, kept_bytes_);
  return entry.rows[static_cast<std::size_t>(row)];
}

}  // namespace quorv::products
