#include "viewer/raw_raster.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <system_error>
#include <utility>

namespace quorv::viewer {
namespace {

// Larger rasters than this are not whole numbers a double can hold exactly.
constexpr double kMaxRasterEdge = 9007199254740992.0;  // 2^53

std::string SystemText(int error_number) {
  return std::error_code(error_number, std::generic_category()).message();
}

}  // namespace

std::optional<RasterSize> WholeRasterSize(double raw_width, double raw_height) {
  const auto whole = [](double v) {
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
      row_bytes_(other.row_bytes_),
      rows_present_(other.rows_present_),
      data_(std::exchange(other.data_, nullptr)),
      mapped_bytes_(std::exchange(other.mapped_bytes_, 0)),
      error_(std::move(other.error_)) {
  other.rows_present_ = 0;
}

RawRaster& RawRaster::operator=(RawRaster&& other) noexcept {
  if (this != &other) {
    Close();
    path_ = std::move(other.path_);
    size_ = other.size_;
    bytes_per_pixel_ = other.bytes_per_pixel_;
    row_bytes_ = other.row_bytes_;
    rows_present_ = std::exchange(other.rows_present_, 0);
    data_ = std::exchange(other.data_, nullptr);
    mapped_bytes_ = std::exchange(other.mapped_bytes_, 0);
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
  rows_present_ = 0;
}

bool RawRaster::Open(const std::filesystem::path& path, RasterSize size, int bytes_per_pixel) {
  Close();
  path_ = path;
  size_ = size;
  bytes_per_pixel_ = bytes_per_pixel;
  row_bytes_ = 0;
  error_.clear();
  if (size.width < 1 || size.height < 1 || size.width > static_cast<std::int64_t>(kMaxRasterEdge) ||
      (bytes_per_pixel != 1 && bytes_per_pixel != 3)) {
    error_ = "Raw image " + path.string() + ": unusable raster size or pixel size";
    return false;
  }
  row_bytes_ = size.width * bytes_per_pixel;

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_ = "Cannot open raw image " + path.string() + ": " + SystemText(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error_ = "Cannot read raw image " + path.string() + ": " + SystemText(errno);
    ::close(fd);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error_ = "Raw image " + path.string() + " is not a regular file";
    ::close(fd);
    return false;
  }
  const std::int64_t file_bytes = info.st_size;
  const std::int64_t whole_rows = file_bytes / row_bytes_;
  const std::int64_t rows = whole_rows < size.height ? whole_rows : size.height;
  if (rows > 0) {
    const auto bytes = static_cast<std::size_t>(rows * row_bytes_);
    void* mapping = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) {
      error_ = "Cannot map raw image " + path.string() + ": " + SystemText(errno);
      ::close(fd);
      return false;
    }
    data_ = static_cast<const std::uint8_t*>(mapping);
    mapped_bytes_ = bytes;
  }
  ::close(fd);
  rows_present_ = rows;
  return true;
}

std::span<const std::uint8_t> RawRaster::Row(std::int64_t row) const {
  if (row < 0 || row >= rows_present_) return {};
  return {data_ + row * row_bytes_, static_cast<std::size_t>(row_bytes_)};
}

}  // namespace quorv::viewer
