#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "common/file_writing.h"
#include "common/number_format.h"
#include "common/paths.h"
#include "common/text_items.h"
#include "heightmodels/raster_writer.h"
#include "heightmodels/tin_lookup.h"
#include "heightmodels/tin_model.h"
#include "heightmodels/tin_rasters.h"
#include "kernels/triangulation.h"
#include "scene/raster_models.h"
#include "scene/scene_files.h"
#include "scene/scene_world.h"

namespace quorv::scene {
namespace {

// A rectangle of the ground, metres of the national grid.
struct GroundRect {
  double x_min = 0.0;
  double y_min = 0.0;
  double x_max = 0.0;
  double y_max = 0.0;
};

namespace fs = std::filesystem;
using heightmodels::XyzRecord;
using Triangles = std::vector<std::array<std::int32_t, 3>>;

// The TIN DEM's stated distance from the terrain, and the node spacing that keeps it (the
// terrain's curvature stays below 0.0055 / m, so triangles with edges below 8 m stay within
// about 4 cm).
constexpr double kTinDemBound = 0.05;
constexpr double kDemNodeSpacing = 5.0;
constexpr double kNodeJitter = 1.0;
constexpr double kFixedRectMargin = 10.0;
constexpr double kBinSide = 100.0;

// A point of the lattice over the rectangle: spacing apart, each moved by up to `jitter` (from
// the seed), so that no four nodes share a circle.
std::vector<XyzRecord> JitteredLattice(const GroundRect& rect, double spacing, double jitter,
                                       std::uint64_t seed) {
  std::vector<XyzRecord> points;
  const auto columns = static_cast<std::uint64_t>(std::ceil((rect.x_max - rect.x_min) / spacing)) + 1;
  const auto rows = static_cast<std::uint64_t>(std::ceil((rect.y_max - rect.y_min) / spacing)) + 1;
  for (std::uint64_t i = 0; i < columns; ++i) {
    for (std::uint64_t j = 0; j < rows; ++j) {
      // The lattice's rim keeps its place, so the TIN covers the whole rectangle.
      const bool rim = i == 0 || j == 0 || i + 1 == columns || j + 1 == rows;
      const double dx =
          rim ? 0.0 : jitter * (2.0 * static_cast<double>(Hash(i, j, seed) >> 11) * 0x1.0p-53 - 1.0);
      const double dy =
          rim ? 0.0
              : jitter * (2.0 * static_cast<double>(Hash(j, i, seed ^ 0x5a5aULL) >> 11) * 0x1.0p-53 - 1.0);
      const double x = std::min(rect.x_min + static_cast<double>(i) * spacing, rect.x_max) + dx;
      const double y = std::min(rect.y_min + static_cast<double>(j) * spacing, rect.y_max) + dy;
      points.push_back({std::round(x * 1000.0) / 1000.0, std::round(y * 1000.0) / 1000.0, 0.0});
    }
  }
  return points;
}

// Triangulates the nodes with the library's triangulation: the nodes come back sorted by X (the
// order they are written in), the triangles in the order it gives them.
Triangles Triangulate(std::vector<XyzRecord>& nodes) {
  std::vector<double> vertices;
  vertices.reserve(3 * nodes.size());
  for (const XyzRecord& n : nodes) vertices.insert(vertices.end(), {n.X, n.Y, n.Z});
  std::vector<std::int32_t> indices(12 * nodes.size() + 12);
  std::int32_t count = 0;
  if (numlib::Triangulate(vertices, indices, count) != numlib::TriangulationStatus::kDone) {
    throw SceneError("the TIN nodes do not triangulate");
  }
  for (std::size_t k = 0; k < nodes.size(); ++k)
    nodes[k] = {vertices[3 * k], vertices[3 * k + 1], vertices[3 * k + 2]};
  Triangles triangles(static_cast<std::size_t>(count));
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    triangles[t] = {indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]};
  }
  return triangles;
}

struct TinFiles {
  fs::path nodes;
  fs::path triangles;
};

