/*
 * Cuts grey windows out of raw image rasters. Raster opens an image's file at its first use; Cut
 * then takes rows straight from it or, for images marked by KeepRows, from grey bands held in
 * memory. ReadRows fills those bands ahead of time, and Cut reads a row that is still absent.
 * These calls are const but do change the cached state of an image entry. RegionWindows cuts one
 * region around many windows and serves them from it, going back to the store for the rest.
 */
#include "viewer/image_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

#include "common/conversions.h"
#include "common/number_format.h"
#include "common/paths.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace quorv::viewer {
namespace {

// Origins beyond this are far outside any raster; the bound keeps the conversion exact.
constexpr double kMaxOrigin = 9007199254740992.0;  // 2^53

// Rounds halves to the even neighbour, so 7.5 and 8.5 both give 8. The finite and range tests must
// come before the cast, because casting a double outside the int64 range is undefined; NaN,
// infinity and values beyond 2^53 give no value.
std::optional<std::int64_t> Nearest(double v) {
  const double rounded = common::RoundHalfEven(v);
  if (!std::isfinite(rounded) || std::fabs(rounded) > kMaxOrigin) return std::nullopt;
  return static_cast<std::int64_t>(rounded);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The middle bytes of 16 colour pixels a step: three byte shuffles pick them from 48 bytes.
__attribute__((target("ssse3"))) std::size_t MiddleBytesSsse3(const std::uint8_t* bytes, std::size_t count,
                                                              std::uint8_t* target) {
  // Pixels 0-4 lie in bytes 0-15 (middle bytes 1, 4, ..., 13), 5-10 in 16-31 (at 0, 3, ..., 15
  // of that block), 11-15 in 32-47 (2, 5, ..., 14); -1 clears a byte.
  const __m128i first = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i second = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
  const __m128i third = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
  std::size_t j = 0;
  // Sixteen pixels are exactly the 48 bytes loaded below, so this bound keeps the loads inside the
  // row. With 40 pixels the loop handles 0 to 31 and returns 32; CopyGrey does the last 8.
  for (; j + 16 <= count; j += 16) {
    const std::uint8_t* p = bytes + 3 * j;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i green = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, first), _mm_shuffle_epi8(b, second)),
                                       _mm_shuffle_epi8(c, third));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target + j), green);
  }
  return j;
}

// Guards the call to MiddleBytesSsse3, which on a processor without these instructions would end
// the program with an illegal instruction. The processor is asked once and the answer kept.
bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3") != 0;
  return has;
}
#endif

// The grey bytes of `count` pixels of a raster row: the bytes themselves (grey), or the middle
// byte of each pixel (colour).
void CopyGrey(std::span<const std::uint8_t> bytes, int bytes_per_pixel, std::size_t count,
              std::uint8_t* target) {
  if (bytes_per_pixel == 1) {
    std::copy_n(bytes.data(), count, target);
    return;
  }
  std::size_t j = 0;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (HasSsse3()) j = MiddleBytesSsse3(bytes.data(), count, target);
#endif
  for (; j < count; ++j) target[j] = bytes[3 * j + 1];
}

std::string NotLoaded(int image) { return "Image " + common::FormatGeneral(image) + " is not loaded"; }

}  // namespace

std::optional<WindowOrigin> WindowOriginAround(const photogrammetry::ImageRecord& record, double col,
                                               double row_up, int w, int h) {
  // The half window stays fractional until the rounding. Rows also turn from upward to downward
  // counting: FullHeight 1000, row_up 299, RowOffset 100 and h 20 give 700 - 100 - 10 = 590. The
  // origin may lie outside the raster; Cut tests that.
  const std::optional<std::int64_t> column = Nearest(col - record.ColumnOffset - w / 2.0);
  const std::optional<std::int64_t> row =
      Nearest((record.FullHeight - 1.0 - row_up) - record.RowOffset - h / 2.0);
  if (!column || !row) return std::nullopt;
  return WindowOrigin{*column, *row};
}

