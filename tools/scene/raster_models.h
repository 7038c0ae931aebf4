#pragma once

#include <cstddef>

#include "scene/scene_world.h"

// The raster elevation and canopy models of the sample scene.
namespace quorv::scene {

// A raster model's grid: column c centred on x0 + c * cell, row r the band
// y0 + (r - 1) * cell < Y <= y0 + r * cell, rows counted northwards from row 0.
struct RasterGeometry {
  int columns = 0;
  int rows = 0;
  double x0 = 0.0;
  double y0 = 0.0;
  double cell = 1.0;
  double CentreX(int column) const { return x0 + column * cell; }
  double CentreY(int row) const { return y0 + (row - 0.5) * cell; }
  std::size_t At(int column, int row) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
           static_cast<std::size_t>(column);
  }
};

// The grid of the elevation and canopy models: whole cells over the forest area, reaching a
// little beyond it, so the trees jittered across its edge stand on them too.
RasterGeometry ModelGrid(const SceneWorld& world);

}  // namespace quorv::scene