TinFiles WriteTin(const fs::path& folder, const std::string& name, const std::vector<XyzRecord>& nodes,
                  const Triangles& triangles, SceneTruth& truth) {
  std::vector<std::string> lines;
  lines.reserve(nodes.size());
  for (const XyzRecord& n : nodes) lines.push_back(Number(n.X) + "," + Number(n.Y) + "," + Number(n.Z));
  TinFiles files{folder / (name + ".nod"), folder / (name + ".tri")};
  WriteText(files.nodes, lines, truth.files_written);
  lines.clear();
  for (const auto& t : triangles)
    lines.push_back(std::to_string(t[0]) + "," + std::to_string(t[1]) + "," + std::to_string(t[2]));
  WriteText(files.triangles, lines, truth.files_written);
  return files;
}

// Nodes of the ground over the rectangle, triangulated.
std::pair<std::vector<XyzRecord>, Triangles> GroundTin(const Terrain& terrain, const GroundRect& rect,
                                                       std::uint64_t seed) {
  std::vector<XyzRecord> nodes = JitteredLattice(rect, kDemNodeSpacing, kNodeJitter, seed);
  for (XyzRecord& n : nodes) n.Z = terrain.Height(n.X, n.Y);
  Triangles triangles = Triangulate(nodes);
  return {std::move(nodes), std::move(triangles)};
}

// The canopy surface over the rectangle on a jittered lattice: the highest crown surface at each
// node, else the ground; then every tree top as a node of its own.
std::pair<std::vector<XyzRecord>, Triangles> CanopyTin(const Terrain& terrain, const std::vector<Tree>& trees,
                                                       const GroundRect& rect, double spacing,
                                                       std::uint64_t seed) {
  std::vector<XyzRecord> nodes = JitteredLattice(rect, spacing, 0.25 * spacing, seed);
  const auto rows = static_cast<std::size_t>(std::ceil((rect.y_max - rect.y_min) / spacing)) + 1;
  for (XyzRecord& n : nodes) n.Z = terrain.Height(n.X, n.Y);
  for (const Tree& tree : trees) {
    const double reach = tree.crown_radius + spacing;
    const auto first_i = static_cast<std::int64_t>(std::floor((tree.x - reach - rect.x_min) / spacing));
    const auto last_i = static_cast<std::int64_t>(std::ceil((tree.x + reach - rect.x_min) / spacing));
    const auto first_j = static_cast<std::int64_t>(std::floor((tree.y - reach - rect.y_min) / spacing));
    const auto last_j = static_cast<std::int64_t>(std::ceil((tree.y + reach - rect.y_min) / spacing));
    for (std::int64_t i = std::max<std::int64_t>(first_i, 0); i <= last_i; ++i) {
      for (std::int64_t j = std::max<std::int64_t>(first_j, 0);
           j <= last_j && static_cast<std::size_t>(j) < rows; ++j) {
        const std::size_t at = static_cast<std::size_t>(i) * rows + static_cast<std::size_t>(j);
        if (at >= nodes.size()) continue;
        XyzRecord& n = nodes[at];
        const std::optional<double> z = CrownSurfaceZ(tree, std::hypot(n.X - tree.x, n.Y - tree.y));
        if (z && *z > n.Z) n.Z = *z;
      }
    }
  }
  for (const Tree& tree : trees) {
    if (tree.x > rect.x_min && tree.x < rect.x_max && tree.y > rect.y_min && tree.y < rect.y_max) {
      nodes.push_back({tree.x, tree.y, tree.TopZ()});
    }
  }
  Triangles triangles = Triangulate(nodes);
  return {std::move(nodes), std::move(triangles)};
}

// The largest distance of the ground TIN from the terrain over a lattice of points inside the
// rectangle (with the markers among them).
double LargestTinError(const std::vector<XyzRecord>& nodes, const Triangles& triangles,
                       const Terrain& terrain, const GroundRect& rect, const std::vector<TruthPoint>& extra) {
  heightmodels::TinHeightModels models;
  heightmodels::TinModel model = heightmodels::BuildTinModel(nodes, triangles, 0.0, "tin");
  models.TinDemTriangles = std::move(model.triangles);
  models.TinDemOrder = std::move(model.order);
  models.TinDemIndex = std::move(model.index);
  double largest = 0.0;
  const auto check = [&](double x, double y) {
    std::int32_t hint = 0;
    const double z = heightmodels::GetTinDemZ(models, x, y, hint);
    largest = std::max(largest, z == -99.0 ? kTinDemBound * 1e3 : std::fabs(z - terrain.Height(x, y)));
  };
  for (double x = rect.x_min + 0.37; x < rect.x_max; x += 1.3) {
    for (double y = rect.y_min + 0.29; y < rect.y_max; y += 1.3) check(x, y);
  }
  for (const TruthPoint& p : extra) check(p.X, p.Y);
  return largest;
}

