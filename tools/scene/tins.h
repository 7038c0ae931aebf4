#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "scene/scene.h"
#include "scene/world.h"

namespace quorv::scene {

// A rectangle of the ground, metres of the national grid.
struct GroundRect {
  double x_min = 0.0;
  double y_min = 0.0;
  double x_max = 0.0;
  double y_max = 0.0;
};

// The scene's TIN models, triangulated by the library's triangulation (its output order kept),
// their triangle bins and the point files run through them, written below `root`; the paths go
// into `truth`:
// - c:\data\scene\dem_tin.nod/.tri: jittered terrain nodes over `dem_area`, dense enough that
//   the TIN stays within truth.tin_dem_bound of the terrain (checked, else SceneError);
// - c:\data\scene\chm_tin.nod/.tri: the canopy surface over `dem_area` (the ground between the
//   crowns), every tree top a node;
// - c:\data\Tris\XXXYYY.bin: per 100 m square of dem_tin's extent, its triangles that reach into
//   the square, in storage order;
// - c:\data\scene\varno_tin.nod/.tri (ground) and espoo_chm.nod/.tri (canopy with a few crowns)
//   over the fixed rectangles of the rasters made from TINs, with espoo_dem.hdr under the latter;
// - c:\data\vektorit\1926.txt (markers, ground points and a few points outside dem_tin) and
//   c:\data\scene\ground_points.txt (markers and ground points), "X,Y,Z" at truth heights;
// - the folders the TIN commands write into.
void MakeSceneTins(const std::filesystem::path& root, const Terrain& terrain, const Forest& forest,
                   const GroundRect& dem_area, bool small, std::uint64_t seed, SceneTruth& truth);

}  // namespace quorv::scene