ImageStore::ImageStore(std::span<const photogrammetry::ImageRecord> records) {
  images_.reserve(records.size());
  for (const photogrammetry::ImageRecord& record : records)
    images_.push_back(Image{record, std::nullopt, false, {}, {}, 0});
}

// The pointer leads into the entry, so the store keeps ownership. The record's flag and size are
// tested before the file is opened, because the arguments of Open are worked out from them.
common::OrRefusal<const RawRaster*> ImageStore::Raster(const Image& entry) const {
  const photogrammetry::ImageRecord& record = entry.record;
  if (record.ColourFlag != 0 && record.ColourFlag != 1) {
    return common::Refusal{"Image colour flag " + common::FormatGeneral(record.ColourFlag) +
                           " is neither 0 (grey) nor 1 (colour)"};
  }
  const std::optional<RasterSize> size = WholeRasterSize(record.RawWidth, record.RawHeight);
  if (!size) {
    return common::Refusal{"Raw image size " + common::FormatGeneral(record.RawWidth) + " x " +
                           common::FormatGeneral(record.RawHeight) + " is not a positive whole number"};
  }
  if (!entry.raster) {
    // A path that leaves the data root is a missing raster.
    const std::filesystem::path path =
        common::TryMapPath(record.RawImagePath).value_or(std::filesystem::path());
    // The object is put in place before Open, so a failed open is remembered too: later calls find
    // it, skip the opening and give the same refusal.
    entry.raster.emplace();
    entry.raster->Open(path, *size, record.ColourFlag == 1 ? 3 : 1);
  }
  if (!entry.raster->Error().empty()) return common::Refusal{entry.raster->Error()};
  return &*entry.raster;
}

common::OrRefusal<const RawRaster*> ImageStore::Raster(int image) const {
  if (image < 0 || image >= ImageCount()) return common::Refusal{NotLoaded(image)};
  return Raster(images_[static_cast<std::size_t>(image)]);
}

common::OrRefusal<std::vector<std::uint8_t>> ImageStore::Cut(int image, WindowOrigin origin, int w,
                                                             int h) const {
  if (image < 0 || image >= ImageCount()) {
    return common::Refusal{NotLoaded(image)};
  }
  if (w < 1 || h < 1) {
    return common::Refusal{"Window size " + common::FormatGeneral(w) + " x " + common::FormatGeneral(h) +
                           " is empty"};
  }
  const common::OrRefusal<const RawRaster*> opened = Raster(images_[static_cast<std::size_t>(image)]);
  if (!opened) return opened.refusal();
  const RawRaster* raster = *opened;
  const auto describe = [&] {
    return "The " + common::FormatGeneral(w) + " x " + common::FormatGeneral(h) + " window at column " +
           common::FormatGeneral(static_cast<double>(origin.column)) + ", row " +
           common::FormatGeneral(static_cast<double>(origin.row)) + " of " + raster->Path().string();
  };
  // Subtracting the window from the raster size avoids a sum that a huge origin could overflow.
  // Width 100 and w 20 allow columns 0 to 80; with w 120 the limit is negative and no column
  // passes.
  if (origin.column < 0 || origin.row < 0 || origin.column > raster->Width() - w ||
      origin.row > raster->Height() - h) {
    return common::Refusal{describe() + " lies outside the raster of " +
                           common::FormatGeneral(static_cast<double>(raster->Width())) + " x " +
                           common::FormatGeneral(static_cast<double>(raster->Height())) + " pixels"};
  }
  if (origin.row > raster->RowsPresent() - h)
    return common::Refusal{describe() + " lies past the end of the file"};
  const int bytes_per_pixel = raster->BytesPerPixel();
  const std::int64_t first_byte = origin.column * bytes_per_pixel;
  const std::int64_t count = std::int64_t{w} * bytes_per_pixel;
  std::vector<std::uint8_t> window(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  const Image& entry = images_[static_cast<std::size_t>(image)];
  if (entry.keep_rows) {
    for (int k = 0; k < h; ++k) {
      const std::uint8_t* row = KeptRow(entry, *raster, origin.row + k);
      if (row == nullptr) return common::Refusal{describe() + " cannot be read"};
      std::copy_n(row + origin.column, w,
                  window.begin() + static_cast<std::ptrdiff_t>(k) * static_cast<std::ptrdiff_t>(w));
    }
    return window;
  }
  for (int k = 0; k < h; ++k) {
    const std::span<const std::uint8_t> bytes = raster->RowBytes(origin.row + k, first_byte, count);
    if (bytes.empty()) return common::Refusal{describe() + " cannot be read"};
    CopyGrey(bytes, bytes_per_pixel, static_cast<std::size_t>(w),
             window.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(w));
  }
  return window;
}

ImageStore::KeptBand::KeptBand(std::size_t bytes) : bytes_(bytes) {
  // Below a huge page the heap serves; never zero-filled, as every byte is written before it is
  // read.
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  // With 10,000 pixels a row, 210 rows (2,100,000 bytes) reach the limit of 2,097,152 and are
  // mapped, while 209 rows are not. A failed mapping is no error: the code falls through to the
  // heap.
  if (bytes >= kHugePage) {
    void* mapping = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping != MAP_FAILED) {
      ::madvise(mapping, bytes, MADV_HUGEPAGE);  // a hint: without it the band works the same
      data_ = static_cast<std::uint8_t*>(mapping);
      mapped_ = true;
      return;
    }
  }
  data_ = new std::uint8_t[bytes];
}

