#include "viewer/image_store.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "common/conversions.h"
#include "common/number_format.h"
#include "common/paths.h"

namespace quorv::viewer {
namespace {

// Origins beyond this are far outside any raster; the bound keeps the conversion exact.
constexpr double kMaxOrigin = 9007199254740992.0;  // 2^53

std::optional<std::int64_t> Nearest(double v) {
  const double rounded = common::RoundHalfEven(v);
  if (!std::isfinite(rounded) || std::fabs(rounded) > kMaxOrigin) return std::nullopt;
  return static_cast<std::int64_t>(rounded);
}

}  // namespace

std::optional<WindowOrigin> WindowOriginAround(const photogrammetry::ImageRecord& record, double col,
                                               double row_up, int w, int h) {
  const std::optional<std::int64_t> column = Nearest(col - record.ColumnOffset - w / 2.0);
  const std::optional<std::int64_t> row =
      Nearest((record.FullHeight - 1.0 - row_up) - record.RowOffset - h / 2.0);
  if (!column || !row) return std::nullopt;
  return WindowOrigin{*column, *row};
}

ImageStore::ImageStore(std::span<const photogrammetry::ImageRecord> records) {
  images_.reserve(records.size());
  for (const photogrammetry::ImageRecord& record : records) images_.push_back(Image{record, std::nullopt});
}

const RawRaster* ImageStore::Raster(const Image& entry, std::string& why) const {
  const photogrammetry::ImageRecord& record = entry.record;
  if (record.ColourFlag != 0 && record.ColourFlag != 1) {
    why = "Image colour flag " + common::FormatGeneral(record.ColourFlag) +
          " is neither 0 (grey) nor 1 (colour)";
    return nullptr;
  }
  const std::optional<RasterSize> size = WholeRasterSize(record.RawWidth, record.RawHeight);
  if (!size) {
    why = "Raw image size " + common::FormatGeneral(record.RawWidth) + " x " +
          common::FormatGeneral(record.RawHeight) + " is not a positive whole number";
    return nullptr;
  }
  if (!entry.raster) {
    // A path that leaves the data root is a missing raster.
    const std::filesystem::path path =
        common::TryMapPath(record.RawImagePath).value_or(std::filesystem::path());
    entry.raster.emplace();
    entry.raster->Open(path, *size, record.ColourFlag == 1 ? 3 : 1);
  }
  if (!entry.raster->Error().empty()) {
    why = entry.raster->Error();
    return nullptr;
  }
  return &*entry.raster;
}

bool ImageStore::Cut(int image, WindowOrigin origin, int w, int h, std::vector<std::uint8_t>& out,
                     std::string& why) const {
  if (image < 0 || image >= ImageCount()) {
    why = "Image " + common::FormatGeneral(image) + " is not loaded";
    return false;
  }
  if (w < 1 || h < 1) {
    why = "Window size " + common::FormatGeneral(w) + " x " + common::FormatGeneral(h) + " is empty";
    return false;
  }
  const RawRaster* raster = Raster(images_[static_cast<std::size_t>(image)], why);
  if (raster == nullptr) return false;
  const auto describe = [&] {
    return "The " + common::FormatGeneral(w) + " x " + common::FormatGeneral(h) + " window at column " +
           common::FormatGeneral(static_cast<double>(origin.column)) + ", row " +
           common::FormatGeneral(static_cast<double>(origin.row)) + " of " + raster->Path().string();
  };
  if (origin.column < 0 || origin.row < 0 || origin.column > raster->Width() - w ||
      origin.row > raster->Height() - h) {
    why = describe() + " lies outside the raster of " +
          common::FormatGeneral(static_cast<double>(raster->Width())) + " x " +
          common::FormatGeneral(static_cast<double>(raster->Height())) + " pixels";
    return false;
  }
  if (origin.row > raster->RowsPresent() - h) {
    why = describe() + " lies past the end of the file";
    return false;
  }
  const int bytes_per_pixel = raster->BytesPerPixel();
  const std::int64_t first_byte = origin.column * bytes_per_pixel;
  const std::int64_t count = std::int64_t{w} * bytes_per_pixel;
  std::vector<std::uint8_t> window(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int k = 0; k < h; ++k) {
    const std::span<const std::uint8_t> bytes = raster->RowBytes(origin.row + k, first_byte, count);
    if (bytes.empty()) {
      why = describe() + " cannot be read";
      return false;
    }
    std::uint8_t* target = window.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(w);
    if (bytes_per_pixel == 1) {
      std::copy_n(bytes.data(), w, target);
    } else {
      for (int j = 0; j < w; ++j) target[j] = bytes[static_cast<std::size_t>(3 * j + 1)];
    }
  }
  out = std::move(window);
  return true;
}

bool ImageStore::CutAround(int image, double col, double row_up, int w, int h, std::vector<std::uint8_t>& out,
                           std::string& why) const {
  if (image < 0 || image >= ImageCount()) {
    why = "Image " + common::FormatGeneral(image) + " is not loaded";
    return false;
  }
  const std::optional<WindowOrigin> origin =
      WindowOriginAround(images_[static_cast<std::size_t>(image)].record, col, row_up, w, h);
  if (!origin) {
    why = "The window around column " + common::FormatGeneral(col) + ", row " +
          common::FormatGeneral(row_up) + " lies outside any raster";
    return false;
  }
  return Cut(image, *origin, w, h, out, why);
}

}  // namespace quorv::viewer
