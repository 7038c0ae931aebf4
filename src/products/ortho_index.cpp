#include "products/ortho_index.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "common/conversions.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "photogrammetry/camera_model.h"
#include "photogrammetry/image_header.h"
#include "products/ortho_block.h"
#include "products/ortho_source.h"
#include "products/product_items.h"

namespace quorv::products {
namespace {

// Steps beyond this pass over every row and column after the first anyway.
constexpr double kMaxStep = 1 << 30;

// The ground point on the plane of raw pixel (column, row from the top); no value when the
// pixel has no ray or its ray does not meet the plane.
std::optional<photogrammetry::XyRecord> PlanePoint(const photogrammetry::ImageRecord& image,
                                                   const photogrammetry::RotationMatrix& rotation,
                                                   double column, double row) {
  const photogrammetry::XyRecord full = FullImagePosition(image, column, row);
  const std::optional<photogrammetry::XyRecord> xy =
      photogrammetry::ApplyImageAffine(image, photogrammetry::AffineMode::PixelToCamera, full.X, full.Y);
  if (!xy) return std::nullopt;
  return photogrammetry::MonoplotXY(image, rotation, kPlaneHeight, xy->X, xy->Y);
}

// The nearest distance found for each cell, kept as its bits exclusive-or those of the start
// distance: zeroed memory, which the system gives without touching it, holds the start distance
// in every cell, so cells no sample reaches cost nothing.
class CellDistances {
 public:
  bool Allocate(std::size_t cells) {
    bits_.reset(
        static_cast<std::uint32_t*>(std::calloc(std::max<std::size_t>(cells, 1), sizeof(std::uint32_t))));
    if (bits_ == nullptr) return false;
    // Samples land across the whole grid: huge pages spare most of the address translations.
    const auto start = reinterpret_cast<std::uintptr_t>(bits_.get());
    const std::uintptr_t page = 4096;
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + cells * sizeof(std::uint32_t)) / page * page;
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    return true;
  }
  float Get(std::size_t cell) const { return std::bit_cast<float>(bits_[cell] ^ kStart); }
  void Set(std::size_t cell, float distance) {
    bits_[cell] = std::bit_cast<std::uint32_t>(distance) ^ kStart;
  }

 private:
  static constexpr std::uint32_t kStart = std::bit_cast<std::uint32_t>(kIndexStartDistance);
  struct Free {
    void operator()(std::uint32_t* bits) const { std::free(bits); }
  };
  std::unique_ptr<std::uint32_t[], Free> bits_;
};

}  // namespace

std::string IndexCameraTable() { return "c:\\data\\Cam_Data_j_" + std::string(kIndexDataSet) + ".csv"; }

std::vector<photogrammetry::ImageRecord> ReadIndexImages(
    std::span<const photogrammetry::CameraRecord> table) {
  std::vector<photogrammetry::ImageRecord> images;
  images.reserve(table.size());
  for (const photogrammetry::CameraRecord& camera : table) {
    common::TextItemReader reader = common::TextItemReader::FromFile(common::MapPath(camera.HeaderPath));
    images.push_back(photogrammetry::ReadImageHeader(reader));
  }
  return images;
}

common::OrRefusal<IndexGrid> IndexGridOf(std::span<const photogrammetry::ImageRecord> images) {
  if (images.empty()) return common::Refusal{"The camera table " + IndexCameraTable() + " lists no images"};
  double x_min = std::numeric_limits<double>::infinity();
  double y_min = x_min;
  double x_max = -x_min;
  double y_max = -x_min;
  for (const photogrammetry::ImageRecord& image : images) {
    const photogrammetry::RotationMatrix rotation = photogrammetry::ComputeRotationMatrix(image);
    const double w = common::RoundHalfEven(image.RawWidth - 1.0);
    const double h = common::RoundHalfEven(image.RawHeight - 1.0);
    // (column, upward row) = (0, 0), (0, H), (W, H), (W, 0): as raw rows from the top.
    const std::array<std::pair<double, double>, 4> corners{{{0.0, h}, {0.0, 0.0}, {w, 0.0}, {w, h}}};
    for (const auto& [column, row] : corners) {
      const std::optional<photogrammetry::XyRecord> ground = PlanePoint(image, rotation, column, row);
      if (!ground || !std::isfinite(ground->X) || !std::isfinite(ground->Y)) continue;
      x_min = std::min(x_min, ground->X);
      x_max = std::max(x_max, ground->X);
      y_min = std::min(y_min, ground->Y);
      y_max = std::max(y_max, ground->Y);
    }
  }
  if (!(x_min <= x_max && y_min <= y_max)) {
    return common::Refusal{"No image of " + IndexCameraTable() + " reaches the 160 m plane"};
  }
  IndexGrid grid;
  grid.Xs = std::floor(x_min / kIndexGrid) * kIndexGrid;
  grid.Ys = std::floor(y_min / kIndexGrid) * kIndexGrid;
  grid.Xext = std::ceil((x_max - grid.Xs) / kIndexGrid) * kIndexGrid + kIndexMargin;
  grid.Yext = std::ceil((y_max - grid.Ys) / kIndexGrid) * kIndexGrid + kIndexMargin;
  return grid;
}

std::optional<bool> ParseIndexMode(std::string_view answer) {
  const std::optional<double> value = common::ParseNumber(answer);
  if (value == 1.0) return true;
  if (value == 0.0) return false;
  return std::nullopt;
}

