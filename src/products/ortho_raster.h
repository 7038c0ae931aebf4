#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/refusal.h"
#include "heightmodels/raster_model.h"

namespace quorv::products {

// What the orthoimage and ortho mosaic commands share: the north-up output raster
// (OrthoImageFile: no header, the southern row first, each row from west to east, 1 or 3 bytes a
// pixel), its size from the area the operator gives, their texts, and the ground height they
// project at.

inline constexpr std::string_view kOrthoTitle = "Orthoimage computation";
inline constexpr std::string_view kOriginXPrompt = "X-value for origo (low left corner)?";
inline constexpr std::string_view kOriginYPrompt = "Y-value for origo (low left corner)?";
inline constexpr std::string_view kExtentXPrompt = "X-extent (how wide image) (m)?";
inline constexpr std::string_view kExtentYPrompt = "Y-extent (how high image) (m)?";
inline constexpr std::string_view kPixelSizePrompt = "Pixel size in orthoimage? (m)";
inline constexpr std::string_view kFileNamePrompt = "Give filename for the raw-file";
inline constexpr std::string_view kTooWideMessage = "An error occurred, too wide orthoimage?";
inline constexpr std::string_view kNeedDemMessage = "Read height model first!";
inline constexpr std::string_view kNeedImageMessage = "There has to be an image, one at least!";

// Columns and rows of an output raster are whole numbers up to this (the commands' 16-bit
// counts, kept as a limit).
inline constexpr int kMaxOrthoEdge = 32767;

// The ground area of an output raster: its south-west corner, its extent east and north and the
// size of one pixel (metres).
struct OrthoArea {
  double X0 = 0.0;
  double Y0 = 0.0;
  double XExtent = 0.0;
  double YExtent = 0.0;
  double PixelSize = 0.0;
};

struct OrthoSize {
  int columns = 0;
  int rows = 0;
  friend bool operator==(const OrthoSize&, const OrthoSize&) = default;
};

// Pixels along an extent: R(extent / pixel size) + 1 (R to the nearest, halves to even); no
// value beyond kMaxOrthoEdge or when the quotient is not a number.
std::optional<int> OrthoCount(double extent, double pixel_size);

// The raster of an area. Refused, each with its own text, when the origin is not a number, the
// pixel size or an extent is not above 0, or a count is beyond kMaxOrthoEdge (kTooWideMessage).
common::OrRefusal<OrthoSize> OrthoSizeOf(const OrthoArea& area);

// "Columns: 201  Rows: 101".
std::string ColumnsRowsMessage(OrthoSize size);
// The closing message: the name as the operator gave it and " written".
std::string WrittenMessage(std::string_view name);
// Why an image cannot serve a command that reads `colour` (3 bytes a pixel) or grey (1 byte)
// pixels: "Image 2 (id 1103) is grey (colour flag 0), and this command needs colour images".
std::string ColourMismatchText(int index, std::int32_t image_id, int colour_flag, bool colour);
// The same of an image the command names by `label` in its place.
std::string ColourMismatchText(std::string_view label, int colour_flag, bool colour);

// An output raster in memory, all black at the start: pixel (i, j) with i from west to east and
// j from south to north, stored in file order.
class OrthoRaster {
 public:
  // Refused when the memory cannot be had.
  static common::OrRefusal<OrthoRaster> Allocate(OrthoSize size, int bytes_per_pixel);

  int Columns() const { return size_.columns; }
  int Rows() const { return size_.rows; }
  OrthoSize Size() const { return size_; }
  int BytesPerPixel() const { return bytes_per_pixel_; }

  // The first byte of pixel (i, j), 0 <= i < Columns(), 0 <= j < Rows().
  std::uint8_t* Pixel(int i, int j) {
    return pixels_.get() + (static_cast<std::size_t>(j) * static_cast<std::size_t>(size_.columns) +
                            static_cast<std::size_t>(i)) *
                               static_cast<std::size_t>(bytes_per_pixel_);
  }
  const std::uint8_t* Pixel(int i, int j) const { return const_cast<OrthoRaster*>(this)->Pixel(i, j); }
  // The whole file's bytes.
  std::span<const std::uint8_t> Bytes() const { return {pixels_.get(), bytes_}; }

 private:
  OrthoSize size_;
  int bytes_per_pixel_ = 1;
  // Taken zeroed from the system: the pages of a large raster come zeroed, and are not zeroed
  // a second time.
  struct Free {
    void operator()(std::uint8_t* pixels) const { std::free(pixels); }
  };
  std::unique_ptr<std::uint8_t[], Free> pixels_;
  std::size_t bytes_ = 0;
};

// Copies one pixel of 1 or 3 bytes (`bytes`), the sizes known to the compiler.
inline void CopyPixel(std::uint8_t* to, const std::uint8_t* from, std::size_t bytes) {
  if (bytes == 3) {
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
  } else {
    to[0] = from[0];
  }
}

// Writes the bytes as the file a program path names (see common::MapPath; its folder made when
// missing), replaced whole and never left half written. Empty on success, else why not.
std::string WriteProductFile(std::string_view program_path, std::span<const std::uint8_t> bytes);

// The raster as an OrthoImageFile, by WriteProductFile.
std::string WriteOrthoImageFile(std::string_view program_path, const OrthoRaster& raster);

// The height a ground point is projected at: the raster DEM's where it has one, else
// `fallback` (no model, outside its grid, a no-data cell).
double GroundHeight(const heightmodels::RasterHeightModels& models, double X, double Y, double fallback);

}  // namespace quorv::products
