/*
 * Turns the TIN models into regular 1 m grids by two routes and writes the results to disk. The
 * sampling route asks a height lookup for the value at each node of a fixed grid; the cells then
 * go to the raster writer together with the same grid description that produced them. The fast
 * route works the other way round: it walks the DEM triangles and fills in the nodes each one
 * covers, sizing its grids from the extent that a DEM load stores. Making and writing are separate
 * steps linked by the returned cells or FastRaster, and the models are not changed.
 */
#include "heightmodels/tin_rasters.h"

#include <cmath>
#include <stdexcept>

#include "common/conversions.h"
#include "common/file_writing.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "heightmodels/raster_writer.h"
#include "heightmodels/tin_lookup.h"

namespace quorv::heightmodels {
namespace {

constexpr double kFastOffsetX = 0.002;
constexpr double kFastOffsetY = 0.001;
constexpr double kByteBase = 500.0;
constexpr double kByteTop = 255.0;
// A grid larger than this many nodes is not made (it would not fit in memory).
constexpr double kMaxFastNodes = 4e9;

// Walks column by column so that progress can be reported per column, yet stores row by row: with
// 400 columns, column 3 of row 2 lands at 2 x 400 + 3 = 803. The raster writer gets the cells in
// this order, row 0 at y0 first.
std::vector<float> Sample(const TinSampleGrid& grid, const common::Progress& progress,
                          const std::function<double(double, double)>& height) {
  std::vector<float> cells(static_cast<std::size_t>(grid.columns) * static_cast<std::size_t>(grid.rows),
                           0.0F);
  for (int c = 0; c < grid.columns; ++c) {
    progress.Advanced(c, grid.columns);
    progress.LetEventsThrough();
    const double x = grid.x0 + c;
    for (int r = 0; r < grid.rows; ++r) {
      const double y = grid.y0 + r;
      cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(grid.columns) +
            static_cast<std::size_t>(c)] = static_cast<float>(height(x, y));
    }
  }
  return cells;
}

// Counts the nodes along one side, both ends included: 2000 to 2100 gives 101. The negated
// comparison also turns away NaN, and the floor test an extent that is not a whole number of
// metres, so the cast is exact.
std::int64_t GridSize(double min, double max) {
  const double size = (max - min) / 1.0 + 1.0;
  if (!(size >= 1.0) || size > kMaxFastNodes || size != std::floor(size)) {
    throw std::length_error("the TIN DEM's extent gives no usable raster size");
  }
  return static_cast<std::int64_t>(size);
}

}  // namespace

std::vector<float> SampleTinChmRaster(const TinHeightModels& tin, const RasterHeightModels& raster,
                                      const common::Progress& progress) {
  return Sample(kTinChmRasterGrid, progress, [&](double x, double y) {
    // Written as a negated comparison so that a NaN ground height gives 0 as well.
    if (!(GetRasterDemZ(raster, x, y) >= 1.0)) return 0.0;
    // The hint starts at 0 again for each cell, so no cell's lookup depends on the one sampled
    // before it.
    std::int32_t hint = 0;
    return GetTinChmZ(tin, x, y, hint);
  });
}

std::vector<float> SampleTinDemRaster(const TinHeightModels& tin, const common::Progress& progress) {
  return Sample(kTinDemRasterGrid, progress,
                [&](double x, double y) { return GetTinDemZBinned(tin, x, y, 0); });
}

std::string WriteSampledRaster(const TinSampleGrid& grid, const std::vector<float>& cells) {
  RasterToWrite raster;
  raster.columns = grid.columns;
  raster.rows = grid.rows;
  raster.x0 = grid.x0;
  raster.y0 = grid.y0;
  raster.cell_size = 1.0;
  raster.cells = cells;
  // The mapped paths say where the files go; the grid's name passed on as text stays the unmapped
  // program path.
  return WriteRasterModel(common::MapPath(grid.grid_file), common::MapPath(grid.header_file), raster,
                          std::string(grid.grid_file), RasterHeaderForm::kFromTin);
}

std::string WrittenElevationsText(const TinSampleGrid& grid) {
  return "Written " + std::to_string(grid.columns) + " by " + std::to_string(grid.rows) + " elevations";
}