// Memory must go back the way it came, which mapped_ records. A moved-from band holds null with
// mapped_ false, so it ends in a delete[] of null, which does nothing.
ImageStore::KeptBand::~KeptBand() {
  if (mapped_) {
    ::munmap(data_, bytes_);
  } else {
    delete[] data_;
  }
}

// Hands over the buffer without moving its bytes. The pointers in entry.rows lead into that
// buffer, so they stay valid when a band is moved into entry.bands or within it.
ImageStore::KeptBand::KeptBand(KeptBand&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      bytes_(other.bytes_),
      mapped_(std::exchange(other.mapped_, false)) {}

// Reads `count` rows into one new band. The caller must have sized entry.rows, ask for at least
// one row and pass only rows not kept yet, or their bytes would be counted twice. A failed read
// leaves the entry unchanged.
bool ImageStore::KeepBand(const Image& entry, const RawRaster& raster, std::int64_t first,
                          std::int64_t count) {
  const std::int64_t width = raster.Width();
  const int bytes_per_pixel = raster.BytesPerPixel();
  KeptBand band(static_cast<std::size_t>(count * width));
  if (bytes_per_pixel == 1) {
    if (!raster.ReadRows(first, count, band.data())) return false;
  } else {
    // Colour rows pass through a bounded buffer, a few megabytes at a time.
    constexpr std::int64_t kChunkBytes = std::int64_t{4} << 20;
    const std::int64_t row_bytes = width * bytes_per_pixel;
    // At least one row, even if it exceeds the chunk, and no more than wanted. Colour rows of
    // 10,000 pixels take 30,000 bytes, so 139 fit; 300 rows are read as 139, 139 and 22.
    const std::int64_t chunk_rows = std::clamp<std::int64_t>(kChunkBytes / row_bytes, 1, count);
    auto chunk =
        std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(chunk_rows * row_bytes));
    for (std::int64_t done = 0; done < count; done += chunk_rows) {
      const std::int64_t rows = std::min(chunk_rows, count - done);
      if (!raster.ReadRows(first + done, rows, chunk.get())) return false;
      for (std::int64_t k = 0; k < rows; ++k) {
        CopyGrey({chunk.get() + k * row_bytes, static_cast<std::size_t>(row_bytes)}, bytes_per_pixel,
                 static_cast<std::size_t>(width), band.data() + (done + k) * width);
      }
    }
  }
  // Must run before the band is moved away, since its data() is null afterwards; only now do the
  // rows count as kept.
  for (std::int64_t k = 0; k < count; ++k)
    entry.rows[static_cast<std::size_t>(first + k)] = band.data() + k * width;
  entry.kept_bytes += count * width;
  entry.bands.push_back(std::move(band));
  return true;
}