// Per 100 m square of the nodes' extent, the triangles whose bounding box reaches into it, in
// storage order.
void WriteBins(const fs::path& folder, const std::vector<XyzRecord>& nodes, const Triangles& triangles,
               SceneTruth& truth) {
  const heightmodels::TinExtent extent = heightmodels::TinNodeExtent(nodes);
  const auto columns = static_cast<int>(std::lround((extent.max_x - extent.min_x) / kBinSide));
  const auto rows = static_cast<int>(std::lround((extent.max_y - extent.min_y) / kBinSide));
  std::vector<std::vector<std::int32_t>> bins(static_cast<std::size_t>(columns * rows));
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    double min_x = nodes[static_cast<std::size_t>(triangles[t][0])].X;
    double max_x = min_x;
    double min_y = nodes[static_cast<std::size_t>(triangles[t][0])].Y;
    double max_y = min_y;
    for (const std::int32_t v : triangles[t]) {
      const XyzRecord& n = nodes[static_cast<std::size_t>(v)];
      min_x = std::min(min_x, n.X);
      max_x = std::max(max_x, n.X);
      min_y = std::min(min_y, n.Y);
      max_y = std::max(max_y, n.Y);
    }
    const int i0 = std::max(0, static_cast<int>(std::floor((min_x - extent.min_x) / kBinSide)));
    const int i1 = std::min(columns - 1, static_cast<int>(std::floor((max_x - extent.min_x) / kBinSide)));
    const int j0 = std::max(0, static_cast<int>(std::floor((min_y - extent.min_y) / kBinSide)));
    const int j1 = std::min(rows - 1, static_cast<int>(std::floor((max_y - extent.min_y) / kBinSide)));
    for (int i = i0; i <= i1; ++i) {
      for (int j = j0; j <= j1; ++j)
        bins[static_cast<std::size_t>(i * rows + j)].push_back(static_cast<std::int32_t>(t));
    }
  }
  MakeFolder(folder);
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < rows; ++j) {
      const std::vector<std::int32_t>& bin = bins[static_cast<std::size_t>(i * rows + j)];
      std::vector<std::int32_t> words{static_cast<std::int32_t>(bin.size())};
      words.insert(words.end(), bin.begin(), bin.end());
      std::vector<unsigned char> bytes;
      for (const std::int32_t w : words) {
        for (int k = 0; k < 4; ++k)
          bytes.push_back(static_cast<unsigned char>((static_cast<std::uint32_t>(w) >> (8 * k)) & 0xFFu));
      }
      const fs::path file = folder / heightmodels::TriangleBinName(extent.min_x + kBinSide * (i + 0.5),
                                                                   extent.min_y + kBinSide * (j + 0.5),
                                                                   extent.min_x, extent.min_y);
      if (const common::WriteResult refused = common::WriteFile(file, bytes))
        throw SceneError(refused->reason);
      truth.files_written.push_back(file);
    }
  }
}

// A fixed rectangle of grid nodes (centres x0 + c, y0 + r) widened by the margin.
GroundRect AroundGrid(const heightmodels::TinSampleGrid& grid) {
  return {grid.x0 - kFixedRectMargin, grid.y0 - kFixedRectMargin,
          grid.x0 + grid.columns - 1 + kFixedRectMargin, grid.y0 + grid.rows - 1 + kFixedRectMargin};
}