FastRaster Tin2RasterFast(const TinHeightModels& tin, const std::function<double(double)>& library_floor,
                          const common::Progress& progress) {
  const std::int64_t triangles = tin.TinDemTriangleCount();
  const auto done = [&](std::int32_t t) {
    progress.Advanced(t + 1, triangles);
    progress.LetEventsThrough();
  };
  FastRaster out;
  out.columns = GridSize(tin.TinDemMinX, tin.TinDemMaxX);
  out.rows = GridSize(tin.TinDemMinY, tin.TinDemMaxY);
  // Each side may pass GridSize and the product still be too large. It is tested in double because
  // two sides near 4e9 would overflow the 64-bit product taken below.
  if (static_cast<double>(out.columns) * static_cast<double>(out.rows) > kMaxFastNodes) {
    throw std::length_error("the TIN DEM's extent gives no usable raster size");
  }
  const auto nodes = static_cast<std::size_t>(out.columns * out.rows);
  // Nodes that no triangle covers keep these zeros; in the byte grid they look the same as a
  // height of 245 m.
  out.bytes.assign(nodes, 0);
  out.heights.assign(nodes, 0.0F);
  for (std::int32_t t = 0; t < tin.TinDemTriangleCount(); ++t) {
    const TinTriangleRecord& triangle = tin.TinDemTriangles[static_cast<std::size_t>(t)];
    const XyRecord p1{triangle.Node1.X, triangle.Node1.Y};
    const double ax = triangle.Node3.X - p1.X;
    const double ay = triangle.Node3.Y - p1.Y;
    const double bx = triangle.Node2.X - p1.X;
    const double by = triangle.Node2.Y - p1.Y;
    const double aa = ax * ax + ay * ay;
    const double ab = ax * bx + ay * by;
    const double bb = bx * bx + by * by;
    // The squared cross product of the two edges, so it is 0 when the corners lie on one line. The
    // test below also stops NaN and infinity before the division.
    const double denominator = aa * bb - ab * ab;
    if (!triangle.HasPlane || !(denominator > 0.0) || !std::isfinite(denominator)) {
      ++out.zero_area_triangles;
      done(t);
      continue;
    }
    const double k = 1.0 / denominator;
    // The small offsets put the tested points just below whole metres: MinX 2043.2 gives fx =
    // 2042.998 and a first x of 2041.998, which for TinDemMinX 2000 rounds to column 42.
    const double fy = library_floor(triangle.MinY) - kFastOffsetY;
    const double fx = library_floor(triangle.MinX) - kFastOffsetX;
    for (double step_x = -1.0; fx + step_x <= triangle.MaxX + 1.0; step_x += 1.0) {
      const double x = fx + step_x;
      for (double step_y = -1.0; fy + step_y <= triangle.MaxY + 1.0; step_y += 1.0) {
        const double y = fy + step_y;
        const double px = x - p1.X;
        const double py = y - p1.Y;
        const double ap = ax * px + ay * py;
        const double bp = bx * px + by * py;
        // Solves p = Node1 + u (Node3 - Node1) + v (Node2 - Node1). With Node1 (0, 0), Node2 (10,
        // 0), Node3 (0, 10) and p (2, 3), u = 0.3 and v = 0.2, so p is inside.
        const double u = (bb * ap - ab * bp) * k;
        const double v = (aa * bp - ab * ap) * k;
        if (u < 0.0 || v < 0.0 || u + v > 1.0) continue;
        const std::optional<std::int32_t> col = common::ToInt32(x - tin.TinDemMinX);
        const std::optional<std::int32_t> row = common::ToInt32(y - tin.TinDemMinY);
        if (!col || !row || *col < 1 || *col > out.columns || *row < 1 || *row > out.rows) {
          ++out.nodes_outside;
          continue;
        }
        const double z = triangle.HeightAt(x, y);
        // Equals z - 245 rounded: 300.4 gives 55, while 520 gives 275 and is clamped to 255. A NaN
        // height fails the first test below and becomes 0, so the cast to a byte stays in range.
        double byte = common::RoundHalfEven(kByteTop - (kByteBase - z));
        if (!(byte >= 0.0) || byte > kByteTop) {
          ++out.bytes_clamped;
          byte = byte > kByteTop ? kByteTop : 0.0;
        }
        const auto at = static_cast<std::size_t>((*row - 1) * out.columns + (*col - 1));
        out.bytes[at] = static_cast<std::uint8_t>(byte);
        out.heights[at] = static_cast<float>(z);
        ++out.cell_writes;
      }
    }
    done(t);
  }
  return out;
}

std::string FastRasterMessage(const FastRaster& raster) {
  // Without writes the text starts at the blank before the bracket, or is empty when the other
  // counts are 0 too.
  std::string text = raster.cell_writes == 0 ? std::string() : std::to_string(raster.cell_writes);
  if (raster.bytes_clamped != 0 || raster.nodes_outside != 0 || raster.zero_area_triangles != 0) {
    text += " (bytes clamped: " + std::to_string(raster.bytes_clamped) +
            ", nodes outside: " + std::to_string(raster.nodes_outside) +
            ", zero-area triangles: " + std::to_string(raster.zero_area_triangles) + ")";
  }
  return text;
}

std::string WriteFastRaster(const FastRaster& raster) {
  common::WriteResult refused = common::WriteFile(common::MapPath(kFastByteRasterFile), raster.bytes);
  // The heights are written only after the bytes succeeded; if the second write fails, the new
  // byte file stays beside whatever the height file then holds.
  if (!refused)
    refused = common::WriteFile(common::MapPath(kFastHeightRasterFile), SingleBytes(raster.heights));
  return refused ? refused->reason : std::string();
}

}  // namespace quorv::heightmodels
