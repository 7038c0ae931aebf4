/*
 * Gives access to the rows of a headerless raster file, either through a memory mapping or by
 * reading at computed offsets. Open settles the row length and how many whole rows the file really
 * holds; the reading methods check each request against those two values before they touch the
 * mapping or the file. Close drops both kinds of access and sets the row count to zero, which is
 * what makes later reads come back empty. Moves hand over the mapping, so that one object alone
 * unmaps it.
 */
#include "viewer/raw_raster.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "common/errors.h"
#include "common/file_reading.h"

namespace quorv::viewer {
namespace {

// Larger rasters than this are not whole numbers a double can hold exactly.
constexpr double kMaxRasterEdge = 9007199254740992.0;  // 2^53

}  // namespace

std::optional<RasterSize> WholeRasterSize(double raw_width, double raw_height) {
  const auto whole = [](double v) {
    // The finite test comes first, so NaN and infinity never reach the casts below; 2.5 fails
    // because its floor is 2.
    return std::isfinite(v) && v >= 1.0 && v <= kMaxRasterEdge && std::floor(v) == v;
  };
  if (!whole(raw_width) || !whole(raw_height)) return std::nullopt;
  return RasterSize{static_cast<std::int64_t>(raw_width), static_cast<std::int64_t>(raw_height)};
}

RawRaster::~RawRaster() { Close(); }

RawRaster::RawRaster(RawRaster&& other) noexcept
    : path_(std::move(other.path_)),
      size_(other.size_),
      bytes_per_pixel_(other.bytes_per_pixel_),
      access_(other.access_),
      row_bytes_(other.row_bytes_),
      rows_present_(other.rows_present_),
      data_(std::exchange(other.data_, nullptr)),
      mapped_bytes_(std::exchange(other.mapped_bytes_, 0)),
      file_(std::move(other.file_)),
      buffer_(std::move(other.buffer_)),
      error_(std::move(other.error_)) {
  // With no rows left, the emptied source refuses every read instead of reaching for its null
  // mapping.
  other.rows_present_ = 0;
}

RawRaster& RawRaster::operator=(RawRaster&& other) noexcept {
  if (this != &other) {
    // The target's own mapping must be released before its pointer is overwritten, or it could
    // never be unmapped.
    Close();
    path_ = std::move(other.path_);
    size_ = other.size_;
    bytes_per_pixel_ = other.bytes_per_pixel_;
    row_bytes_ = other.row_bytes_;
    access_ = other.access_;
    rows_present_ = std::exchange(other.rows_present_, 0);
    data_ = std::exchange(other.data_, nullptr);
    mapped_bytes_ = std::exchange(other.mapped_bytes_, 0);
    file_ = std::move(other.file_);
    buffer_ = std::move(other.buffer_);
    error_ = std::move(other.error_);
  }
  return *this;
}

void RawRaster::Close() {
  if (data_ != nullptr) {
    munmap(const_cast<std::uint8_t*>(data_), mapped_bytes_);
  }
  data_ = nullptr;
  mapped_bytes_ = 0;
  file_ = common::ReadOnlyFile();
  rows_present_ = 0;
}

bool RawRaster::Open(const std::filesystem::path& path, RasterSize size, int bytes_per_pixel,
                     RasterAccess access) {
  Close();
  access_ = access;
  path_ = path;
  size_ = size;
  bytes_per_pixel_ = bytes_per_pixel;
  row_bytes_ = 0;
  error_.clear();
  // The width limit also keeps the row length within 64 bits: 2^53 pixels of 3 bytes are still far
  // below 2^63.
  if (size.width < 1 || size.height < 1 || size.width > static_cast<std::int64_t>(kMaxRasterEdge) ||
      (bytes_per_pixel != 1 && bytes_per_pixel != 3)) {
    error_ = "Raw image " + path.string() + ": unusable raster size or pixel size";
    return false;
  }
  row_bytes_ = size.width * bytes_per_pixel;

  // Never waits on a FIFO or reads a device: only a regular file is opened.
  common::ReadOnlyFile file = common::ReadOnlyFile::Open(path);
  if (!file.ok()) {
    error_ = "Raw image " + path.string() + " " + file.Problem();
    return false;
  }
  const auto file_bytes = static_cast<std::int64_t>(file.Size());
  // Integer division drops a partial last row: 1000 bytes at 300 bytes per row give 3 rows, even
  // when 4 were promised. It also keeps rows * row_bytes_ at or below the file size, so that
  // product cannot overflow.
  const std::int64_t whole_rows = file_bytes / row_bytes_;
  const std::int64_t rows = whole_rows < size.height ? whole_rows : size.height;
  if (access == RasterAccess::kRead) {
    file_ = std::move(file);
    rows_present_ = rows;
    return true;
  }
  // mmap refuses a length of zero, so a file without one whole row skips the mapping and still
  // opens, with no rows.
  if (rows > 0) {
    const auto bytes = static_cast<std::size_t>(rows * row_bytes_);
    void* mapping = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, file.Descriptor(), 0);
    if (mapping == MAP_FAILED) {
      error_ = "Cannot map raw image " + path.string() + ": " + common::SystemText(errno);
      return false;
    }
    // A mapping stays valid after its descriptor is closed, so file_ is left unset in this mode.
    data_ = static_cast<const std::uint8_t*>(mapping);
    mapped_bytes_ = bytes;
  }
  rows_present_ = rows;
  return true;
}

