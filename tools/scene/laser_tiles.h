#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "scene/world.h"

// The scene's 2004 laser tiles: vertical pulses over a block of the map, cut into the 100 m
// tiles of the 2004 grid and written as Als2004TileFiles.
namespace quorv::scene {

// A rectangle of the map as "Create CHM from ALS" asks for it: the north-west corner, the
// width and height in metres, and a cell size that divides both.
struct AlsBlock {
  double x0 = 0.0;
  double y0 = 0.0;
  double width = 0.0;
  double height = 0.0;
  double cell = 1.0;
};

// One pulse: echo A the first surface it meets, echo B its last return (the ground where the
// pulse gets through a crown, else the crown again).
struct Als2004Pulse {
  Vec3 a;
  Vec3 b;
};

// The block's pulses: one in every square of `spacing` metres, placed at random within the
// square's inner four fifths, so a cell of whole squares holds exactly its squares' pulses.
// About half the pulses that meet a crown get through to the ground.
std::vector<Als2004Pulse> Als2004Pulses(const Terrain& terrain, const Forest& forest, const AlsBlock& block,
                                        double spacing, std::uint64_t seed);

// Writes the pulses into the tiles of `folder` (each file replaced), one record per pulse in the
// order given, echo A and echo B as the pulse has them, all other bytes zero. Returns the files written;
// throws SceneError when one cannot be written.
std::vector<std::filesystem::path> WriteAls2004Tiles(const std::vector<Als2004Pulse>& pulses,
                                                     const std::filesystem::path& folder);

}  // namespace quorv::scene