// A few trees standing in the rectangle, crowns well inside it.
std::vector<Tree> FewTrees(const Terrain& terrain, const GroundRect& rect, std::uint64_t seed) {
  Random random(seed ^ 0x65737000ULL);
  std::vector<Tree> trees;
  for (int k = 0; k < 6; ++k) {
    Tree tree;
    tree.x = std::round(random.Uniform(rect.x_min + 40.0, rect.x_max - 40.0) * 100.0) / 100.0;
    tree.y = std::round(random.Uniform(rect.y_min + 40.0, rect.y_max - 40.0) * 100.0) / 100.0;
    tree.ground_z = terrain.Height(tree.x, tree.y);
    tree.height = random.Uniform(15.0, 25.0);
    SetCrown(tree, random.Uniform(0.12, 0.16), 0.6, 0.4, 0.5 * tree.height);
    tree.species = static_cast<Species>(1 + k % 3);
    trees.push_back(tree);
  }
  return trees;
}

}  // namespace

// The scene's TIN models, triangulated by the library's triangulation (its output order kept),
// their triangle bins and the point files run through them, written below the root; the paths go
// into `truth`:
// - c:\data\scene\dem_tin.nod/.tri: jittered terrain nodes over the raster models' area, dense
//   enough that the TIN stays within truth.tin_dem_bound of the terrain (checked, else SceneError);
// - c:\data\scene\chm_tin.nod/.tri: the canopy surface over that area (the ground between the
//   crowns), every tree top a node;
// - c:\data\Tris\XXXYYY.bin: per 100 m square of dem_tin's extent, its triangles that reach into
//   the square, in storage order;
// - c:\data\scene\varno_tin.nod/.tri (ground) and espoo_chm.nod/.tri (canopy with a few crowns)
//   over the fixed rectangles of the rasters made from TINs, with espoo_dem.hdr under the latter;
// - c:\data\vektorit\1926.txt (markers, ground points and a few points outside dem_tin) and
//   c:\data\scene\ground_points.txt (markers and ground points), "X,Y,Z" at truth heights;
// - the folders the TIN commands write into.
void WriteTinScene(const SceneWorld& world, SceneTruth& truth) {
  const fs::path& root = world.root;
  const Terrain& terrain = *world.terrain;
  const bool small = world.options.small;
  const std::uint64_t seed = world.options.seed;
  // Over the raster models' area.
  const RasterGeometry grid = ModelGrid(world);
  const GroundRect dem_area{grid.x0 - 0.5 * grid.cell, grid.y0 - grid.cell,
                            grid.x0 + (grid.columns - 0.5) * grid.cell,
                            grid.y0 + (grid.rows - 1) * grid.cell};
  const fs::path scene = common::MapPath("c:\\data\\scene", root);
  for (const char* folder : {"c:\\data\\vektorit", "c:\\temp\\tins", "e:\\espoo"}) {
    MakeFolder(common::MapPath(folder, root));
  }
  truth.tin_dem_bound = kTinDemBound;

  // Ground and canopy over the raster DEM's area, with the bins of the ground TIN.
  auto [dem_nodes, dem_triangles] = GroundTin(terrain, dem_area, seed ^ 0x64656dULL);
  if (LargestTinError(dem_nodes, dem_triangles, terrain, dem_area, truth.ground_points) > kTinDemBound) {
    throw SceneError("the TIN DEM strays more than " + Number(kTinDemBound) + " m from the terrain");
  }
  const TinFiles dem = WriteTin(scene, "dem_tin", dem_nodes, dem_triangles, truth);
  truth.dem_tin_nodes = dem.nodes;
  truth.dem_tin_triangles = dem.triangles;
  WriteBins(common::MapPath("c:\\data\\Tris", root), dem_nodes, dem_triangles, truth);
  auto [chm_nodes, chm_triangles] =
      CanopyTin(terrain, world.forest->Trees(), dem_area, small ? 1.0 : 1.5, seed ^ 0x63686dULL);
  const TinFiles chm = WriteTin(scene, "chm_tin", chm_nodes, chm_triangles, truth);
  truth.chm_tin_nodes = chm.nodes;
  truth.chm_tin_triangles = chm.triangles;

  // Over the fixed rectangles: the ground at Varno, the canopy at Espoo with its raster DEM.
  const GroundRect varno_rect = AroundGrid(heightmodels::kTinDemRasterGrid);
  auto [varno_nodes, varno_triangles] = GroundTin(terrain, varno_rect, seed ^ 0x7661ULL);
  if (LargestTinError(varno_nodes, varno_triangles, terrain, varno_rect, {}) > kTinDemBound) {
    throw SceneError("the Varno TIN strays more than " + Number(kTinDemBound) + " m from the terrain");
  }
  const TinFiles varno = WriteTin(scene, "varno_tin", varno_nodes, varno_triangles, truth);
  truth.varno_tin_nodes = varno.nodes;
  truth.varno_tin_triangles = varno.triangles;
  const GroundRect espoo_rect = AroundGrid(heightmodels::kTinChmRasterGrid);
  auto [espoo_nodes, espoo_triangles] =
      CanopyTin(terrain, FewTrees(terrain, espoo_rect, seed), espoo_rect, 2.0, seed ^ 0x6573ULL);
  const TinFiles espoo = WriteTin(scene, "espoo_chm", espoo_nodes, espoo_triangles, truth);
  truth.espoo_chm_nodes = espoo.nodes;
  truth.espoo_chm_triangles = espoo.triangles;
  {
    const int columns = static_cast<int>(espoo_rect.x_max - espoo_rect.x_min);
    const int rows = static_cast<int>(espoo_rect.y_max - espoo_rect.y_min);
    std::vector<float> cells;
    cells.reserve(static_cast<std::size_t>(columns * rows));
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        cells.push_back(
            static_cast<float>(terrain.Height(espoo_rect.x_min + 0.5 + c, espoo_rect.y_min + 0.5 + r)));
      }
    }
    const heightmodels::RasterToWrite raster{columns, rows, espoo_rect.x_min + 0.5, espoo_rect.y_min + 1.0,
                                             1.0,     cells};
    truth.espoo_dem_header = scene / "espoo_dem.hdr";
    const std::string problem = heightmodels::WriteRasterModel(
        scene / "espoo_dem.raw", truth.espoo_dem_header, raster, "c:\\data\\scene\\espoo_dem.raw",
        heightmodels::RasterHeaderForm::kFromLaser);
    if (!problem.empty()) throw SceneError(problem);
    truth.files_written.push_back(scene / "espoo_dem.raw");
    truth.files_written.push_back(truth.espoo_dem_header);
  }

  // The point files: the markers and ground points spread over the area at their truth heights,
  // and (in the vector file only) a few points east of the TIN.
  Random random(seed ^ 0x76656bULL);
  truth.vector_points = truth.ground_points;
  for (int k = 0; k < 12; ++k) {
    const double x = std::round(random.Uniform(dem_area.x_min + 5.0, dem_area.x_max - 5.0) * 100.0) / 100.0;
    const double y = std::round(random.Uniform(dem_area.y_min + 5.0, dem_area.y_max - 5.0) * 100.0) / 100.0;
    truth.vector_points.push_back({x, y, terrain.Height(x, y), TruthKind::GroundMarker, 0, 0.0, 0.0});
  }
  std::vector<std::string> lines;
  for (const TruthPoint& p : truth.vector_points)
    lines.push_back(Number(p.X) + "," + Number(p.Y) + "," + Number(p.Z));
  truth.ground_point_file = scene / "ground_points.txt";
  WriteText(truth.ground_point_file, lines, truth.files_written);
  for (int k = 0; k < 3; ++k) {
    const double x = dem_area.x_max + 200.0 + 10.0 * k;
    const double y = 0.5 * (dem_area.y_min + dem_area.y_max) + 10.0 * k;
    truth.vector_points.push_back({x, y, terrain.Height(x, y), TruthKind::GroundMarker, 0, 0.0, 0.0});
    lines.push_back(Number(x) + "," + Number(y) + "," + Number(truth.vector_points.back().Z));
  }
  truth.vector_points_outside = 3;
  truth.vector_point_file = common::MapPath("c:\\data\\vektorit\\1926.txt", root);
  WriteText(truth.vector_point_file, lines, truth.files_written);
}

}  // namespace quorv::scene
