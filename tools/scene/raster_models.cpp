#include "scene/raster_models.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "heightmodels/raster_writer.h"
#include "scene/planting.h"

namespace quorv::scene {
namespace {

namespace fs = std::filesystem;

// The grid of whole cells that covers the area.
RasterGeometry RasterOver(const Area& area, double cell) {
  RasterGeometry g;
  g.cell = cell;
  g.x0 = std::floor(area.x_min / cell) * cell;
  g.y0 = std::floor(area.y_min / cell) * cell + cell;  // row 0 holds the area's southern edge
  g.columns = static_cast<int>(std::ceil((area.x_max - g.x0) / cell)) + 1;
  g.rows = static_cast<int>(std::ceil((area.y_max - (g.y0 - cell)) / cell));
  return g;
}

// The ground under every cell centre.
std::vector<float> DemCells(const RasterGeometry& g, const Terrain& terrain) {
  std::vector<float> cells(static_cast<std::size_t>(g.columns) * static_cast<std::size_t>(g.rows));
  for (int row = 0; row < g.rows; ++row) {
    for (int column = 0; column < g.columns; ++column) {
      cells[g.At(column, row)] = static_cast<float>(terrain.Height(g.CentreX(column), g.CentreY(row)));
    }
  }
  return cells;
}

// The highest canopy surface within every cell: a crown's surface falls with the distance from
// its stem, so within a cell it is highest at the cell's point nearest to the stem. Where no
// crown reaches, the ground of the DEM.
std::vector<float> ChmCells(const RasterGeometry& g, const std::vector<float>& dem, const Forest& forest) {
  std::vector<float> cells = dem;
  for (const Tree& tree : forest.Trees()) {
    const double reach = tree.crown_radius + g.cell;
    const int c0 = std::max(0, static_cast<int>(std::floor((tree.x - reach - g.x0) / g.cell)));
    const int c1 = std::min(g.columns - 1, static_cast<int>(std::ceil((tree.x + reach - g.x0) / g.cell)));
    const int r0 = std::max(0, static_cast<int>(std::floor((tree.y - reach - g.y0) / g.cell)));
    const int r1 = std::min(g.rows - 1, static_cast<int>(std::ceil((tree.y + reach - g.y0) / g.cell)));
    for (int row = r0; row <= r1; ++row) {
      const double north = g.y0 + row * g.cell;
      const double ny = std::clamp(tree.y, north - g.cell, north);
      for (int column = c0; column <= c1; ++column) {
        const double nx =
            std::clamp(tree.x, g.CentreX(column) - 0.5 * g.cell, g.CentreX(column) + 0.5 * g.cell);
        const std::optional<double> z = CrownSurfaceZ(tree, std::hypot(nx - tree.x, ny - tree.y));
        float& cell = cells[g.At(column, row)];
        if (z && *z > cell) cell = static_cast<float>(*z);
      }
    }
  }
  return cells;
}

// Writes <name>.raw (little-endian 4-byte floats, row 0 first) and its header <name>.hdr in
// the scene folder, as the program's laser rasters are written; returns the header's path.
fs::path WriteRasterModel(const fs::path& folder, const std::string& name, const RasterGeometry& g,
                          const std::vector<float>& cells, std::vector<fs::path>& written) {
  const fs::path grid = folder / (name + ".raw");
  const fs::path header = folder / (name + ".hdr");
  const heightmodels::RasterToWrite raster{g.columns, g.rows, g.x0, g.y0, g.cell, cells};
  const std::string problem = heightmodels::WriteRasterModel(
      grid, header, raster, "c:\\data\\scene\\" + name + ".raw", heightmodels::RasterHeaderForm::kFromLaser);
  if (!problem.empty()) throw SceneError(problem);
  written.push_back(grid);
  written.push_back(header);
  return header;
}

}  // namespace

RasterGeometry ModelGrid(const SceneWorld& world) {
  const Area viewed = ViewedArea(world.cameras);
  return RasterOver({viewed.x_min - 2.0, viewed.y_min - 2.0, viewed.x_max + 2.0, viewed.y_max + 2.0},
                    world.layout.raster_cell);
}

void WriteRasterModelScene(const SceneWorld& world, SceneTruth& truth) {
  const RasterGeometry grid = ModelGrid(world);
  const std::vector<float> dem = DemCells(grid, *world.terrain);
  truth.dem_header = WriteRasterModel(truth.scene_folder, "dem", grid, dem, truth.files_written);
  truth.chm_header = WriteRasterModel(truth.scene_folder, "chm", grid, ChmCells(grid, dem, *world.forest),
                                      truth.files_written);
}

}  // namespace quorv::scene