common::OrRefusal<int> SamplingStep(int index, const photogrammetry::ImageRecord& image, double pixel_size) {
  if (image.CameraConstant == 0.0)
    return common::Refusal{ImageLabel(index + 1, image.ImageId) + " has a camera constant of 0"};
  if (image.Z0 == kPlaneHeight) {
    return common::Refusal{ImageLabel(index + 1, image.ImageId) +
                           " was taken from the height of the 160 m plane"};
  }
  const double g = (1.0 / std::fabs(image.A1)) * (image.Z0 - kPlaneHeight) / image.CameraConstant;
  const double step = common::RoundHalfEven(pixel_size / g - 3.0);
  if (!(step >= 1.0)) return 1;
  return static_cast<int>(std::min(step, kMaxStep));
}

std::string IndexFileName(OrthoSize size, const IndexGrid& grid, double pixel_size) {
  return "C:\\temp\\" + std::string(kIndexDataSet) + "_" + std::to_string(size.columns) + "_" +
         std::to_string(size.rows) + "_" + common::FormatGeneral(grid.Xs) + "_" +
         common::FormatGeneral(grid.Ys) + "_" + common::FormatGeneral(grid.Xext) + "_" +
         common::FormatGeneral(grid.Yext) + "_" + common::FormatGeneral(pixel_size) + ".raw";
}

std::string IndexProgress(int image_number, double row, double raw_height) {
  return "Image: " + std::to_string(image_number) + " " +
         common::FormatPattern(row / raw_height * 100.0, "0.00") + " %";
}

common::OrRefusal<OrthoRaster> MakeOrthoIndex(std::span<const photogrammetry::ImageRecord> images,
                                              const IndexGrid& grid, double pixel_size, bool colour,
                                              const common::Progress& progress) {
  const common::OrRefusal<OrthoSize> size = OrthoSizeOf(IndexArea(grid, pixel_size));
  if (!size) return size.refusal();
  SourcePixels source(images);
  std::vector<int> steps;
  for (std::size_t k = 0; k < images.size(); ++k) {
    const int index = static_cast<int>(k);
    if (images[k].ColourFlag != (colour ? 1 : 0)) {
      return common::Refusal{ColourMismatchText(index + 1, images[k].ImageId, images[k].ColourFlag, colour)};
    }
    const common::OrRefusal<int> step = SamplingStep(index, images[k], pixel_size);
    if (!step) return step.refusal();
    steps.push_back(*step);
    if (std::optional<common::Refusal> refused = source.Open(index, colour)) return *refused;
  }
  common::OrRefusal<OrthoRaster> made = OrthoRaster::Allocate(*size, colour ? 3 : 1);
  if (!made) return made;
  OrthoRaster& raster = *made;
  CellDistances distance;
  if (!distance.Allocate(static_cast<std::size_t>(size->columns) * static_cast<std::size_t>(size->rows))) {
    return common::Refusal{"Not enough memory for the distances of " + std::to_string(size->columns) + " x " +
                           std::to_string(size->rows) + " cells"};
  }
  const auto bytes = static_cast<std::size_t>(raster.BytesPerPixel());
  const double h = pixel_size / 2.0;
  for (std::size_t k = 0; k < images.size(); ++k) {
    const photogrammetry::ImageRecord& image = images[k];
    const photogrammetry::RotationMatrix rotation = photogrammetry::ComputeRotationMatrix(image);
    const auto width = static_cast<std::int64_t>(image.RawWidth);
    const auto height = static_cast<std::int64_t>(image.RawHeight);
    const std::int64_t step = steps[k];
    for (std::int64_t r = 0; r <= height - 1; r += step) {
      progress.Status(IndexProgress(static_cast<int>(k) + 1, static_cast<double>(r), image.RawHeight));
      progress.LetEventsThrough();
      const std::int64_t raw_row = (height - 1) - r;
      const std::span<const std::uint8_t> row = source.ReadOnce(static_cast<int>(k), raw_row);
      for (std::int64_t cc = 0; cc <= width - 1; cc += step) {
        const std::optional<photogrammetry::XyRecord> ground =
            PlanePoint(image, rotation, static_cast<double>(cc), static_cast<double>(raw_row));
        if (!ground) continue;
        const double i = common::RoundHalfEven((ground->X - grid.Xs - h) / pixel_size);
        const double j = common::RoundHalfEven((ground->Y - grid.Ys - h) / pixel_size);
        if (!(i >= 0.0 && i <= size->columns - 1 && j >= 0.0 && j <= size->rows - 1)) continue;
        const double dx = ground->X - image.X0;
        const double dy = ground->Y - image.Y0;
        const double dz = kPlaneHeight - image.Z0;
        const auto d = static_cast<float>(std::sqrt(dy * dy + dx * dx + dz * dz));
        const std::size_t cell = static_cast<std::size_t>(j) * static_cast<std::size_t>(size->columns) +
                                 static_cast<std::size_t>(i);
        if (!(d < distance.Get(cell))) continue;
        distance.Set(cell, d);
        std::memcpy(raster.Pixel(static_cast<int>(i), static_cast<int>(j)),
                    row.data() + static_cast<std::size_t>(cc) * bytes, bytes);
      }
    }
  }
  return made;
}

}  // namespace quorv::products
