#include "products/ortho_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "common/number_format.h"
#include "products/ortho_source.h"

namespace quorv::products {
namespace {

// Output columns made together: within such a strip the run goes row by row, so neighbouring
// output pixels read neighbouring image pixels. Every pixel is the same whatever the order.
constexpr int kStripColumns = 64;

// Image rows read together: a run reads most rows of a band, and fewer reads cost less.
constexpr std::int64_t kRowGroup = 16;

// GroundHeight, ProjectToPixel and NearestRawPixel for the pixels of one run, term for term as
// those functions work them out (the same operations in the same order, so the same bits), with
// what stays the same over the run, an output column or an output row worked out once.
class PixelMap {
 public:
  // What an output column (ground X) contributes.
  struct Column {
    double r11_dx = 0.0;
    double r12_dx = 0.0;
    double r13_dx = 0.0;
    std::int64_t dem_column = -1;  // -1: outside the model
  };
  // What an output row (ground Y) contributes.
  struct Row {
    double r21_dy = 0.0;
    double r22_dy = 0.0;
    double r23_dy = 0.0;
    std::int64_t dem_row = -1;  // -1: outside the model
    // The height last looked up in this row, and its model column.
    std::int64_t cached_column = -1;
    double cached_height = 0.0;
  };

  PixelMap(const photogrammetry::ImageRecord& record, const photogrammetry::RotationMatrix& rotation,
           const heightmodels::RasterHeightModels& models, double outside_height)
      : record_(record), models_(models), outside_height_(outside_height) {
    const auto r = [&rotation](int row, int col) {
      return photogrammetry::RotationElement(rotation, row, col);
    };
    r11_ = r(1, 1), r12_ = r(1, 2), r13_ = r(1, 3);
    r21_ = r(2, 1), r22_ = r(2, 2), r23_ = r(2, 3);
    r31_ = r(3, 1), r32_ = r(3, 2), r33_ = r(3, 3);
    const double column_offset = std::rint(record.ColumnOffset);
    const double row_offset = std::rint(record.RowOffset);
    offsets_whole_ =
        std::fabs(column_offset) <= kMaxPixelPosition && std::fabs(row_offset) <= kMaxPixelPosition;
    if (offsets_whole_) {
      column_offset_ = static_cast<std::int64_t>(column_offset);
      row_offset_ = static_cast<std::int64_t>(row_offset);
    }
    const heightmodels::RasterHeaderRecord& header = models.RasterDemHeader;
    has_model_ = models.RasterDemLoaded && header.CellSize != 0.0;
    no_data_ = static_cast<float>(static_cast<float>(header.NoData) + models.RasterDemGrid.HeightOffset());
  }

  Column ColumnAt(double X) const {
    const double dx = X - record_.X0;
    Column column{r11_ * dx, r12_ * dx, r13_ * dx, -1};
    if (has_model_) {
      const heightmodels::RasterHeaderRecord& header = models_.RasterDemHeader;
      const double c = std::rint((X - header.X0) / header.CellSize);
      if (c >= 0.0 && c <= header.Ncols - 1.0 && c < heightmodels::kMaxGridEdge)
        column.dem_column = static_cast<std::int64_t>(c);
    }
    return column;
  }

  Row RowAt(double Y) const {
    const double dy = Y - record_.Y0;
    Row row{r21_ * dy, r22_ * dy, r23_ * dy, -1, -1, 0.0};
    if (has_model_) {
      const heightmodels::RasterHeaderRecord& header = models_.RasterDemHeader;
      const double r = -std::floor((header.Y0 - Y) / header.CellSize);
      if (r >= 0.0 && r <= header.Nrows - 1.0 && r < heightmodels::kMaxGridEdge)
        row.dem_row = static_cast<std::int64_t>(r);
    }
    return row;
  }

  // The raw pixel of the output pixel in `column` and `row`, false when there is none.
  bool Pixel(const Column& column, Row& row, RawPixel& pixel) const {
    const double dz = Height(column, row) - record_.Z0;
    double x = 0.0;
    double y = 0.0;
    const double q = record_.CameraConstant == 0.0 ? 0.0 : (column.r13_dx + row.r23_dy) + r33_ * dz;
    if (q != 0.0) {
      x = -record_.CameraConstant * ((column.r11_dx + row.r21_dy) + r31_ * dz) / q;
      y = -record_.CameraConstant * ((column.r12_dx + row.r22_dy) + r32_ * dz) / q;
      if (!std::isfinite(x) || !std::isfinite(y)) return false;
    }
    const double col = record_.A1 * x + record_.A2 * y + record_.A0;
    const double row_up = record_.B1 * x + record_.B2 * y + record_.B0;
    if (!std::isfinite(col) || !std::isfinite(row_up) || !offsets_whole_) return false;
    const double whole_col = std::rint(col);
    const double whole_up = std::rint(row_up);
    if (!(std::fabs(whole_col) <= kMaxPixelPosition) || !(std::fabs(whole_up) <= kMaxPixelPosition))
      return false;
    pixel.column = static_cast<std::int64_t>(whole_col) - column_offset_;
    pixel.row = (record_.FullHeight - 1 - static_cast<std::int64_t>(whole_up)) - row_offset_;
    return true;
  }

