/*
 * Marks circular field plots with their ids in a one-byte raster per image and writes those
 * rasters to disk. ReadZonalPlots checks the records first, because MakeZonalRaster narrows an id
 * to a byte without looking at it again. A plot's surroundings are projected into the image to get
 * a window of candidate pixels, and each candidate is then traced back to the plane at the plot's
 * height, where its distance from the centre decides. Positions are full-image columns and upward
 * rows until the last step turns them into raw raster indices.
 */
#include "products/zonal_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "common/conversions.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/text_items.h"
#include "photogrammetry/camera_model.h"
#include "products/ortho_raster.h"
#include "products/product_items.h"
#include "viewer/raw_raster.h"

namespace quorv::products {
namespace {

// The full-image pixels (columns and upward rows, inclusive) the plot's circle projects to,
// within [first, last] each way; no value when a corner of the square about it has no
// projection or the window misses the bounds.
struct Window {
  double first_column, last_column, first_row, last_row;
};
std::optional<Window> PlotWindow(const photogrammetry::ImageRecord& image,
                                 const photogrammetry::RotationMatrix& rotation, const ZonalPlot& plot,
                                 const Window& bounds) {
  // The window starts inside out, one pixel beyond the opposite bounds, and the corners pull it
  // open. With columns 0 to 999 and corners from 1200.3 to 1250.7, first_column stays at 1000 and
  // last_column becomes 1251, then 999 after the clamp; 1000 > 999 gives no value.
  Window window{bounds.last_column + 1.0, bounds.first_column - 1.0, bounds.last_row + 1.0,
                bounds.first_row - 1.0};
  const double r = plot.radius;
  const std::array<std::pair<double, double>, 4> corners{{{plot.X - r, plot.Y - r},
                                                          {plot.X - r, plot.Y + r},
                                                          {plot.X + r, plot.Y + r},
                                                          {plot.X + r, plot.Y - r}}};
  for (const auto& [X, Y] : corners) {
    const std::optional<photogrammetry::XyRecord> at =
        photogrammetry::ProjectToPixel(image, rotation, X, Y, plot.Z);
    // One corner without a finite position drops the plot from this image altogether, rather than
    // marking it from a window built on the other corners.
    if (!at || !std::isfinite(at->X) || !std::isfinite(at->Y)) return std::nullopt;
    // Floor and ceil round outwards, so the window may hold pixels outside the circle; the
    // distance test in MakeZonalRaster sorts those out.
    window.first_column = std::min(window.first_column, std::floor(at->X));
    window.last_column = std::max(window.last_column, std::ceil(at->X));
    window.first_row = std::min(window.first_row, std::floor(at->Y));
    window.last_row = std::max(window.last_row, std::ceil(at->Y));
  }
  // The clamp is what keeps the raster indices computed from this window inside the raster; the
  // pixel loop has no bounds check of its own.
  window.first_column = std::max(window.first_column, bounds.first_column);
  window.last_column = std::min(window.last_column, bounds.last_column);
  window.first_row = std::max(window.first_row, bounds.first_row);
  window.last_row = std::min(window.last_row, bounds.last_row);
  if (window.first_column > window.last_column || window.first_row > window.last_row) return std::nullopt;
  return window;
}

}  // namespace

std::vector<ZonalPlot> ReadZonalPlots(const std::filesystem::path& file) {
  common::TextItemReader reader = common::TextItemReader::FromFile(file);
  std::vector<ZonalPlot> plots;
  while (!reader.AtEnd()) {
    // Tested before a record is read and only while input is left, so a file of exactly 1000 plots
    // passes and an empty file gives an empty list.
    if (plots.size() == kMaxZonalPlots) {
      throw common::InputError(reader.FileName(), reader.Line(),
                               "more than " + std::to_string(kMaxZonalPlots) + " plots");
    }
    ZonalPlot plot;
    plot.X = NextFiniteNumber(reader, "item 1 (X)");
    plot.Y = NextFiniteNumber(reader, "item 2 (Y)");
    plot.Z = NextFiniteNumber(reader, "item 3 (Z)");
    plot.id = common::NamedItem("item 4 (id)", [&reader] { return reader.NextInt32(); });
    // The label has to fit one byte and differ from the background 0: an id of 256 would become 0
    // in the cast and mark nothing.
    if (plot.id < 1 || plot.id > 255) {
      throw common::InputError(reader.FileName(), reader.ItemLine(),
                               "item 4 (id): " + std::to_string(plot.id) + " is not a plot id from 1 to 255");
    }
    plot.radius = NextFiniteNumber(reader, "item 5 (radius)");
    // A radius of 0 is accepted, yet such a plot marks no pixel, since the distance must be
    // strictly less than the radius.
    if (plot.radius < 0.0)
      throw common::InputError(reader.FileName(), reader.ItemLine(), "item 5 (radius): negative");
    plots.push_back(plot);
  }
  return plots;
}

std::string ZonalReadMessage(std::size_t plots) {
  return "Luin " + std::to_string(plots) + " koealan tiedot!";
}

std::string ZonalFileName(std::int32_t image_id) { return "d:\\" + std::to_string(image_id) + "_Zonal.raw"; }

common::OrRefusal<std::vector<std::uint8_t>> MakeZonalRaster(int index,
                                                             const photogrammetry::ImageRecord& image,
                                                             const photogrammetry::RotationMatrix& rotation,
                                                             std::span<const ZonalPlot> plots,
                                                             const common::Progress& progress) {
  const std::optional<viewer::RasterSize> size = viewer::WholeRasterSize(image.RawWidth, image.RawHeight);
  // At the limit the raster takes 32768 x 32768 = 1,073,741,824 bytes.
  if (!size || image.RawWidth > kMaxZonalEdge || image.RawHeight > kMaxZonalEdge) {
    return common::Refusal{ImageLabel(index, image.ImageId) + ": no label raster of " +
                           common::FormatGeneral(image.RawWidth) + " x " +
                           common::FormatGeneral(image.RawHeight) + " pixels can be made"};
  }
  // A zero determinant means the affine cannot be turned round from pixel to camera, which the
  // loop below needs for each candidate pixel. For example A1 = 2, B2 = 3, A2 = 1, B1 = 6 gives 6
  // on both sides and is refused.
  if (image.A1 * image.B2 == image.A2 * image.B1) {
    return common::Refusal{ImageLabel(index, image.ImageId) + ": its pixels have no image-plane position"};
  }
  std::vector<std::uint8_t> raster;
  try {
    raster.assign(static_cast<std::size_t>(size->width * size->height), 0);
  } catch (const std::bad_alloc&) {
    return common::Refusal{ImageLabel(index, image.ImageId) + ": not enough memory for its label raster"};
  }
  const double column_offset = common::RoundHalfEven(image.ColumnOffset);
  const double row_offset = common::RoundHalfEven(image.RowOffset);
  // The raw raster in full-image columns and upward rows.
  const double bottom = image.FullHeight - row_offset - image.RawHeight;
  // With FullHeight 1000, row offset 100 and RawHeight 300, bottom is 600 and the rows run from
  // 600 to 899, the highest being the top row of the raster.
  const Window bounds{column_offset, column_offset + image.RawWidth - 1.0, bottom,
                      bottom + image.RawHeight - 1.0};
  for (std::size_t k = 0; k < plots.size(); ++k) {
    const ZonalPlot& plot = plots[k];
    const std::optional<photogrammetry::XyRecord> centre =
        photogrammetry::ProjectToPixel(image, rotation, plot.X, plot.Y, plot.Z);
    // A centre without a projection becomes 0, which fails the border test below, so it needs no
    // branch of its own.
    const double column = centre ? centre->X - column_offset : 0.0;
    const double row = centre ? centre->Y - bottom : 0.0;
    // Both comparisons are strict: at a RawWidth of 1000 a centre column must lie between 100 and
    // 900, and a raster 200 pixels wide or less can show no plot.
    const bool inside = kZonalBorder < column && column < image.RawWidth - kZonalBorder &&
                        kZonalBorder < row && row < image.RawHeight - kZonalBorder;
    const std::optional<Window> window = inside ? PlotWindow(image, rotation, plot, bounds) : std::nullopt;
    if (window) {
      for (double cc = window->first_column; cc <= window->last_column; ++cc) {
        for (double rr = window->first_row; rr <= window->last_row; ++rr) {
          const std::optional<photogrammetry::XyRecord> xy =
              photogrammetry::ApplyImageAffine(image, photogrammetry::AffineMode::PixelToCamera, cc, rr);
          const std::optional<photogrammetry::XyRecord> ground =
              xy ? photogrammetry::MonoplotXY(image, rotation, plot.Z, xy->X, xy->Y) : std::nullopt;
          // Written as a negated "less than" so that a distance that is not a number also skips
          // the pixel.
          if (!ground || !(std::sqrt((ground->Y - plot.Y) * (ground->Y - plot.Y) +
                                     (ground->X - plot.X) * (ground->X - plot.X)) < plot.radius)) {
            continue;
          }
          const auto raw_column = static_cast<std::size_t>(cc - column_offset);
          // Turns the upward row into one counted from the top: in the example above, rr = 899
          // gives 999 - 899 - 100 = 0 and rr = 600 gives 299.
          const auto raw_row = static_cast<std::size_t>((image.FullHeight - 1.0 - rr) - row_offset);
          raster[raw_row * static_cast<std::size_t>(size->width) + raw_column] =
              static_cast<std::uint8_t>(plot.id);
        }
      }
    }
    // Reached for skipped plots too, so the status counts through the whole list.
    progress.Status(std::to_string(k + 1));
    progress.LetEventsThrough();
  }
  return raster;
}

std::optional<common::Refusal> WriteZonalImages(const photogrammetry::ImageSet& set,
                                                std::span<const ZonalPlot> plots,
                                                const common::Progress& progress) {
  // Each raster lives for one pass of the loop, so the rasters of two images are not held at once.
  // An empty plot list still writes all-zero rasters.
  for (int i = 0; i < set.ImageCount; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const common::OrRefusal<std::vector<std::uint8_t>> raster =
        MakeZonalRaster(i, set.ImageRecords[k], set.RotationMatrices[k], plots, progress);
    if (!raster) return raster.refusal();
    const std::string problem = WriteProductFile(ZonalFileName(set.ImageRecords[k].ImageId), *raster);
    if (!problem.empty()) return common::Refusal{problem};
  }
  return std::nullopt;
}

}  // namespace quorv::products