const std::uint8_t* ImageStore::KeptRow(const Image& entry, const RawRaster& raster, std::int64_t row) {
  if (row < 0 || row >= raster.RowsPresent()) return nullptr;
  if (entry.rows.empty()) entry.rows.assign(static_cast<std::size_t>(raster.Height()), nullptr);
  const auto at = static_cast<std::size_t>(row);
  if (entry.rows[at] == nullptr && !KeepBand(entry, raster, row, 1)) return nullptr;
  return entry.rows[at];
}

void ImageStore::KeepRows(int image) {
  if (image < 0 || image >= ImageCount()) return;
  images_[static_cast<std::size_t>(image)].keep_rows = true;
}

// Loads rows `first` to `last`, both included, ahead of the cuts. No value means no failure, also
// when nothing was done: an unknown image, one without KeepRows, or a range that misses the rows
// present.
std::optional<common::Refusal> ImageStore::ReadRows(int image, std::int64_t first, std::int64_t last) const {
  if (image < 0 || image >= ImageCount() || !images_[static_cast<std::size_t>(image)].keep_rows) {
    return std::nullopt;
  }
  const Image& entry = images_[static_cast<std::size_t>(image)];
  const common::OrRefusal<const RawRaster*> opened = Raster(entry);
  if (!opened) return opened.refusal();
  const RawRaster* raster = *opened;
  const std::int64_t from = std::max<std::int64_t>(first, 0);
  const std::int64_t to = std::min(last, raster->RowsPresent() - 1);
  if (from > to) return std::nullopt;
  if (entry.rows.empty()) entry.rows.assign(static_cast<std::size_t>(raster->Height()), nullptr);
  // Each run of rows not kept yet is read with one read into one band.
  for (std::int64_t row = from; row <= to;) {
    if (entry.rows[static_cast<std::size_t>(row)] != nullptr) {
      ++row;
      continue;
    }
    // With rows 10 to 20 wanted and 14 and 15 already kept, this makes two reads: 10 to 13 and 16
    // to 20. If the second fails, the first stays kept.
    std::int64_t end = row + 1;
    while (end <= to && entry.rows[static_cast<std::size_t>(end)] == nullptr) ++end;
    if (!KeepBand(entry, *raster, row, end - row)) {
      return common::Refusal{"Rows " + common::FormatGeneral(static_cast<double>(row)) + " to " +
                             common::FormatGeneral(static_cast<double>(end - 1)) + " of " +
                             raster->Path().string() + " cannot be read"};
    }
    row = end;
  }
  return std::nullopt;
}

std::int64_t ImageStore::KeptBytes() const {
  std::int64_t bytes = 0;
  for (const Image& entry : images_) bytes += entry.kept_bytes;
  return bytes;
}

common::OrRefusal<std::vector<std::uint8_t>> ImageStore::CutAround(int image, double col, double row_up,
                                                                   int w, int h) const {
  if (image < 0 || image >= ImageCount()) {
    return common::Refusal{NotLoaded(image)};
  }
  const std::optional<WindowOrigin> origin =
      WindowOriginAround(images_[static_cast<std::size_t>(image)].record, col, row_up, w, h);
  if (!origin) {
    return common::Refusal{"The window around column " + common::FormatGeneral(col) + ", row " +
                           common::FormatGeneral(row_up) + " lies outside any raster"};
  }
  return Cut(image, *origin, w, h);
}