 private:
  double Height(const Column& column, Row& row) const {
    if (column.dem_column < 0 || row.dem_row < 0) return outside_height_;
    if (column.dem_column != row.cached_column) {
      const std::optional<float> value = models_.RasterDemGrid.Cell(column.dem_column, row.dem_row);
      row.cached_column = column.dem_column;
      row.cached_height = value && *value != no_data_ ? static_cast<double>(*value) : outside_height_;
    }
    return row.cached_height;
  }

  const photogrammetry::ImageRecord& record_;
  const heightmodels::RasterHeightModels& models_;
  double outside_height_;
  double r11_, r12_, r13_, r21_, r22_, r23_, r31_, r32_, r33_;
  bool offsets_whole_ = false;
  std::int64_t column_offset_ = 0;
  std::int64_t row_offset_ = 0;
  bool has_model_ = false;
  float no_data_ = 0.0f;
};

}  // namespace

std::string ImageCountMessage(int image_count) {
  return "There are :" + std::to_string(image_count) + " photographs, numbered : 0-" +
         std::to_string(image_count - 1);
}

std::string OrthoImageProgress(int column, int columns) {
  return common::FormatPattern(static_cast<double>(column) / columns * 100.0, "0000.0000") + " %";
}

common::OrRefusal<const OrthoRaster*> MakeOrthoImage(const photogrammetry::ImageSet& set,
                                                     const heightmodels::RasterHeightModels& models,
                                                     const OrthoImageRequest& request,
                                                     const common::Progress& progress,
                                                     OrthoImageMemory& memory) {
  if (request.image < 0 || request.image >= set.ImageCount)
    return common::Refusal{ImageCountMessage(set.ImageCount)};
  const common::OrRefusal<OrthoSize> size = OrthoSizeOf(request.area);
  if (!size) return size.refusal();
  const auto image = static_cast<std::size_t>(request.image);
  const photogrammetry::ImageRecord& record = set.ImageRecords[image];
  SourcePixels source(std::span(&record, 1));
  source.KeepRowsIn(0, memory.rows);
  source.ReadInGroupsOf(0, kRowGroup);
  if (std::optional<common::Refusal> refused = source.Open(0)) return *refused;
  const int bytes_per_pixel = source.BytesPerPixel(0);
  // A raster of the same size is taken again as it is: every pixel is written below.
  if (memory.raster.Size() != *size || memory.raster.BytesPerPixel() != bytes_per_pixel) {
    common::OrRefusal<OrthoRaster> made = OrthoRaster::Allocate(*size, bytes_per_pixel);
    if (!made) return made.refusal();
    memory.raster = std::move(*made);
  }
  OrthoRaster& raster = memory.raster;
  const auto bytes = static_cast<std::size_t>(bytes_per_pixel);
  const OrthoArea& area = request.area;
  const PixelMap map(record, set.RotationMatrices[image], models, request.outside_height);
  std::array<PixelMap::Column, kStripColumns> columns;
  std::array<const std::uint8_t*, kStripColumns> from{};
  for (int first = 0; first < size->columns; first += kStripColumns) {
    const int end = std::min(first + kStripColumns, size->columns);
    for (int i = first; i < end; ++i) {
      progress.Status(OrthoImageProgress(i, size->columns));
      progress.Advanced(i, size->columns);
      columns[static_cast<std::size_t>(i - first)] = map.ColumnAt(area.X0 + (i + 0.5) * area.PixelSize);
    }
    progress.LetEventsThrough();
    const auto count = static_cast<std::size_t>(end - first);
    for (int j = 0; j < size->rows; ++j) {
      // The source pixels of the strip's row first, each asked for from memory at once, then
      // copied: the loads wait for memory together rather than one after another.
      PixelMap::Row row = map.RowAt(area.Y0 + (j + 0.5) * area.PixelSize);
      for (std::size_t k = 0; k < count; ++k) {
        RawPixel pixel;
        from[k] = map.Pixel(columns[k], row, pixel) ? source.At(0, pixel) : nullptr;
        if (from[k] != nullptr) __builtin_prefetch(from[k]);
      }
      std::uint8_t* to = raster.Pixel(first, j);
      for (std::size_t k = 0; k < count; ++k, to += bytes) {
        if (from[k] != nullptr) {
          CopyPixel(to, from[k], bytes);
        } else {
          std::memset(to, 0, bytes);
        }
      }
    }
  }
  return &raster;
}

common::OrRefusal<OrthoRaster> MakeOrthoImage(const photogrammetry::ImageSet& set,
                                              const heightmodels::RasterHeightModels& models,
                                              const OrthoImageRequest& request,
                                              const common::Progress& progress) {
  OrthoImageMemory memory;
  const common::OrRefusal<const OrthoRaster*> made = MakeOrthoImage(set, models, request, progress, memory);
  if (!made) return made.refusal();
  return std::move(memory.raster);
}

}  // namespace quorv::products
