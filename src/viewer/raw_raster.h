#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/file_reading.h"

namespace quorv::viewer {

// Columns and rows of a raw raster, both at least 1.
struct RasterSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// The raster size an image record promises (RawWidth x RawHeight), or nothing when either
// value is not a positive whole number small enough to address.
std::optional<RasterSize> WholeRasterSize(double raw_width, double raw_height);

// How a raw raster's bytes are reached.
enum class RasterAccess {
  // Nothing is mapped: each row segment asked for is read from the file (64-bit offsets)
  // into a buffer of the raster's own. Costs one read per row and holds no more memory than
  // the longest segment, however large the raster; a file cut short meanwhile only reads as
  // missing rows.
  kRead,
  // The rows present are mapped into memory; a row is a view of the mapping. A mapping
  // faults (SIGBUS) when the file is cut short while it is mapped: its holder checks the file
  // before each use (RasterSet, which the window draws its views through).
  kMapped,
};

// A headerless raw raster (rows top first, 1 byte per pixel for grey, 3 bytes red, green,
// blue for colour, no padding), opened read-only. Only the rows actually present in the file
// count; a short file reports how many whole rows it holds, and a raster that could not be
// opened behaves as one with no rows and says why in Error(). Nothing ever reads outside
// the file.
class RawRaster {
 public:
  RawRaster() = default;
  ~RawRaster();
  RawRaster(RawRaster&& other) noexcept;
  RawRaster& operator=(RawRaster&& other) noexcept;
  RawRaster(const RawRaster&) = delete;
  RawRaster& operator=(const RawRaster&) = delete;

  // Opens the raster at `path` promised to hold size.width x size.height pixels of
  // `bytes_per_pixel` bytes (1 or 3). Returns false, with Error() set, when the file cannot
  // be opened (or mapped); the raster then has its size but no rows.
  bool Open(const std::filesystem::path& path, RasterSize size, int bytes_per_pixel,
            RasterAccess access = RasterAccess::kRead);

  std::int64_t Width() const { return size_.width; }
  std::int64_t Height() const { return size_.height; }
  int BytesPerPixel() const { return bytes_per_pixel_; }
  // Whole rows the file holds, at most Height().
  std::int64_t RowsPresent() const { return rows_present_; }
  bool IsShort() const { return rows_present_ < size_.height; }
  // Empty when the raster was opened; otherwise why not.
  const std::string& Error() const { return error_; }
  const std::filesystem::path& Path() const { return path_; }

  // The bytes of one whole row, empty when the row is not in the file (or not in the raster);
  // the benchmark's and the tests' way in. With kRead the row is read into the raster's buffer
  // and stays valid until the next read.
  std::span<const std::uint8_t> Row(std::int64_t row) const;

  // Bytes first_byte .. first_byte + count - 1 of a row, empty when the row is not in the file
  // or the bytes do not lie within it (or cannot be read). The span starts at first_byte and
  // may be longer than `count`: what follows is the rest of the row (kMapped) or padding
  // (kRead), readable but meaningless. With kRead it stays valid until the next read.
  std::span<const std::uint8_t> RowBytes(std::int64_t row, std::int64_t first_byte, std::int64_t count) const;

  // Copies the whole rows first .. first + count - 1 into `target` (count rows of bytes) with one
  // read; false, with `target` unspecified, when a row is not in the file or cannot be read.
  bool ReadRows(std::int64_t first, std::int64_t count, std::uint8_t* target) const;

 private:
  void Close();

  std::filesystem::path path_;
  RasterSize size_;
  int bytes_per_pixel_ = 1;
  RasterAccess access_ = RasterAccess::kRead;
  std::int64_t row_bytes_ = 0;
  std::int64_t rows_present_ = 0;
  const std::uint8_t* data_ = nullptr;  // start of the mapping (kMapped)
  std::size_t mapped_bytes_ = 0;
  mutable common::ReadOnlyFile file_;  // the open file (kRead)
  mutable std::vector<std::uint8_t> buffer_;
  std::string error_;
};

}  // namespace quorv::viewer