RegionWindows::RegionWindows(const ImageStore& store, int image, std::span<const WindowOrigin> origins, int w,
                             int h)
    : store_(store), image_(image), w_(w), h_(h) {
  // Each early return leaves region_ empty, which is not an error: Cut then sends every window to
  // the store, and any refusal comes from there.
  if (image < 0 || image >= store.ImageCount() || origins.empty() || w < 1 || h < 1) return;
  const photogrammetry::ImageRecord& record = store.Record(image);
  const std::optional<RasterSize> size = WholeRasterSize(record.RawWidth, record.RawHeight);
  if (!size) return;
  std::int64_t first_column = origins.front().column;
  std::int64_t first_row = origins.front().row;
  std::int64_t end_column = first_column;
  std::int64_t end_row = first_row;
  for (const WindowOrigin& origin : origins) {
    first_column = std::min(first_column, origin.column);
    first_row = std::min(first_row, origin.row);
    end_column = std::max(end_column, origin.column);
    end_row = std::max(end_row, origin.row);
  }
  // Clipped to the raster, so one window off the edge does not spoil the region for the others;
  // that window later goes to the store and is refused.
  first_column = std::max<std::int64_t>(first_column, 0);
  first_row = std::max<std::int64_t>(first_row, 0);
  // Raster edges are at most 2^53 (WholeRasterSize): adding a window size to an end below
  // them cannot overflow.
  end_column = end_column >= size->width ? size->width : std::min(end_column + w, size->width);
  end_row = end_row >= size->height ? size->height : std::min(end_row + h, size->height);
  const std::int64_t width = end_column - first_column;
  const std::int64_t height = end_row - first_row;
  // Testing the height first keeps the division from a zero divisor, as h is at least 1, and
  // dividing avoids overflow in width * height. Origins at columns 100 and 160 with w 20 give a
  // width of 80.
  if (width < w || height < h || width > kMaxRegionPixels / height) return;
  common::OrRefusal<std::vector<std::uint8_t>> region = store.Cut(
      image, WindowOrigin{first_column, first_row}, static_cast<int>(width), static_cast<int>(height));
  if (!region) return;
  region_ = std::move(region).value();
  origin_ = WindowOrigin{first_column, first_row};
  width_ = width;
  height_ = height;
}

common::OrRefusal<std::vector<std::uint8_t>> RegionWindows::Cut(WindowOrigin origin) const {
  const std::int64_t column = origin.column - origin_.column;
  const std::int64_t row = origin.row - origin_.row;
  // In a region 80 wide starting at column 100, a window of w 20 at column 160 has offset 60, the
  // last one allowed (80 - 20).
  if (region_.empty() || column < 0 || row < 0 || column > width_ - w_ || row > height_ - h_) {
    return store_.Cut(image_, origin, w_, h_);
  }
  std::vector<std::uint8_t> window(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_));
  for (int k = 0; k < h_; ++k) {
    // Rows in the region are width_ apart, not w_: row 2 and column 60 at width 80 start at byte
    // 220.
    const auto first = static_cast<std::size_t>((row + k) * width_ + column);
    std::copy_n(region_.begin() + static_cast<std::ptrdiff_t>(first), w_,
                window.begin() + static_cast<std::ptrdiff_t>(k) * w_);
  }
  return window;
}

common::OrRefusal<std::vector<std::uint8_t>> RegionWindows::CutAround(double col, double row_up) const {
  if (image_ < 0 || image_ >= store_.ImageCount()) return store_.CutAround(image_, col, row_up, w_, h_);
  const std::optional<WindowOrigin> origin = WindowOriginAround(store_.Record(image_), col, row_up, w_, h_);
  if (!origin) return store_.CutAround(image_, col, row_up, w_, h_);
  return Cut(*origin);
}

}  // namespace quorv::viewer