std::span<const std::uint8_t> RawRaster::Row(std::int64_t row) const {
  const std::span<const std::uint8_t> bytes = RowBytes(row, 0, row_bytes_);
  // RowBytes may return more than was asked for, such as the padding of the read buffer; the cut
  // leaves exactly one row, or nothing when the row was refused.
  return bytes.first(std::min(bytes.size(), static_cast<std::size_t>(row_bytes_)));
}

std::span<const std::uint8_t> RawRaster::RowBytes(std::int64_t row, std::int64_t first_byte,
                                                  std::int64_t count) const {
  // The count is compared with what remains of the row, because adding it to first_byte could
  // overflow. Passing this test also means a mapping exists in mapped mode, since rows are
  // present.
  if (row < 0 || row >= rows_present_ || first_byte < 0 || count < 1 || count > row_bytes_ - first_byte) {
    return {};
  }
  const std::int64_t offset = row * row_bytes_ + first_byte;
  if (access_ == RasterAccess::kMapped) {
    return {data_ + offset, static_cast<std::size_t>(row_bytes_ - first_byte)};
  }
  // Vector loads may run up to 15 bytes past the segment: the buffer has room for them.
  constexpr std::size_t kPadding = 16;
  const auto size = static_cast<std::size_t>(count);
  // The buffer only grows, so after a long segment a shorter one reuses it and older bytes may
  // follow the new ones.
  if (buffer_.size() < size + kPadding) buffer_.assign(size + kPadding, 0);
  // A file that shrank or cannot be read reads as if the row were missing.
  if (!file_.ReadAt(buffer_.data(), size, static_cast<std::uint64_t>(offset))) return {};
  return {buffer_.data(), buffer_.size()};
}

bool RawRaster::ReadRows(std::int64_t first, std::int64_t count, std::uint8_t* target) const {
  if (first < 0 || count < 1 || count > rows_present_ - first) return false;
  const auto size = static_cast<std::size_t>(count * row_bytes_);
  const std::int64_t offset = first * row_bytes_;
  if (access_ == RasterAccess::kMapped) {
    std::memcpy(target, data_ + offset, size);
    return true;
  }
  // Reads straight into the target and leaves buffer_ alone, so a span from an earlier RowBytes
  // call stays valid.
  return file_.ReadAt(target, size, static_cast<std::uint64_t>(offset));
}

}  // namespace quorv::viewer
