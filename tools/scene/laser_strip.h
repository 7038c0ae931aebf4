#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "scene/world.h"

// The scene's laser strip: vertical pulses on a regular grid, their returns taken into the
// strip's own frame (the inverse of the planar transformation and height shift that the
// library's strip tiling applies), written as an AlsStripFile.
namespace quorv::scene {

// One pulse as it is in the map grid: the first surface it meets, and the ground behind a crown.
struct StripPulseTruth {
  Vec3 first;
  std::optional<Vec3> last;  // only where the first return is a crown
};

// The pulses every `spacing` metres over the rectangle of half sides `half_x`, `half_y` around
// (centre_x, centre_y), row by row from the south-west.
std::vector<StripPulseTruth> StripPulses(const Terrain& terrain, const Forest& forest, double centre_x,
                                         double centre_y, double half_x, double half_y, double spacing);

// A map-grid position in the strip's frame (the inverse of the strip tiling's transformation).
Vec3 ToStripFrame(const Vec3& map);

// The bytes of the strip: a 718-byte header with the pulse count at byte 4, then one record of
// 216 bytes per pulse: echo 1 (bytes 16..39) always, echo 2 (40..63) the ground behind a crown or
// empty (x = 0), echoes 3 and 4 empty, and the ground point again in the triple at 184.
std::vector<std::uint8_t> StripBytes(const std::vector<StripPulseTruth>& pulses);

}  // namespace quorv::scene
