#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "scene/cameras.h"
#include "scene/world.h"

// The forest of the sample scene as it is planted, before it is cleared for the views.
namespace quorv::scene {

struct Area {
  double x_min, y_min, x_max, y_max;
};

// The ground rectangle that holds every crop's view, with room for relief and crowns.
Area ViewedArea(const std::vector<Camera>& cameras);

// Trees on a jittered grid, in stands of mixed species with open clearings.
std::vector<Tree> PlantTrees(const Area& area, const Terrain& terrain, std::uint64_t seed);

// A square of open forest: the planted trees whose crowns reach into it
// are gone, and a few free-standing trees stand in it, far enough apart that none reaches
// another's crown, all but one taller than 10 m; none within `keep_clear` metres of the listed
// points (markers, the pond's centre), and every crown `tile_margin` metres inside the 100 m
// laser tile of the square's centre.
struct OpenSquare {
  double x = 0.0;  // the centre
  double y = 0.0;
  double half_width = 0.0;
};
void PlantOpenSquare(std::vector<Tree>& trees, const OpenSquare& square, const Terrain& terrain,
                     const std::vector<Vec3>& keep_clear_of, double keep_clear, double tile_margin,
                     std::uint64_t seed);

// The visible surface of the scene: the highest crown over a position, else the ground.
std::function<double(double, double)> VisibleSurface(std::shared_ptr<const Terrain> terrain,
                                                     std::shared_ptr<const std::vector<Tree>> trees);

}  // namespace quorv::scene
